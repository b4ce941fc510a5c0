// Start-up: the window set, the main window and its first tab.
#include "app/startup.h"
#include "data/rowsource.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "support/guitest.h"
#include "ui/admin_tab.h"
#include "ui/controls/titlepicture.h"
#include "ui/controls/topictree.h"
#include "ui/main/unit1.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QWindow>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The caption the window system is given for a window: the title of its
// native window, which the platform (xcb, Wayland, Windows: Qt's
// QPlatformWindow::formatWindowTitle) follows with " — " and the
// application's display name, unless that name is empty or the title ends
// with it already. (A display name never set reads as the application's
// name and is taken here as set.)
QString captionGiven(QWidget *window)
{
    // windowHandle() is null until a native window exists, so this call has to come before the
    // next line.
    window->winId(); // the native window, without showing it
    const QString title = window->windowHandle()->title();
    const QString name = QGuiApplication::applicationDisplayName();
    // With a display name N, the title "Ввод данных" would come back as "Ввод данных — N". A
    // comparison with the bare caption therefore holds only when the name is empty or already ends
    // the title.
    if (name.isEmpty() || title.endsWith(name))
        return title;
    return title + QStringLiteral(" — ") + name;
}

// A port on 127.0.0.1 that nothing listens on: taken by the system, then let go.
int closedPort()
{
    // The address structure is zeroed and its port left at 0, which makes bind() pick a free port.
    // getsockname() then reads back which one it was.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // An in-out argument: getsockname() reads the room available from it and writes the length it
    // used.
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size);
    ::close(fd);
    // The port is stored in network byte order and has to be turned round before it is printed
    // into an address.
    return ntohs(a.sin_port);
}

} // namespace

// The class has no fields: every test builds what it needs in local variables, so destructors
// clean up even when a failed check returns early. A slot with a _data twin runs once for each row
// the twin adds.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Each row is the content of the column glava, one list entry per table row. An invalid
    // QVariant in the list stands for a null in the database.
    void treeListsEveryRow_data()
    {
        QTest::addColumn<QVariantList>("titles");
        auto s = [](const char *t) { return QVariant(QString::fromUtf8(t)); };
        // The first and last titles are the same text, so a fill that merged equal titles would
        // give three nodes instead of four.
        QTest::newRow("several, in row order, equal ones kept")
            << QVariantList{s("Әліпби"), s("Дауысты дыбыстар"), s("Көптік жалғау"), s("Әліпби")};
        QTest::newRow("empty table") << QVariantList{};
        QTest::newRow("a null gives an empty node") << QVariantList{s("Бірінші"), QVariant(), s("Үшінші")};
        QTest::newRow("markup is text") << QVariantList{s("<b>Әліпби</b> &amp; <i>дыбыстар</i>"), s("a < b")};
    }

    // Fills the table before start-up, compares the tree with it, then fills the tree again by
    // hand to show that the result does not depend on its earlier content.
    void treeListsEveryRow()
    {
        QFETCH(QVariantList, titles);
        ProgramFixture program;
        // The rows go in before start() because the tree is filled during start-up. nom counts
        // from 1, and every row shares one file name since only glava matters here.
        for (qsizetype i = 0; i < titles.size(); ++i)
            program.database.exec(QStringLiteral("INSERT INTO Teoria (nom, file, glava) VALUES (?, 'a.htm', ?)"),
                                  {int(i + 1), titles[i]});
        QVERIFY(program.start());
        auto *tree = ProgramFixture::find<TopicTree>(QStringLiteral("TreeView1"));
        QVERIFY2(tree, "TreeView1 missing");
        // toString() turns a null title into an empty string, which is the node text expected for
        // it.
        QStringList expected;
        for (const QVariant &t : titles)
            expected << t.toString();
        QCOMPARE(tree->nodeTexts(), expected);
        // Each node is drawn as plain text, as stored.
        auto *delegate = qobject_cast<QStyledItemDelegate *>(tree->itemDelegate());
        QVERIFY(delegate);
        for (int i = 0; i < tree->nodeCount(); ++i)
            QCOMPARE(delegate->displayText(tree->model()->index(i, 0).data(), QLocale()), expected[i]);
        QVERIFY(!tree->selectedText());
        // recordNo() counts from 0, so four titles leave it at 3, and an empty table gives -1.
        QCOMPARE(DataModule2->tblTeoria->recordNo(), int(titles.size()) - 1); // stands on the last row

        // Two more fills after the one at start-up: were nodes appended, four titles would end as
        // twelve. The row source also stands on its last row here, so the fill has to go back to
        // the first row by itself.
        FillTreeFromColumn(tree, DataModule2->tblTeoria, QStringLiteral("glava"));
        FillTreeFromColumn(tree, DataModule2->tblTeoria, QStringLiteral("glava"));
        QCOMPARE(tree->nodeTexts(), expected);
        QVERIFY(program.messages.shown.isEmpty());
    }

    // Checks the windows in two states: built but not shown, then with Form1 on screen. The order
    // matters, because showing Form1 changes the current tab.
    void mainWindowOnItsFirstTab()
    {
        ProgramFixture program;
        QVERIFY(program.start(false));
        QVERIFY(Form1 && !Form1->isVisible());
        // dialogs and captions are matched by index, so an entry added to one list needs its
        // partner at the same place in the other.
        const QStringList dialogs = {QStringLiteral("Form3"), QStringLiteral("Form4"), QStringLiteral("Form5"), QStringLiteral("Form6")};
        const QStringList captions = {QStringLiteral("Редактирование раздела \"Лексика\""),
                                      QStringLiteral("Результаты тестирования"), QStringLiteral("Ввод данных"),
                                      QStringLiteral("Руководство пользователя")};
        for (qsizetype i = 0; i < dialogs.size(); ++i) {
            auto *w = ProgramFixture::find<QWidget>(dialogs[i]);
            QVERIFY2(w, qPrintable(dialogs[i]));
            QVERIFY(!w->isVisible());
            QCOMPARE(w->windowTitle(), captions[i]);
        }
        auto *tabs = ProgramFixture::find<QTabWidget>(QStringLiteral("PageControl1"));
        QVERIFY(tabs);
        // Index 3 is "Тестирование" in the list of tab titles below. Showing Form1 moves the
        // selection to 0, "Задания".
        QCOMPARE(tabs->currentIndex(), 3); // as the window definition has it, until shown

        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Практические материалы по казахскому языку"));
        QCOMPARE(tabs->currentIndex(), 0);
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        QCOMPARE(titles, (QStringList{QStringLiteral("Задания"), QStringLiteral("Тексты"), QStringLiteral("Лексика"),
                                      QStringLiteral("Тестирование"), QStringLiteral("Администрирование"),
                                      QStringLiteral("Выход")}));
        // The frame, title bar included, has to fill the screen area that panels and task bars
        // leave free.
        QCOMPARE(Form1->frameGeometry(), Form1->screen()->availableGeometry());

        auto *panel9 = ProgramFixture::find<QWidget>(QStringLiteral("Panel9"));
        auto *image1 = ProgramFixture::find<TitlePicture>(QStringLiteral("Image1"));
        QVERIFY(panel9 && image1);
        QVERIFY(!panel9->isVisible());
        QVERIFY(image1->isVisible());
        // This is the size of the loaded picture itself, not of the control that draws it.
        QCOMPARE(image1->picture().size(), QSize(800, 733));
        QCOMPARE(ProgramFixture::find<QWidget>(QStringLiteral("Panel8"))->width(), 281);
        QCOMPARE(ProgramFixture::find<QWidget>(QStringLiteral("Panel7"))->height(), 57);
        QCOMPARE(ProgramFixture::find<QWidget>(QStringLiteral("BitBtn1"))->size(), QSize(75, 41));
        QCOMPARE(ProgramFixture::find<QWidget>(QStringLiteral("Button14"))->size(), QSize(257, 25));
        QVERIFY(program.messages.shown.isEmpty());
    }

    // Compares what the window system receives, not just windowTitle(): a display name appended to
    // any caption would make the comparison fail.
    void eachWindowShowsExactlyItsCaption()
    {
        ProgramFixture program;
        QVERIFY(program.start(false));
        const QList<std::pair<QString, QString>> windows = {
            {QStringLiteral("Form1"), QStringLiteral("Практические материалы по казахскому языку")},
            {QStringLiteral("Form3"), QStringLiteral("Редактирование раздела \"Лексика\"")},
            {QStringLiteral("Form4"), QStringLiteral("Результаты тестирования")},
            {QStringLiteral("Form5"), QStringLiteral("Ввод данных")},
            {QStringLiteral("Form6"), QStringLiteral("Руководство пользователя")},
        };
        for (const auto &[name, caption] : windows) {
            auto *w = ProgramFixture::find<QWidget>(name);
            QVERIFY2(w, qPrintable(name));
            QCOMPARE(captionGiven(w), caption);
        }
        // Repeated once the window is on screen, since showing it could still change the title.
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QCOMPARE(captionGiven(Form1), QStringLiteral("Практические материалы по казахскому языку"));
        QVERIFY(program.messages.shown.isEmpty());
    }

    // Starts in an empty working folder and expects exactly one error, which names both the
    // database file and the folder searched.
    void missingDatabaseEndsStartUp()
    {
        TestDatabase unused(false);
        QTemporaryDir empty;
        WorkingDirectory cwd(empty.path());
        MessageRecorder messages;
        QVERIFY(!createWindowSet());
        QCOMPARE(messages.errors(), 1);
        QVERIFY2(messages.shown[0].text.contains(QStringLiteral("praktika.db")), qPrintable(messages.shown[0].text));
        QVERIFY(messages.shown[0].text.contains(QDir::toNativeSeparators(empty.path())));
        QVERIFY(!Form1);
        // Looking for the database must not create it: the folder was empty before and has to stay
        // without the file.
        QVERIFY(!QFile::exists(QDir(empty.path()).filePath(QStringLiteral("praktika.db"))));
        // Called although createWindowSet() returned false, so it has to cope with a set that was
        // never completed.
        destroyWindowSet();
    }

    // A server that does not answer: said with its address, never the
    // password; start-up ends and nothing is made in the working folder.
    void unreachableServerEndsStartUp()
    {
        QTemporaryDir dir;
        const QString password = QStringLiteral("пароль-класса-7");
        const QString address = QStringLiteral("127.0.0.1:%1/praktika").arg(closedPort());
        {
            // The inner block ends the life of this QSettings, whose destructor writes the file.
            // Without it the values might not be on disk when the program's settings are read.
            QSettings user(dir.filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
            user.setValue(QStringLiteral("Database"), QStringLiteral("postgresql://%1?user=class").arg(address));
            user.setValue(QStringLiteral("DatabasePassword"), password);
        }
        // The first path names a file that is never created, so only the user's file supplies
        // values.
        Settings::useFilesForTests(dir.filePath(QStringLiteral("no-system.ini")), dir.filePath(QStringLiteral("user.ini")));
        // The guard also runs when a check below returns early, so later tests do not read these
        // files. Being declared after dir, it runs before that folder is deleted.
        const auto restore = qScopeGuard([] { Settings::useDefaultFiles(); });
        QTemporaryDir work;
        WorkingDirectory cwd(work.path());
        MessageRecorder messages;
        QVERIFY(!createWindowSet());
        QCOMPARE(messages.errors(), 1);
        const QString text = messages.shown[0].text;
        QVERIFY2(text.contains(address) && text.contains(QStringLiteral("class")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Не удалось подключиться к серверу")), qPrintable(text));
        QVERIFY(!text.contains(password));
        QVERIFY(!text.contains(QStringLiteral("praktika-setup --sample»"))); // no hint about a file
        QVERIFY(!Form1);
        // Hidden entries are listed too, so a file whose name begins with a dot would also be
        // noticed.
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        destroyWindowSet();
    }

    // The table is dropped before start(), which still has to succeed: one message naming the
    // table, the other row sources open and the main window visible.
    void missingTableIsReportedAndStartUpGoesOn()
    {
        ProgramFixture program;
        program.database.exec(QStringLiteral("DROP TABLE Test"));
        QVERIFY(program.start());
        QCOMPARE(program.messages.errors(), 1);
        QVERIFY2(program.messages.shown[0].text.contains(QStringLiteral("«Test»")), qPrintable(program.messages.shown[0].text));
        QVERIFY(DataModule2->zapLeksika->isOpen());
        QVERIFY(!DataModule2->tblTest->isOpen());
        // Only the missing table's row source stays closed.
        QVERIFY(DataModule2->tblTesting->isOpen());
        QVERIFY(DataModule2->tblResult->isOpen());
        QVERIFY(Form1->isVisible());
    }

    // Every tab's last control: at the window definition's size in view
    // with no scroll bar anywhere; in a window of 800 x 500 brought whole
    // into view by the scroll areas around it.
    void everyTabsLastControlIsReachable_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("teachersTab"); // -1: not logged in
        QTest::addColumn<QString>("control");
        struct Case
        {
            const char *name;
            int tab;
            int teachersTab;
            const char *control;
        };
        const Case cases[] = {
            {"Задания", 0, -1, "Button14"},
            {"Тексты", 1, -1, "Button15"},
            {"Лексика, the search's last button", 2, -1, "Button4"},
            {"Тестирование, the hand-in", 3, -1, "Button9"},
            {"Администрирование, the password row", 4, -1, "Button5"},
            {"the teacher's bar", 4, 0, "Button8"},
            {"the teacher's Тесты", 4, 3, "Button12"},
            {"the teacher's Тестирование", 4, 4, "DBNavigator1"},
            {"Выход", 5, -1, "Button2"},
        };
        // Two window sizes times nine cases give eighteen rows, with names such as "800x500,
        // Выход". The larger size is the one where no scroll bar may appear.
        for (const QSize window : {QSize(947, 734), QSize(800, 500)})
            for (const Case &c : cases)
                QTest::addRow("%dx%d, %s", window.width(), window.height(), c.name)
                    << window << c.tab << c.teachersTab << QString::fromLatin1(c.control);
    }

    // Opens the tab, lets the layouts settle, then walks up from the control through all its
    // parents and finally checks that no part of it is clipped.
    void everyTabsLastControlIsReachable()
    {
        QFETCH(QSize, window);
        QFETCH(int, tab);
        QFETCH(int, teachersTab);
        QFETCH(QString, control);
        AdminTab::TestSettings settings;
        ProgramFixture program;
        QVERIFY(program.start());
        Form1->resize(window);
        // A minimum size larger than the request would stop the resize from taking effect, and the
        // checks below would then run on the wrong size.
        QCOMPARE(Form1->size(), window);
        AdminTab::clickTab("PageControl1", tab);
        // Tabs of PageControl2 are reached only after logging in, so the password is typed and
        // confirmed first. The value 0 is a real tab, hence the comparison with zero and not a
        // plain truth test.
        if (teachersTab >= 0) {
            AdminTab::typeInto(AdminTab::named<QLineEdit>("Edit2"), AdminTab::Password);
            AdminTab::click("Button5");
            AdminTab::clickTab("PageControl2", teachersTab);
        }
        // Layout requests are posted, not carried out at once. Without delivering them here, the
        // positions and scroll ranges read below could be out of date.
        QCoreApplication::sendPostedEvents(); // the layouts
        QApplication::processEvents();

        auto *last = ProgramFixture::find<QWidget>(control);
        QVERIFY2(last && last->isVisible(), qPrintable(control));
        // 734 is the height of the larger window, so that one is not small and 500 is.
        const bool small = window.height() < 734;
        // Scroll areas can be nested, so the walk goes on to the top and handles the innermost
        // first.
        for (QWidget *w = last->parentWidget(); w; w = w->parentWidget()) {
            auto *scroll = qobject_cast<QScrollArea *>(w);
            if (!scroll)
                continue;
            if (small) {
                // Margins of 0 ask only for the control itself to be in view, with no extra space
                // around it.
                scroll->ensureWidgetVisible(last, 0, 0);
            } else {
                QVERIFY2(!scroll->horizontalScrollBar()->isVisible(), qPrintable(scroll->objectName()));
                QVERIFY2(!scroll->verticalScrollBar()->isVisible(), qPrintable(scroll->objectName()));
            }
        }
        // visibleRegion() is in the control's own coordinates and is clipped by its parents. A
        // button of 257 x 25 with five rows cut off at the bottom would give a height of 20 and
        // fail.
        QCOMPARE(last->visibleRegion().boundingRect(), last->rect());
        QVERIFY(program.messages.shown.isEmpty());
    }

    // close() returns false when the window refuses, so a true result with no recorded message
    // means that nothing was asked.
    void closingTheMainWindowAsksNothing()
    {
        ProgramFixture program;
        QVERIFY(program.start());
        QVERIFY(Form1->close());
        QVERIFY(!Form1->isVisible());
        QVERIFY(program.messages.shown.isEmpty());
    }
};

int main(int argc, char **argv)
{
    // Runs before the QApplication exists, so it is the place for settings that Qt reads only
    // while constructing it.
    prepareApplication();
    QApplication app(argc, argv);
    TestStartup test;
    // qExec() returns the number of failed tests, which makes the exit code nonzero after a
    // failure.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
