// The reusable controls: title picture, topic tree, error guard.
#include "app/startup.h"
#include "data/errors.h"
#include "support/messages.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/opendialog.h"
#include "ui/controls/savedialog.h"
#include "ui/controls/textrules.h"
#include "ui/controls/titlepicture.h"
#include "ui/controls/topictree.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolTip>

// Each test builds the control it needs on the stack, without the program's main window, and
// drives it with real events. The functions ending in _data supply the rows for the test of the
// same name, which runs once per row.
class TestControls : public QObject
{
    Q_OBJECT

private slots:
    void pictureFit_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QRect>("expected");
        // The scale is capped at 1: the picture keeps its 800 by 733 in a larger area and stays in
        // the top left corner.
        QTest::newRow("larger area: never enlarged") << QSize(1600, 1400) << QRect(0, 0, 800, 733);
        QTest::newRow("exact") << QSize(800, 733) << QRect(0, 0, 800, 733);
        // Half the width gives half the height, 733 / 2 = 366.5, and the fraction is cut off, not
        // rounded up.
        QTest::newRow("narrow: scaled by width") << QSize(400, 733) << QRect(0, 0, 400, 366);
        // Here the height decides: 800 * 366 / 733 = 399.5, cut to 399.
        QTest::newRow("low: scaled by height") << QSize(1000, 366) << QRect(0, 0, 399, 366);
        // Scaled by width the picture would be 183 high, too much for 100, so the height decides
        // again: 800 * 100 / 733 = 109.1, cut to 109.
        QTest::newRow("smaller both ways") << QSize(200, 100) << QRect(0, 0, 109, 100);
        // An empty area must give an empty rectangle and no division by zero. QRect() equals a 0
        // by 0 rectangle at the origin.
        QTest::newRow("empty area") << QSize(0, 0) << QRect();
    }

    void pictureFit()
    {
        QFETCH(QSize, area);
        QFETCH(QRect, expected);
        QCOMPARE(TitlePicture::fit(QSize(800, 733), area), expected);
    }

    void titlePictureIsTheProgramsOwn()
    {
        TitlePicture picture;
        QCOMPARE(picture.picture().size(), QSize(800, 733));
        // The pixels the build stored are the shipped picture's.
        const QImage shipped(QStringLiteral(PRAKTIKA_ASSETS_DIR "/images/title.jpg"));
        // Tells an image file that could not be read apart from one whose pixels differ.
        QVERIFY(!shipped.isNull());
        // Both sides are brought to the same pixel format first, since QImage compares images of
        // different formats as unequal.
        QCOMPARE(picture.picture().toImage().convertToFormat(QImage::Format_RGB32),
                 shipped.convertToFormat(QImage::Format_RGB32));
        // A tall, narrow widget: the width of 300 decides, the height comes to about 274, and the
        // rest of the 900 stays free below the picture, which is not centred.
        picture.resize(300, 900);
        QCOMPARE(picture.pictureRect().topLeft(), QPoint(0, 0));
        QCOMPARE(picture.pictureRect().width(), 300);
    }

    void treeClicks()
    {
        TopicTree tree;
        tree.resize(281, 300);
        tree.addNodes({QStringLiteral("Бірінші"), QStringLiteral("Екінші")});
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QCOMPARE(tree.indentation(), 19);
        QVERIFY(!tree.nodeIcon(0).isNull());
        // The spy counts clicks beside the nodes as well as on them; the selection has to be asked
        // for separately, through selectedText(), which is empty when no node is selected.
        QSignalSpy clicks(&tree, &TopicTree::Click);

        // Beside the nodes with none selected: a click, and no selection.
        const QRect vp = tree.viewport()->rect();
        // Three pixels above the lower edge of a 300 pixel tree with two nodes, so the point lies
        // well below the last one.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(vp.width() / 2, vp.height() - 3));
        QCOMPARE(clicks.count(), 1);
        QVERIFY(!tree.selectedText());

        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.nodeRect(1).center());
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(tree.selectedText().value_or(QString()), QStringLiteral("Екінші"));

        // Beside the nodes again: the selected node stays selected.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(vp.width() / 2, vp.height() - 3));
        QCOMPARE(clicks.count(), 3);
        QCOMPARE(tree.selectedText().value_or(QString()), QStringLiteral("Екінші"));

        tree.clearNodes();
        // Clearing the nodes takes the selection with them, so no text of a removed node is handed
        // out.
        QVERIFY(!tree.selectedText());
    }

    void clippedTitleShowsItsToolTip_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("tip");
        const QString lesson = QStringLiteral("Урок 2. Гласные звуки и сингармонизм в казахском языке");
        QTest::newRow("fits: no tip") << QStringLiteral("Урок 1. Алфавит") << 281 << false;
        QTest::newRow("clipped: the whole title") << lesson << 281 << true;
        // The same title as the row above with more room: the tip depends on whether the text is
        // cut off, not on its length.
        QTest::newRow("the same title in a wide tree: no tip") << lesson << 1200 << false;
        // The title contains tags on purpose. They must appear as the letters the teacher typed
        // and not turn the name bold.
        QTest::newRow("markup shown as typed")
            << QStringLiteral("<b>Иванов</b> А. и его длинное название темы без конца") << 281 << true;
    }

    void clippedTitleShowsItsToolTip()
    {
        QFETCH(QString, title);
        QFETCH(int, width);
        QFETCH(bool, tip);
        TopicTree tree;
        tree.resize(width, 300);
        tree.addNodes({QStringLiteral("Сабақ"), title});
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        // Tool tips are shared by the whole application and hide with a delay, so a tip from the
        // row before could still be up and make a "no tip" case fail.
        QTRY_VERIFY(!QToolTip::isVisible()); // none left from the case before

        const QPoint at = tree.nodeRect(1).center();
        // Sends the event that hovering would cause, without waiting for the hover delay. Item
        // views handle it on the viewport, so the position is in viewport coordinates, with the
        // screen position beside it for placing the tip.
        QHelpEvent help(QEvent::ToolTip, at, tree.viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree.viewport(), &help);
        QCOMPARE(QToolTip::isVisible(), tip);
        if (tip) {
            // The tip may hold the title as escaped HTML, so it is turned back into what the user
            // reads. Escaped tags come back as typed; tags left raw would be taken as formatting,
            // vanish here and fail the comparison.
            const QString shown = Qt::mightBeRichText(QToolTip::text())
                                      ? QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText()
                                      : QToolTip::text();
            QCOMPARE(shown, title);
        }
    }

    // A paste into a box as the user makes it; the box keeps what the rules allow.
    void textRules_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("kept");
        const QString emoji = QStringLiteral("😀");
        // A zero character, a tab, a line break and an escape are scattered through the name; a
        // single-line box drops all four and joins the letters.
        QTest::newRow("control characters dropped, the rest kept")
            << QStringLiteral("Ай\u0000гер\tім\n\x1b") << 50 << QStringLiteral("Айгерім");
        // 0xd83d is the first half of a surrogate pair; without its second half it is not a
        // character.
        QTest::newRow("a lone half dropped") << QStringLiteral("Ерлан") + QChar(0xd83d) << 50 << QStringLiteral("Ерлан");
        // 49 letters and an emoji make 50 characters but 51 QChars, so the limit cannot be a plain
        // comparison with QString::size().
        QTest::newRow("an emoji at the limit is one character")
            << QString(49, u'а') + emoji << 50 << QString(49, u'а') + emoji;
        QTest::newRow("an emoji past the limit is not split")
            << QString(50, u'а') + emoji << 50 << QString(50, u'а');
        // The letter and its combining accent count as two, 51 in all. Cutting at 50 would keep
        // the letter and lose its accent, so both go and 49 remain.
        QTest::newRow("a letter and its mark stay together")
            << QString(49, u'а') + QStringLiteral("е\u0301") << 50 << QString(49, u'а');
        // A limit of 0 means that the length is not restricted.
        QTest::newRow("no limit") << QString(300, u'ә') << 0 << QString(300, u'ә');
    }

    void textRules()
    {
        QFETCH(QString, pasted);
        QFETCH(int, limit);
        QFETCH(QString, kept);
        QLineEdit box;
        applyTextRules(&box, limit);
        box.setFocus();
        // insert() puts the text in at the cursor, in one piece, as a paste does.
        box.insert(pasted);
        QCOMPARE(box.text(), kept);
    }

    void multiLineBoxKeepsLineBreaksAndTabs()
    {
        QPlainTextEdit box;
        applyTextRules(&box);
        // Tab and line break stay in a multi-line box, unlike in the single-line one. The zero
        // character, the escape and U+0085, also a control character, are dropped.
        box.insertPlainText(QStringLiteral("бір\tекі\nүш\u0000\x1b төрт\u0085"));
        QCOMPARE(box.toPlainText(), QStringLiteral("бір\tекі\nүш төрт"));
        box.undo(); // the paste goes whole; nothing the rules dropped comes back
        QVERIFY(!box.toPlainText().contains(QChar(u'\0')));
    }

    // The real dialogs, as the user sees them, under any system locale (the
    // tests run under C): sizes, types and dates in Russian; a file chosen
    // in the list is the dialog's answer.
    void fileDialogsInRussian_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }

    void fileDialogsInRussian()
    {
        QFETCH(bool, save);
        installTranslations();
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Уроки")));
        const QString file = dir.filePath(QStringLiteral("слова.csv"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 3000 bytes are 3000 / 1024 = 2.93 KiB, the size expected below as "2,93 КиБ" with
            // the Russian decimal comma.
            f.write(QByteArray(3000, 'a'));
        }
        QWidget parent;
        OpenDialog open(QStringLiteral("OpenDialog1"), &parent);
        SaveDialog saveDialog(QStringLiteral("SaveDialog1"), &parent);
        saveDialog.setNameFilters({QStringLiteral("CSV UTF-8 (*.csv)")});
        // A new name to save as: an existing one would be asked about first.
        const QString answer = save ? dir.filePath(QStringLiteral("новые.csv")) : file;
        QMap<QString, QStringList> shown; // by name: size, type, date
        bool seen = false;
        // Execute() blocks until the dialog is closed, so the steps inside it are queued
        // beforehand and run from the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            QFileDialog *dialog = nullptr;
            // The dialog is looked up again on each try, because it may not exist or be visible
            // yet when the timer fires.
            QTRY_VERIFY((dialog = parent.findChild<QFileDialog *>()) && dialog->isVisible());
            // Whatever fails below, the dialog does not stay open.
            const auto close = qScopeGuard([dialog] {
                // A failed check returns from this lambda only; with the dialog left open
                // Execute() would not return and the test would hang. After a normal run the
                // dialog is already closed and this does nothing.
                if (dialog->isVisible())
                    dialog->reject();
            });
            dialog->setDirectory(dir.path());
            auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            QVERIFY(list);
            const QModelIndex root = list->rootIndex();
            // The file model reads the folder in the background, so the two entries, and after
            // them their dates, are waited for.
            QTRY_COMPARE(list->model()->rowCount(root), 2);
            QTRY_VERIFY(!list->model()->index(0, 3, root).data().toString().isEmpty());
            for (int row = 0; row < 2; ++row) {
                // Rows are stored by name, so the order in which the dialog sorts the file and the
                // folder does not matter.
                const QString name = list->model()->index(row, 0, root).data().toString();
                for (int column = 1; column <= 3; ++column)
                    shown[name] << list->model()->index(row, column, root).data().toString();
            }
            // Set once the whole list has been read. The check after Execute() then fails if the
            // lambda gave up early.
            seen = true;
            // The name typed, the dialog's button pressed.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QVERIFY(name && buttons);
            // In the save case this replaces the name proposed to Execute(), so the answer must be
            // the typed "новые.csv" and not "слова.csv".
            name->setText(QFileInfo(answer).fileName());
            for (QAbstractButton *button : buttons->buttons())
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    button->click();
        });
        const bool chosen = save ? saveDialog.Execute(QStringLiteral("слова.csv")) : open.Execute();
        QVERIFY(seen);
        QVERIFY(chosen);
        QCOMPARE(save ? saveDialog.fileName() : open.fileName(), answer);
        const QDateTime modified = QFileInfo(file).lastModified();
        QCOMPARE(shown.value(QStringLiteral("слова.csv")),
                 (QStringList{QStringLiteral("2,93 КиБ"), QStringLiteral("Документ CSV"),
                              QLocale(QLocale::Russian).toString(modified, QLocale::ShortFormat)}));
        // The folder shows no size. Its date is compared with itself here, so this line checks the
        // size and the type; the date follows below.
        QCOMPARE(shown.value(QStringLiteral("Уроки")), (QStringList{QString(), QStringLiteral("Папка"),
                                                                     shown.value(QStringLiteral("Уроки")).value(2)}));
        // For the folder only the day is compared, with the time left out.
        QVERIFY2(shown.value(QStringLiteral("Уроки")).value(2).contains(QLocale(QLocale::Russian).toString(
                     QFileInfo(dir.filePath(QStringLiteral("Уроки"))).lastModified().date(), QLocale::ShortFormat)),
                 qPrintable(shown.value(QStringLiteral("Уроки")).join(u'|')));
    }

    void errorGuard()
    {
        // Created before the first guarded call, so the error messages are recorded and can be
        // counted.
        MessageRecorder messages;
        bool after = false;
        int steps = 0;
        ErrorGuard::run(nullptr, [&] {
            ++steps;
            throw ConversionError(QStringLiteral("Поле «file» не содержит значения"));
        });
        // Three kinds of exception go through the guard: the program's own, a standard one whose
        // what() becomes the text, and a plain int, which carries no text. For the int only the
        // fact that a message appears is checked.
        ErrorGuard::run(nullptr, [&] { throw std::runtime_error("boom"); });
        ErrorGuard::run(nullptr, [&] { throw 42; });
        ErrorGuard::run(nullptr, [&] { after = true; });
        QVERIFY(after);
        // The failing action ran once: the guard reports the error and does not try again. The
        // later call that sets "after" shows that earlier failures do not stop new work.
        QCOMPARE(steps, 1);
        QCOMPARE(messages.errors(), 3);
        QCOMPARE(messages.shown[0].text, QStringLiteral("Поле «file» не содержит значения"));
        QCOMPARE(messages.shown[1].text, QStringLiteral("boom"));
    }
};

// qExec() returns the number of failed tests, so the process ends with 0 only when all have
// passed.
int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestControls test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_controls.moc"
