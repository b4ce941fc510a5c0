/*
 * Drives a private headless office for the tests and reads its open documents back into plain
 * structs. The constructor sets the office layer's options, start() launches the office through
 * that layer, and the reading back goes over a separate UNO connection held in a function-local
 * static. components() lists what is open; readDocument() and readRun() turn a component into
 * paragraphs and merged runs, and closing and saving work from the same list. The connection is
 * cleared before the office is ended, in end() and in the destructor. Built without the SDK,
 * start(), end(), the reading, closing and saving are empty stubs.
 */
#include "officetest.h"

#include "office/office.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

#ifdef PRAKTIKA_HAVE_UNO
#include "office/office_uno.h"

#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>

using namespace com::sun::star;
using css::uno::Reference;
using rtl::OUString;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
#endif

// Compares every attribute but the text, so readDocument() can join neighbouring runs that differ
// in wording alone. An attribute added to TextRun belongs here too, or runs that differ in it
// would be merged.
bool TextRun::sameLook(const TextRun &o) const
{
    return fontName == o.fontName && height == o.height && weight == o.weight && posture == o.posture &&
           underline == o.underline && color == o.color && language == o.language &&
           asianLanguage == o.asianLanguage && complexLanguage == o.complexLanguage;
}

QString TextRun::toString() const
{
    return QStringLiteral("\"%1\" %2 %3 weight %4 posture %5 underline %6 color #%7 language %8/%9/%10")
        .arg(text, fontName)
        .arg(height)
        .arg(weight)
        .arg(posture)
        .arg(underline)
        .arg(uint(color), 6, 16, QLatin1Char('0'))
        .arg(language, asianLanguage, complexLanguage);
}

QByteArray fileContents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList OfficeDocument::texts() const
{
    QStringList out;
    for (const Paragraph &p : paragraphs)
        out << p.text;
    return out;
}

TestOffice::TestOffice()
{
    office::Options options;
    // The process id keeps test programs that run side by side on pipes of their own.
    options.pipeName = QStringLiteral("praktika-test-%1").arg(QCoreApplication::applicationPid());
    options.profileFolder = m_profile.path();
    options.headless = true;
    // The office layer reads these when it starts the office, so they have to be set before the
    // first createApplication().
    office::setOptions(options);
}

QString TestOffice::unavailableReason()
{
#ifdef PRAKTIKA_HAVE_UNO
    // A module that does not load beside the tests is a fault, not a reason to
    // skip: start() fails with the program's own message then.
    if (office::isAvailable() && office::officeExecutable().isEmpty())
        return QStringLiteral("LibreOffice is not installed (no soffice; install libreoffice-writer)");
    return {};
#else
    return QStringLiteral("built without the LibreOffice SDK (install libreoffice-dev and reconfigure)");
#endif
}

#ifdef PRAKTIKA_HAVE_UNO

namespace {

// One connection for the reading back, kept while the office runs.
Reference<frame::XDesktop2> &desktopConnection()
{
    // Handed out by reference so that end() and the destructor can clear it; desktop() connects
    // again when it finds it empty.
    static Reference<frame::XDesktop2> desktop;
    return desktop;
}

Reference<frame::XDesktop2> desktop()
{
    if (!desktopConnection().is())
        desktopConnection() = office::uno::connectDesktop(office::effectiveOptions(), false);
    return desktopConnection();
}

// Copies the references into a list first, so closeAll() can close documents without changing an
// enumeration that is still being walked.
QList<Reference<lang::XComponent>> components()
{
    QList<Reference<lang::XComponent>> out;
    const Reference<container::XEnumeration> e = desktop()->getComponents()->createEnumeration();
    while (e->hasMoreElements()) {
        Reference<lang::XComponent> c(e->nextElement(), UNO_QUERY);
        if (c.is())
            out << c;
    }
    return out;
}

// Joins language and country: kk and KZ give kk-KZ, a locale without a country just the language.
QString readLanguage(const Reference<beans::XPropertySet> &p, const char *property)
{
    lang::Locale locale;
    p->getPropertyValue(OUString::createFromAscii(property)) >>= locale;
    QString tag = office::uno::fromUno(locale.Language);
    if (!locale.Country.isEmpty())
        tag += QLatin1Char('-') + office::uno::fromUno(locale.Country);
    return tag;
}

TextRun readRun(const Reference<text::XTextRange> &range)
{
    const Reference<beans::XPropertySet> p(range, UNO_QUERY_THROW);
    TextRun run;
    run.text = office::uno::fromUno(range->getString());
    OUString name;
    p->getPropertyValue(OUString("CharFontName")) >>= name;
    run.fontName = office::uno::fromUno(name);
    float f = 0;
    p->getPropertyValue(OUString("CharHeight")) >>= f;
    run.height = f;
    p->getPropertyValue(OUString("CharWeight")) >>= f;
    run.weight = f;
    awt::FontSlant slant = awt::FontSlant_NONE;
    p->getPropertyValue(OUString("CharPosture")) >>= slant;
    run.posture = int(slant);
    sal_Int16 underline = 0;
    p->getPropertyValue(OUString("CharUnderline")) >>= underline;
    run.underline = underline;
    sal_Int32 color = 0;
    p->getPropertyValue(OUString("CharColor")) >>= color;
    run.color = color;
    run.language = readLanguage(p, "CharLocale");
    run.asianLanguage = readLanguage(p, "CharLocaleAsian");
    run.complexLanguage = readLanguage(p, "CharLocaleComplex");
    return run;
}

OfficeDocument readDocument(const Reference<lang::XComponent> &component)
{
    OfficeDocument doc;
    const Reference<frame::XModel> model(component, UNO_QUERY);
    if (model.is())
        doc.url = office::uno::fromUno(model->getURL());
    const Reference<text::XTextDocument> textDocument(component, UNO_QUERY);
    if (!textDocument.is())
        return doc;
    const Reference<container::XEnumerationAccess> text(textDocument->getText(), UNO_QUERY_THROW);
    const Reference<container::XEnumeration> paragraphs = text->createEnumeration();
    while (paragraphs->hasMoreElements()) {
        const Reference<lang::XServiceInfo> info(paragraphs->nextElement(), UNO_QUERY_THROW);
        // The text enumeration yields tables as well as paragraphs, and a table is passed over:
        // the words in its cells do not show up in texts().
        if (!info->supportsService(OUString("com.sun.star.text.Paragraph")))
            continue;
        Paragraph paragraph;
        paragraph.text = office::uno::fromUno(Reference<text::XTextRange>(info, UNO_QUERY_THROW)->getString());
        const Reference<container::XEnumeration> portions =
            Reference<container::XEnumerationAccess>(info, UNO_QUERY_THROW)->createEnumeration();
        while (portions->hasMoreElements()) {
            const TextRun run = readRun(Reference<text::XTextRange>(portions->nextElement(), UNO_QUERY_THROW));
            // A portion without text would otherwise stand between two like runs and keep them
            // from being joined.
            if (run.text.isEmpty())
                continue;
            // The office may cut evenly formatted text into several portions. Joining them makes
            // the run count depend on the look alone: "ана" and " - ", typed in turn in Kazakh,
            // come out as one run.
            if (!paragraph.runs.isEmpty() && paragraph.runs.last().sameLook(run))
                paragraph.runs.last().text += run.text;
            else
                paragraph.runs << run;
        }
        doc.paragraphs << paragraph;
    }
    return doc;
}

} // namespace

// The application object is dropped at once, since only starting the office matters here. QFAIL
// marks the running test as failed but returns from this method alone, so the caller goes on.
void TestOffice::start()
{
    try {
        office::createApplication();
    } catch (const office::OfficeError &e) {
        QFAIL(qPrintable(QStringLiteral("the office did not start: ") + e.message()));
    }
}

QList<OfficeDocument> TestOffice::documents()
{
    QList<OfficeDocument> out;
    for (const auto &c : components())
        out << readDocument(c);
    return out;
}

int TestOffice::documentCount()
{
    return int(components().size());
}

void TestOffice::closeAll()
{
    for (const auto &c : components()) {
        const Reference<util::XCloseable> closeable(c, UNO_QUERY);
        // close(true) hands ownership to whoever vetoes the closing, who must then close the
        // document later; a component without XCloseable is disposed of directly.
        if (closeable.is())
            closeable->close(true);
        else
            c->dispose();
    }
}

namespace {

// Runs a save of the only open document: empty when it worked, else why not.
template <typename F>
QString saveOnly(F &&save)
{
    const QList<Reference<lang::XComponent>> all = components();
    if (all.size() != 1)
        return QStringLiteral("expected one document to save, found %1").arg(all.size());
    try {
        save(Reference<frame::XStorable>(all[0], UNO_QUERY_THROW));
    } catch (const css::uno::Exception &e) {
        return QStringLiteral("the office refused to save") + office::uno::detailOf(e);
    }
    return {};
}

} // namespace

QString TestOffice::saveOnlyDocument()
{
    // store() writes to the document's own location and throws when it has none, so the save of an
    // untitled document comes back as a message.
    return saveOnly([](const Reference<frame::XStorable> &document) { document->store(); });
}

QString TestOffice::saveOnlyDocumentAs(const QString &path)
{
    const QString url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    return saveOnly([&](const Reference<frame::XStorable> &document) {
        document->storeAsURL(office::uno::toUno(url), {});
    });
}

void TestOffice::end()
{
    // Let go while the office still runs; the next desktop() then connects to the office started
    // after this one.
    desktopConnection().clear();
    office::terminateStartedOffice();
}

#else

// Without the SDK unavailableReason() is never empty, so the suite creates no TestOffice; the
// stubs only let the class link.
void TestOffice::end()
{
}

void TestOffice::start()
{
}

QList<OfficeDocument> TestOffice::documents()
{
    return {};
}

int TestOffice::documentCount()
{
    return 0;
}

void TestOffice::closeAll()
{
}

QString TestOffice::saveOnlyDocument()
{
    return {};
}

QString TestOffice::saveOnlyDocumentAs(const QString &)
{
    return {};
}

#endif

TestOffice::~TestOffice()
{
    // An exception leaving a destructor would end the program. Swallowing it also lets the
    // connection be cleared and the office be ended below.
    try {
        closeAll();
    } catch (...) {
    }
#ifdef PRAKTIKA_HAVE_UNO
    desktopConnection().clear();
#endif
    office::terminateStartedOffice();
}
