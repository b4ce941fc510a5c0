// The office that the program starts speaks Russian whatever the system's
// language (the tests run under the C locale): a new document is titled in
// Russian, also when the profile had been switched to English in the office.
#include "officetest.h"

#include "office/office.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#ifdef PRAKTIKA_HAVE_UNO
#include "office/office_uno.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/util/XCloseable.hpp>

using namespace com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;
#endif

namespace {

#ifdef PRAKTIKA_HAVE_UNO
// The title of a new text document's window, in the office's language.
QString newDocumentTitle()
{
    // Takes the options in effect at the time of the call, so the test must have set up its office
    // before it asks for a title.
    const Reference<frame::XDesktop2> desktop = office::uno::connectDesktop(office::effectiveOptions(), false);
    // With "Hidden" set, the document gets a frame and a title without a window appearing.
    css::uno::Sequence<beans::PropertyValue> hidden(1);
    hidden.getArray()[0].Name = "Hidden";
    hidden.getArray()[0].Value <<= true;
    // UNO_QUERY_THROW raises an exception when an object lacks the interface, so the references
    // made this way need no null check.
    const Reference<frame::XComponentLoader> loader(desktop, UNO_QUERY_THROW);
    const Reference<frame::XModel> model(loader->loadComponentFromURL("private:factory/swriter", "_blank", 0, hidden),
                                         UNO_QUERY_THROW);
    const Reference<beans::XPropertySet> frame(model->getCurrentController()->getFrame(), UNO_QUERY_THROW);
    rtl::OUString title;
    // The extraction leaves the string empty if the value is no string; the test's search for a
    // Cyrillic letter then fails.
    frame->getPropertyValue("Title") >>= title;
    // Closes the document so that it does not stay behind unseen in the office. Passing true hands
    // the duty to close over to whoever objects to it.
    Reference<util::XCloseable>(model, UNO_QUERY_THROW)->close(true);
    return office::uno::fromUno(title);
}
#endif

} // namespace

// Each row prepares a profile, starts an office on it and judges the language by the title of a
// new document.
class TestOfficeLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString why = TestOffice::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
#ifdef PRAKTIKA_HAVE_UNO
        // The macro is a string literal that is joined to the path at compile time. Without the
        // language pack no setting could bring up Russian, so the tests are skipped instead of
        // failing.
        if (!QDir(QStringLiteral(PRAKTIKA_OFFICE_PROGRAM_DIR "/resource/ru")).exists())
            QSKIP("the office's Russian language pack is not installed (libreoffice-l10n-ru)");
#endif
    }

    void russianMenus_data()
    {
        QTest::addColumn<QString>("profileLanguage"); // chosen in the office before; empty: a new profile
        QTest::newRow("a new profile") << QString();
        QTest::newRow("a profile switched to English") << QStringLiteral("en-US");
    }

    void russianMenus()
    {
#ifdef PRAKTIKA_HAVE_UNO
        QFETCH(QString, profileLanguage);
        // Made before the profile is touched, since the folder is read from the options below;
        // started only after the file is written, because the office reads its settings as it
        // starts.
        TestOffice office;
        if (!profileLanguage.isEmpty()) {
            const QString user = office::options().profileFolder + QStringLiteral("/user");
            QVERIFY(QDir().mkpath(user));
            // The file in which the office keeps the user's changed settings. It is closed at the
            // end of this block, which puts its contents on disk before the start.
            QFile file(user + QStringLiteral("/registrymodifications.xcu"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // For the second row %1 becomes en-US, which makes UILocale the same as if English had
            // been picked in the office.
            file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                                      "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                                      "<item oor:path=\"/org.openoffice.Office.Linguistic/General\"><prop "
                                      "oor:name=\"UILocale\" oor:op=\"fuse\"><value>%1</value></prop></item>\n"
                                      "</oor:items>\n")
                           .arg(profileLanguage)
                           .toUtf8());
        }
        office.start();
        const QString title = newDocumentTitle();
        // One Cyrillic letter is enough: the title may also carry the application's name in Latin
        // letters, so a wholly Cyrillic title cannot be asked for.
        static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
        QVERIFY2(cyrillic.match(title).hasMatch(), qPrintable(title));
        QVERIFY2(!title.contains(QStringLiteral("Untitled")), qPrintable(title));
#endif
    }
};

// The document is made through the office's interface and no widgets are used, so a
// QCoreApplication will do.
QTEST_GUILESS_MAIN(TestOfficeLanguage)
#include "tst_officelanguage.moc"
