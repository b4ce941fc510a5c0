// The exit tab, the end of the program, and the user guide window.
#include "testing_tab.h"

#include "app/startup.h"
#include "content/documents.h"
#include "content/documentviewer.h"
#include "data/datasource.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "support/guitest.h"
#include "support/tcpproxy.h"
#include "support/testserver.h"
#include "ui/controls/titlepicture.h"
#include "ui/controls/topictree.h"
#include "ui/dialogs/unit6.h"
#include "ui/main/unit1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace {

// Used by writeFile() as both title and body text, so a page title equal to one of these shows
// which of the two files the viewer has loaded. They are UTF-8 bytes, which is why each use goes
// through QString::fromUtf8().
const char *const GuideMarker = "Бағдарламамен жұмыс";
const char *const AssignmentMarker = "Бірінші сабақ";
// Relative to the program folder. Its last part has to stay the same as the file value that
// cancelShowsTheAssignmentsAsLeft() inserts into Teoria, or the topic would point at another page.
const QString AssignmentFile = QStringLiteral("Glava/tst_exit_sabaq.htm");

// The loaded document's own title; the address while none is loaded.
QString pageTitle(DocumentViewer *viewer)
{
    // The title is read by property name, so no header of the view's own class is needed. Without
    // a view the result is an empty string, so a polling comparison simply goes on until the page
    // is there.
    return viewer->view() ? viewer->view()->property("title").toString() : QString();
}

// Finds a control by object name and type. The name is taken as Latin-1, which is enough for the
// ASCII names used here.
template <typename T>
T *named(const char *name)
{
    return ProgramFixture::find<T>(QString::fromLatin1(name));
}

// Switches tabs with a real mouse click on the tab bar, so the program reacts as it does to a
// user. Indexes count from 0. A failed check returns from this helper alone; the calling test is
// marked as failed but goes on.
void enterTab(int index)
{
    auto *tabs = named<QTabWidget>("PageControl1");
    QVERIFY(tabs);
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(tabs->currentIndex(), index);
}

// Makes missing folders first and replaces a file that already exists, so a page left from an
// earlier run does no harm.
void writeFile(const QString &path, const QString &body)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    // One arg() call fills both %1 marks, so title and paragraph are the same text. The charset in
    // the head and toUtf8() belong together: change one without the other and the Kazakh letters
    // no longer match the markers.
    file.write(QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head><body><p>%1</p></body></html>")
                   .arg(body)
                   .toUtf8());
}

// Runs the event loop, does what, and tells whether the program ended.
bool endsTheProgram(const std::function<void()> &what, int withinMs = 5000)
{
    // Queued, not called directly: a request to quit has no effect before exec() is running, so
    // the action has to happen inside the loop.
    QTimer::singleShot(0, what);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // A program that does not end would hang the test run. The watchdog leaves the loop with 99,
    // which the comparison with 0 below turns into false.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(withinMs);
    // Only exit code 0 counts as a proper end. The watchdog is a local, so it is gone on return
    // and cannot fire into a later event loop.
    return QApplication::exec() == 0;
}

// The order in which the row sources close.
class ClosingOrder
{
public:
    // Create it after the program has started, when the row sources exist, and before the closing
    // to be observed. The connections are bound to the row sources and not to this object, while
    // the lambda writes into it, so it has to live until the sources have closed.
    ClosingOrder()
    {
        for (RowSource *rows : DataModule2->rowSources())
            QObject::connect(rows, &RowSource::stateChanged, rows, [this, rows] {
                // The signal also reports changes such as entering the edit state; those leave the
                // source open and are passed over here.
                if (!rows->isOpen())
                    closed << rows->objectName();
            });
    }
    // Object names in the order of closing. A source that reported its closing twice would stand
    // here twice and fail the comparison.
    QStringList closed;
};

// The tests expect the sources to close in this same order, not in reverse. The comparison is of
// whole lists, so a source that is missing, added or out of place fails it.
const QStringList OpeningOrder = {QStringLiteral("tblTeoria"), QStringLiteral("tblLeksika"), QStringLiteral("tblGlava"),
                                  QStringLiteral("zapLeksika"), QStringLiteral("tblTest"), QStringLiteral("tblTesting"),
                                  QStringLiteral("tblResult")};

} // namespace

// The two pages on disk are made once and shared by all tests; everything else belongs to the
// ProgramFixture each test creates for itself. Rows a test needs are inserted before start(), so
// the program finds them when it opens its tables.
class TestExit : public QObject
{
    Q_OBJECT

private slots:
    // The pages go into the program's own folder because the program looks for them there. File
    // names are appended to programFolder() directly, so this relies on its ending with a slash.
    void initTestCase()
    {
        m_program = Content::programFolder();
        m_guide = m_program + QStringLiteral("Glava/Text/") + Content::guideFileName();
        writeFile(m_guide, QString::fromUtf8(GuideMarker));
        writeFile(m_program + AssignmentFile, QString::fromUtf8(AssignmentMarker));
    }

    void cleanupTestCase()
    {
        QFile::remove(m_guide);
        QFile::remove(m_program + AssignmentFile);
    }

    // Measures the tab twice: at the size the window starts with, where the buttons have to be
    // squeezed in, and at 1100 pixels, where they take their fixed places.
    void exitTabLayout()
    {
        ProgramFixture program;
        QVERIFY(program.start());
        enterTab(5);
        auto *label = named<QLabel>("Label1");
        auto *panel = named<QWidget>("Panel10");
        auto *ok = named<QPushButton>("Button1");
        auto *cancel = named<QPushButton>("Button2");
        auto *guide = named<QPushButton>("Button13");
        auto *picture = named<TitlePicture>("Image5");
        // One check for all six pointers, since every line below uses them without asking again.
        QVERIFY2(label && panel && ok && cancel && guide && picture, "a control of the exit tab is missing");
        QCOMPARE(label->text(), QStringLiteral("Вы действительно  хотите завершить работу?"));
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pixelSize(), 16);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(label->parentWidget(), panel);
        QCOMPARE(label->geometry().topLeft(), QPoint(16, 16));
        QCOMPARE(label->width(), 401);
        QCOMPARE(ok->text(), QStringLiteral("ОК"));
        QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
        QCOMPARE(panel->height(), 57);
        // On this small screen both answers are whole inside the bar, right of the question.
        for (QPushButton *button : {ok, cancel}) {
            QCOMPARE(button->size(), QSize(150, 25));
            QCOMPARE(button->y(), 16);
            QVERIFY(panel->rect().contains(button->geometry()));
        }
        // QRect::right() is the last pixel inside: the label covers 16 to 16 + 401 - 1 = 416, so
        // the first button may begin at 417 at the earliest.
        QVERIFY(ok->x() > label->geometry().right());
        QVERIFY(cancel->x() > ok->geometry().right());
        // Wide enough, they stand where designed.
        Form1->resize(1100, Form1->height());
        // 838 is the room the fixed places need: the second button ends at 672 + 150 = 822, and 16
        // more pixels are the margin the label has on the left. The layout may follow the resize
        // later, hence the polling.
        QTRY_VERIFY(panel->width() >= 838);
        QCOMPARE(ok->geometry(), QRect(480, 16, 150, 25));
        QCOMPARE(cancel->geometry(), QRect(672, 16, 150, 25));
        QWidget *tab = named<QWidget>("TabSheet6");
        QCOMPARE(panel->width(), tab->width());
        QCOMPARE(panel->geometry().bottom(), tab->rect().bottom());
        // The picture fills what the bar leaves: the full width, and the tab's height less the
        // bar's 57 pixels.
        QCOMPARE(picture->geometry(), QRect(0, 0, tab->width(), tab->height() - 57));
        QCOMPARE(guide->text(), QStringLiteral("Руководство пользователя"));
        QCOMPARE(guide->geometry(), QRect(8, 8, 257, 25));
        // childAt() gives the topmost child at a point. The button lies within the picture's
        // rectangle, so with the stacking reversed the picture would be returned and would take
        // the clicks.
        QCOMPARE(tab->childAt(guide->geometry().center()), guide); // over the picture
        QVERIFY(program.messages.shown.isEmpty());
    }

    // Two ways to end the program times three states of an edit, and one more row for the guide
    // window: seven rows. The stored column is the word the database has to hold afterwards.
    void endOfWork_data()
    {
        QTest::addColumn<bool>("byOk");
        // "set" opens an edit and changes the word, "nothing set" opens an edit and leaves it
        // untouched, "none" opens no edit at all.
        QTest::addColumn<QString>("pending"); // "none", "set", "nothing set"
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("guideOpen");
        for (bool byOk : {true, false}) {
            const char *how = byOk ? "ОК" : "close box";
            QTest::addRow("%s, nothing pending", how) << byOk << QStringLiteral("none") << QStringLiteral("сөз") << false;
            QTest::addRow("%s, a column set is written", how)
                << byOk << QStringLiteral("set") << QStringLiteral("сөздер") << false;
            QTest::addRow("%s, an edit with nothing set is dropped", how)
                << byOk << QStringLiteral("nothing set") << QStringLiteral("сөз") << false;
        }
        // With a second window visible, closing the main one is not closing the last one, so Qt
        // would not quit by itself. This row checks that the program ends all the same.
        QTest::addRow("ОК with the guide window open") << true << QStringLiteral("set") << QStringLiteral("сөздер") << true;
    }

    // Brings the word into the wanted edit state, ends the program inside a running event loop and
    // then looks at what is left. The fixture still holds the forms and the data module after the
    // loop has ended, so they can be asked.
    void endOfWork()
    {
        QFETCH(bool, byOk);
        QFETCH(QString, pending);
        QFETCH(QString, stored);
        QFETCH(bool, guideOpen);
        ProgramFixture program;
        // The table's one row, so it is the record the edit below applies to and the one the final
        // SELECT reads.
        program.database.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('сөз', 'слово', 'Тақырып')"));
        QVERIFY(program.start());
        if (guideOpen) {
            QTest::mouseClick(named<QPushButton>("Button14"), Qt::LeftButton);
            QVERIFY(Form6->isVisible());
        }
        RowSource *words = DataModule2->tblLeksika;
        if (pending != u"none") {
            words->edit();
            if (pending == u"set")
                words->setValue(QStringLiteral("kaz"), QStringLiteral("сөздер"));
        }
        // Made after the edit and just before the end, so the list holds what the closing itself
        // does.
        ClosingOrder order;
        if (byOk)
            enterTab(5);

        QVERIFY(endsTheProgram([byOk] {
            if (byOk)
                QTest::mouseClick(named<QPushButton>("Button1"), Qt::LeftButton);
            else
                Form1->close();
        }));
        QCOMPARE(order.closed, OpeningOrder);
        QVERIFY(!Form1->isVisible());
        // Read through the fixture's database object and not through the program's row source, so
        // it shows what was really written.
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT kaz FROM Leksika")).toString(), stored);
        QVERIFY(program.messages.shown.isEmpty());
    }

    // A word typed into a grid and not yet confirmed reaches the database too.
    void closingWithAnEditorOpen()
    {
        ProgramFixture program;
        program.database.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('сөз', 'слово', 'Тақырып')"));
        QVERIFY(program.start());
        // A plain table view on the program's model stands in for a grid. As a child of the tab
        // page it closes along with the main window, its editor still open.
        auto *grid = new QTableView(named<QWidget>("TabSheet1"));
        grid->setModel(DataModule2->DataSource2);
        grid->setGeometry(300, 10, 400, 200);
        grid->show();
        // The model's columns need not follow the order of the fields, so the column is searched
        // for by the field it shows. It stays -1, and the test stops, if no column shows kaz.
        const int kaz = DataModule2->tblLeksika->fieldIndex(QStringLiteral("kaz"));
        int column = -1;
        for (int c = 0; c < DataModule2->DataSource2->columnCount(); ++c)
            if (DataModule2->DataSource2->fieldOfColumn(c) == kaz)
                column = c;
        QVERIFY(column >= 0);
        // The editor gets the keyboard focus only in an active window, and the typing below relies
        // on that focus.
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        grid->setFocus();
        grid->edit(DataModule2->DataSource2->index(0, column));
        // Item views create their editors as children of the viewport, so that is where the open
        // one is found.
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        QVERIFY2(editor, "no editor open");
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        // Selected text is replaced by typing; without this the new letters would join the old
        // word. No Enter follows, so when the window closes the new word exists in the editor
        // alone and has yet to pass through the model to the database.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("sozdik"));

        QVERIFY(endsTheProgram([] { Form1->close(); }));
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT kaz FROM Leksika")).toString(), QStringLiteral("sozdik"));
    }

    // The program closes all the same: the box says once what is not stored.
    void aChangeThatCannotBeWrittenIsToldOnce_data()
    {
        QTest::addColumn<bool>("byOk");
        QTest::newRow("ОК") << true;
        QTest::newRow("close box") << false;
    }

    // The counterpart of endOfWork() for a change that is refused: the end must still come, in the
    // usual order, with one error box and the old word untouched.
    void aChangeThatCannotBeWrittenIsToldOnce()
    {
        QFETCH(bool, byOk);
        ProgramFixture program;
        program.database.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('сөз', 'слово', 'Тақырып')"));
        QVERIFY(program.start());
        RowSource *words = DataModule2->tblLeksika;
        words->edit();
        // Sixty characters, a value whose write is expected to fail. The field takes it at this
        // point; the refusal comes when the program ends and tries to store it.
        words->setValue(QStringLiteral("kaz"), QString(60, u'ө'));
        if (byOk)
            enterTab(5);
        ClosingOrder order;

        QVERIFY(endsTheProgram([byOk] {
            if (byOk)
                QTest::mouseClick(named<QPushButton>("Button1"), Qt::LeftButton);
            else
                Form1->close();
        }));
        // Both counts matter: one box in all, and that box an error. A second attempt to store the
        // row while closing would show up as a second box.
        QCOMPARE(program.messages.shown.size(), 1);
        QCOMPARE(program.messages.errors(), 1);
        QVERIFY2(program.messages.texts().constFirst().contains(QStringLiteral("несохранённое изменение отброшено")),
                 qPrintable(program.messages.texts().constFirst()));
        QCOMPARE(order.closed, OpeningOrder);
        QVERIFY(!Form1->isVisible());
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT kaz FROM Leksika")).toString(), QStringLiteral("сөз"));
    }

    // The database refuses the writes left at the end (a file that takes
    // none, a lock another program holds, a server gone): the window closes
    // after one box, having sent one write only; the test's answer is
    // dropped, a test handed in before stays in the waiting file.
    void theDatabaseRefusesAtTheEnd_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("byOk");
        QTest::addColumn<bool>("wordToo");
        QTest::addColumn<QString>("why");
        // Each failure is paired with a piece of the text the box must contain as its reason.
        const QList<std::pair<QString, QString>> failures = {
            {QStringLiteral("read-only"), QStringLiteral("только для чтения")},
            {QStringLiteral("locked"), QStringLiteral("база данных занята")},
            {QStringLiteral("server gone"), QStringLiteral("Связь с сервером базы данных")},
        };
        for (const auto &[failure, why] : failures) {
            // The server case needs a configured test server and is left out without one. The two
            // file cases give eight rows, the server case two, as it runs with an answer alone.
            const bool server = failure == u"server gone";
            if (server && !TestServer::configured())
                continue;
            for (bool byOk : {true, false}) {
                for (bool wordToo : {false, true}) {
                    if (server && wordToo)
                        continue; // a computer of the classroom changes no word
                    QTest::addRow("%s, %s, %s", qPrintable(failure), byOk ? "ОК" : "close box",
                                  wordToo ? "an answer and a word" : "an answer")
                        << failure << byOk << wordToo << why;
                }
            }
        }
    }

    // Leaves an answer, and in some rows a word, pending, puts one test into the outbox, breaks
    // the database and then ends the program. What was pending has to be gone afterwards, and what
    // waited has to be waiting still.
    void theDatabaseRefusesAtTheEnd()
    {
        QFETCH(QString, failure);
        QFETCH(bool, byOk);
        QFETCH(bool, wordToo);
        QFETCH(QString, why);
        const bool server = failure == u"server gone";
        // Declared before the fixture, so it is destroyed after it: the program's connection runs
        // through the proxy until the program is gone.
        std::unique_ptr<TcpProxy> proxy;
        if (server)
            proxy = std::make_unique<TcpProxy>(quint16(TestServer::cluster().port));
        ProgramFixture program(server ? TestDatabase::Engine::PostgreSQL : TestDatabase::Engine::SQLite);
        // Has to be set before start(), which makes the connection. The fixture's own queries do
        // not pass through the proxy, so they still work after it has been cut.
        if (proxy)
            program.serverPort = proxy->port();
        TestingTab::addQuestions(program.database, 3);
        program.database.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('сөз', 'слово', 'Тақырып')"));
        QVERIFY(program.start());
        TestingTab::enter();
        TestingTab::show(1);
        TestingTab::choose(2);
        // Confirms that the answer is still unwritten. Had it been stored already, the closing
        // would have nothing to be refused.
        QCOMPARE(DataModule2->tblTesting->state(), RowSource::State::Edit);
        if (wordToo) {
            DataModule2->tblLeksika->edit();
            DataModule2->tblLeksika->setValue(QStringLiteral("kaz"), QStringLiteral("сөздер"));
        }
        // What waits differs by engine: for the server the letters as handed in, which it scores
        // itself; for the file a finished result with its grade.
        if (server) {
            Outbox::keep(Outbox::HandIn{QUuid::createUuid(), TDataModule2::seatKey(), QStringLiteral("Ученик"),
                                        QDate::currentDate(), {1}, {QStringLiteral("A")}});
        } else {
            Outbox::keep(Outbox::Result{QStringLiteral("Ученик"), QDate::currentDate(), 20, QStringLiteral("B")});
        }
        QCOMPARE(Outbox::waiting(), 1);
        if (byOk)
            enterTab(5);
        // Nothing may have been shown so far, so the single box counted below can only come from
        // the closing.
        QVERIFY(program.messages.shown.isEmpty());

        QSqlDatabase mine = DataModule2->ADOConnection1->database();
        if (failure == u"read-only") {
            QSqlQuery(mine).exec(QStringLiteral("PRAGMA query_only = 1"));
        } else if (failure == u"locked") {
            // Waits as the engine does, only shorter.
            QSqlQuery(mine).exec(QStringLiteral("PRAGMA busy_timeout = 300"));
            // Takes the write lock at once on the fixture's connection and keeps it until the
            // ROLLBACK below, so the program's writes fail after their 300 ms of waiting.
            program.database.exec(QStringLiteral("BEGIN IMMEDIATE"));
        } else {
            // Refuse first, then drop: in the other order the program could connect again in
            // between.
            proxy->setRefusing(true);
            proxy->dropAll();
        }
        QStringList open; // a computer of the classroom opens no register
        for (RowSource *rows : DataModule2->rowSources())
            if (rows->isOpen())
                open << rows->objectName();
        ClosingOrder order;

        // The longer limit leaves time for waits on the lock and for attempts to reach the server,
        // which the default of five seconds might cut short.
        QVERIFY(endsTheProgram(
            [byOk] {
                if (byOk)
                    QTest::mouseClick(named<QPushButton>("Button1"), Qt::LeftButton);
                else
                    Form1->close();
            },
            30000));
        // Ends the transaction as soon as the program is through, before the checks below read by
        // the same connection.
        if (failure == u"locked")
            program.database.exec(QStringLiteral("ROLLBACK"));
        QVERIFY(!Form1->isVisible());
        QCOMPARE(order.closed, open);
        QCOMPARE(program.messages.shown.size(), 1);
        QCOMPARE(program.messages.errors(), 1);
        const QString told = program.messages.texts().constFirst();
        QVERIFY2(told.contains(why), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("Программа закрывается")), qPrintable(told));
        // There is no next try to promise.
        QVERIFY2(!told.contains(QStringLiteral("Введённое не пропало")), qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("Повторите")), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("сохранены на этом компьютере")), qPrintable(told));
        // Only the first write was sent: the other was not, so it waited for nothing.
        if (wordToo)
            QVERIFY2(told.contains(QStringLiteral("не сохранено: база данных не принимает записи")), qPrintable(told));
        QVERIFY2(latinOutsideDetail(told.section(u'\n', 0, 0)).isEmpty(), qPrintable(told));
        // The answer given at position 1 was dropped with the closing: its place in the database
        // is still null.
        QVERIFY(TestingTab::storedAnswer(program.database, 1).isNull());
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT kaz FROM Leksika")).toString(), QStringLiteral("сөз"));
        // Still exactly one: the earlier test was neither delivered nor lost, and the dropped
        // answer was not added to it.
        QCOMPARE(Outbox::waiting(), 1);
    }

    // Opens an assignment, goes to the exit tab and takes the second button. The first tab must
    // come back with the same page still loaded and the program still running.
    void cancelShowsTheAssignmentsAsLeft()
    {
        ProgramFixture program;
        program.database.exec(QStringLiteral("INSERT INTO Teoria (nom, file, glava) VALUES (1, 'tst_exit_sabaq.htm', 'Сабақ')"));
        QVERIFY(program.start());
        auto *tree = named<TopicTree>("TreeView1");
        auto *panel = named<QWidget>("Panel9");
        auto *viewer = named<DocumentViewer>("WebBrowser1");
        clickNode(tree, 0);
        QVERIFY(panel->isVisible());
        // The page loads in the background, so its title is polled, with a generous 20 seconds for
        // the load.
        QTRY_COMPARE_WITH_TIMEOUT(pageTitle(viewer), QString::fromUtf8(AssignmentMarker), 20000);
        enterTab(5);

        QTest::mouseClick(named<QPushButton>("Button2"), Qt::LeftButton);
        QCOMPARE(named<QTabWidget>("PageControl1")->currentIndex(), 0);
        QVERIFY(panel->isVisible());
        QCOMPARE(viewer->url(), QUrl::fromLocalFile(m_program + AssignmentFile));
        // Compared at once, without polling: a page that had been loaded anew would not yet have
        // its title here.
        QCOMPARE(pageTitle(viewer), QString::fromUtf8(AssignmentMarker));
        QVERIFY(!tree->selectedText());
        QCOMPARE(tree->nodeTexts(), QStringList{QStringLiteral("Сабақ")});
        QVERIFY(Form1->isVisible());
        QVERIFY(program.messages.shown.isEmpty());
    }

    // The three buttons open the one window and load the guide on every click.
    void guideButtonsOpenTheOneWindow()
    {
        ProgramFixture program;
        QVERIFY(program.start());
        QVERIFY(!Form6->isVisible());
        DocumentViewer *viewer = Form6->viewer();
        QVERIFY(viewer);
        QCOMPARE(viewer->objectName(), QStringLiteral("WebBrowser1"));
        // The viewer creates its view on demand, so a null view shows that nothing has been loaded
        // yet.
        QVERIFY(!viewer->view()); // empty until the guide is asked for
        const QUrl guide = QUrl::fromLocalFile(m_guide);

        struct Press
        {
            int tab;
            const char *button;
        };
        // The first button is pressed twice in a row to show that a click loads the guide again
        // even when the same address is already shown.
        const QList<Press> presses = {{5, "Button13"}, {5, "Button13"}, {0, "Button14"}, {1, "Button15"}};
        std::unique_ptr<QSignalSpy> loads;
        int expectedLoads = 0;
        for (const Press &press : presses) {
            enterTab(press.tab);
            QTest::mouseClick(named<QPushButton>(press.button), Qt::LeftButton);
            QVERIFY(Form6->isVisible());
            QVERIFY(!Form6->isModal());
            QCOMPARE(Form6->frameGeometry(), Form6->screen()->availableGeometry());
            QCOMPARE(viewer->url(), guide);
            QVERIFY(viewer->view());
            // The view exists only after the first click, so the spy cannot be made earlier. Made
            // right here, it still sees that first load finish, and its count can be compared with
            // the number of clicks so far.
            if (!loads)
                loads = std::make_unique<QSignalSpy>(viewer->view(), SIGNAL(loadFinished(bool)));
            ++expectedLoads;
            QTRY_COMPARE_WITH_TIMEOUT(loads->count(), expectedLoads, 20000);
            QVERIFY(loads->last().at(0).toBool());
            QCOMPARE(pageTitle(viewer), QString::fromUtf8(GuideMarker));
            // The main window stays usable.
            QVERIFY(!QApplication::activeModalWidget());
            QVERIFY(Form1->isEnabled() && Form1->isVisible());
        }
        // Adding a bool counts the visible top-level windows. Four clicks must leave two: the main
        // window and the one guide window.
        int windows = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows += w->isVisible();
        QCOMPARE(windows, 2);
        QVERIFY(program.messages.shown.isEmpty());
    }

    void guideWindowIsFittedOnEveryShow()
    {
        ProgramFixture program;
        QVERIFY(program.start());
        auto *button = named<QPushButton>("Button14");
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(Form6->isVisible());
        QCOMPARE(Form6->frameGeometry(), Form6->screen()->availableGeometry());

        QVERIFY(Form6->close()); // the close box hides it
        QVERIFY(!Form6->isVisible());
        QVERIFY(Form6 == ProgramFixture::find<TForm6>(QStringLiteral("Form6")));
        // Moves the hidden window away from the fitted geometry. If the fitting were done just for
        // the first show, the next one would appear at this place and size.
        Form6->setGeometry(200, 237, 928, 480);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(Form6->isVisible());
        QCOMPARE(Form6->frameGeometry(), Form6->screen()->availableGeometry());
    }

    // Escape hides the guide, also with the focus in the page; the next
    // guide button shows it again.
    void escapeClosesTheGuide()
    {
        ProgramFixture program;
        QVERIFY(program.start());
        auto *button = named<QPushButton>("Button14");
        QTest::mouseClick(button, Qt::LeftButton);
        DocumentViewer *viewer = Form6->viewer();
        QVERIFY(Form6->isVisible() && viewer->view());
        // String-based SIGNAL() is used because the view's class is not named here. Waiting for
        // the load first means Escape is tried on a finished page.
        QSignalSpy loaded(viewer->view(), SIGNAL(loadFinished(bool)));
        QVERIFY(loaded.wait(20000));
        Form6->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form6));
        viewer->view()->setFocus(Qt::MouseFocusReason);
        // The page may hand the focus to a widget inside the view, so the one that really has it
        // is asked for, and the key is sent to that one.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && Form6->isAncestorOf(focus));

        QTest::keyClick(focus, Qt::Key_Escape);
        QTRY_VERIFY(!Form6->isVisible());
        QVERIFY(Form1->isVisible());
        QVERIFY(Form6 == ProgramFixture::find<TForm6>(QStringLiteral("Form6")));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(Form6->isVisible());
        QVERIFY(program.messages.shown.isEmpty());
    }

    void missingGuideIsTheViewersAffair()
    {
        // The guide is moved away and not deleted, as the other tests need it. Window state and
        // address are taken into locals so that the file is back before the checks below, which
        // return at once on failure.
        QFile::rename(m_guide, m_guide + QStringLiteral(".away"));
        ProgramFixture program;
        QVERIFY(program.start());
        QTest::mouseClick(named<QPushButton>("Button14"), Qt::LeftButton);
        const bool shown = Form6->isVisible();
        const QUrl url = Form6->viewer()->url();
        QFile::rename(m_guide + QStringLiteral(".away"), m_guide);
        QVERIFY(shown);
        // The address is still that of the guide and no message box appears: the main program
        // leaves the absent file to the viewer.
        QCOMPARE(url, QUrl::fromLocalFile(m_guide));
        QVERIFY(program.messages.shown.isEmpty());
    }

private:
    QString m_program;
    QString m_guide;
};

// prepareApplication() comes before the QApplication is constructed; keep that order. The exit
// code is that of QTest::qExec(), zero when all tests passed.
int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestExit test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_exit.moc"
