// A classroom server that ends the program's session (a terminated
// session, a restart) between two steps: each step logs in again and is
// done; while the server stays away the step is told in Russian and nothing
// typed is lost. Also the server's failures in words for the user.
#include "admin_tab.h"
#include "testing_tab.h"

#include "app/startup.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/rowsource.h"
#include "data/serveraddress.h"
#include "data/unit2.h"
#include "support/tcpproxy.h"
#include "support/testserver.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/topictree.h"
#include "ui/dialogs/unit4.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QThread>

#include <functional>

using namespace AdminTab;

namespace {

enum class Way { Terminated, Restarted };

// The program on a small course, through a proxy in front of the cluster.
struct Scene
{
    TcpProxy proxy{quint16(TestServer::cluster().port)};
    std::unique_ptr<Admin> admin = std::make_unique<Admin>();

    TestDatabase &db() { return admin->program.database; }
    MessageRecorder &messages() { return admin->program.messages; }
    RowSource *testing() { return DataModule2->tblTesting; }
    QPlainTextEdit *memo(int i) { return ProgramFixture::find<QPlainTextEdit>(QStringLiteral("Memo%1").arg(i)); }

    bool start()
    {
        admin->program.serverPort = proxy.port();
        admin->extraSql << QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('ит', 'собака', 'Жануарлар')")
                        << QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('мысық', 'кошка', 'Жануарлар')");
        return admin->start();
    }

    // The server ends the program's session; with away it stays down until
    // comeBack(), else it is back at once.
    void breakOff(Way way, bool away)
    {
        if (way == Way::Terminated) {
            const int ended = db().scalar(QStringLiteral("SELECT count(*) FILTER (WHERE pg_terminate_backend(pid, 5000)) "
                                                         "FROM pg_stat_activity WHERE datname = current_database() "
                                                         "AND application_name = 'praktika'"))
                                  .toInt();
            QVERIFY(ended >= 1);
            proxy.setRefusing(away);
            return;
        }
        proxy.dropAll();
        proxy.setRefusing(true);
        QThread::msleep(50);
        proxy.setRefusing(away);
    }
    void comeBack() { proxy.setRefusing(false); }

    int count(const QString &sql) { return db().scalar(sql).toInt(); }
};

// What the user is told: Russian words, the driver's text only after
// "Подробности:", names only in quotes.
void expectRussian(const QString &text)
{
    QVERIFY2(latinOutsideDetail(text).isEmpty(), qPrintable(text));
}

void expectToldLost(MessageRecorder &messages)
{
    QCOMPARE(messages.shown.size(), 1);
    const QString told = messages.texts().constFirst();
    QVERIFY2(told.startsWith(QStringLiteral("Связь с сервером базы данных")) || told.contains(QStringLiteral(": Связь с сервером базы данных")),
             qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("Введённое не пропало")), qPrintable(told));
    expectRussian(told);
}

struct Step
{
    const char *name;
    // Brings the program to the step, something typed where the step has it.
    std::function<void(Scene &)> prepare;
    std::function<void(Scene &)> act;
    // The user's step once more after the server is back.
    std::function<void(Scene &)> again;
    // The step's effect, on the server and on the screen.
    std::function<void(Scene &)> done;
    // Nothing done, nothing typed lost.
    std::function<void(Scene &)> kept;
};

int firstTestRow(Scene &s)
{
    return s.count(QStringLiteral("SELECT min(id) FROM Testing"));
}

void answerAll(int pendingLast)
{
    for (int k = 1; k <= pendingLast; ++k) {
        TestingTab::show(k);
        TestingTab::choose(0);
    }
}

// "Удалить" on a topic: its question is answered "Да" and left out of the
// record, so that what follows it is what the test sees.
void deleteTopic(MessageRecorder &messages)
{
    const qsizetype before = messages.shown.size();
    click("Button7");
    for (qsizetype i = messages.shown.size() - 1; i >= before; --i)
        if (messages.shown[i].kind == MessageBox::Kind::Question)
            messages.shown.removeAt(i);
}

void chooseTopic(const QString &topic)
{
    auto *tree = named<TopicTree>("TreeView6");
    const int row = int(tree->nodeTexts().indexOf(topic));
    QVERIFY2(row >= 0, qPrintable(topic));
    clickNode(tree, row);
}

// Typed into the Kazakh cell of a row of a word grid, Enter ending it.
void typeWordAt(DBGrid *grid, int row, const QString &word)
{
    const QModelIndex cell = grid->model()->index(row, 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    grid->edit(cell);
    // The editor of an earlier edit may linger until deleted later.
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e;
    QVERIFY(editor);
    editor->selectAll();
    typeInto(editor, word);
    QTest::keyClick(editor, Qt::Key_Return);
}

QString questionText(Scene &s, int nom)
{
    return s.db().scalar(QStringLiteral("SELECT vop FROM Test WHERE nom = ?"), {nom}).toString();
}

const QList<Step> &steps()
{
    static int before = 0;
    static const QList<Step> all = {
        {"entering Тестирование",
         [](Scene &s) {
             TestingTab::enter();
             TestingTab::show(1);
             TestingTab::choose(1); // pending until the next move
             before = firstTestRow(s);
         },
         [](Scene &) { TestingTab::enter(); }, [](Scene &) { TestingTab::enter(); },
         [](Scene &s) {
             QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Testing")), 20);
             QVERIFY(firstTestRow(s) > before);
             QCOMPARE(TestingTab::list()->nodeCount(), 20);
             QVERIFY(!s.testing()->isModified());
         },
         [](Scene &s) {
             QCOMPARE(firstTestRow(s), before);
             QCOMPARE(TestingTab::list()->nodeCount(), 20);
             QVERIFY(s.testing()->isModified());
             QCOMPARE(s.testing()->text(QStringLiteral("otv")), QStringLiteral("B"));
         }},
        {"choosing an answer, another question",
         [](Scene &) {
             TestingTab::enter();
             // An answer written before: its statement stands prepared on the old connection.
             TestingTab::show(3);
             TestingTab::choose(0);
             TestingTab::show(1);
         },
         [](Scene &) {
             TestingTab::choose(2);
             TestingTab::show(2);
         },
         [](Scene &) { TestingTab::show(2); },
         [](Scene &s) {
             QCOMPARE(TestingTab::storedAnswer(s.db(), 1).toString(), QStringLiteral("C"));
             QCOMPARE(TestingTab::questionLabel()->text(), QStringLiteral("Вопрос №2"));
         },
         [](Scene &s) {
             QVERIFY(TestingTab::storedAnswer(s.db(), 1).isNull());
             QVERIFY(s.testing()->isModified());
             QCOMPARE(s.testing()->text(QStringLiteral("otv")), QStringLiteral("C"));
         }},
        {"Сдать тест",
         [](Scene &) {
             TestingTab::enter();
             TestingTab::type(TestingTab::nameBox(), QStringLiteral("Әлия"));
             answerAll(20); // the last answer pending
         },
         [](Scene &) { TestingTab::handIn(); }, [](Scene &) { TestingTab::handIn(); },
         [](Scene &s) {
             QVERIFY(Form4->isVisible());
             QCOMPARE(Form4->findChild<QLineEdit *>(QStringLiteral("Edit2"))->text(), QStringLiteral("20"));
             QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Result WHERE fio = 'Әлия'")), 1);
         },
         [](Scene &s) {
             QVERIFY(!Form4->isVisible());
             QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Result")), 0);
             QCOMPARE(TestingTab::nameBox()->text(), QStringLiteral("Әлия"));
         }},
        {"a question edited by the teacher",
         [](Scene &s) {
             s.admin->logIn();
             clickTab("PageControl2", 3);
             // A question saved before, its statement prepared on the old connection.
             clickNode(named<TopicTree>("TreeView7"), 0);
             click("Button11");
             click("Button12");
             clickNode(named<TopicTree>("TreeView7"), 1);
             click("Button11");
             s.memo(1)->setFocus();
             s.memo(1)->selectAll();
             TestingTab::type(s.memo(1), QStringLiteral("Жаңа сұрақ"));
         },
         [](Scene &) { click("Button12"); }, [](Scene &) { click("Button12"); },
         [](Scene &s) {
             QCOMPARE(questionText(s, 2), QStringLiteral("Жаңа сұрақ"));
             QVERIFY(!enabled("Button12"));
         },
         [](Scene &s) {
             QCOMPARE(questionText(s, 2), QStringLiteral("Сұрақ 2"));
             QCOMPARE(s.memo(1)->toPlainText(), QStringLiteral("Жаңа сұрақ"));
             QVERIFY(enabled("Button12"));
         }},
        {"a word typed by the teacher",
         [](Scene &s) {
             s.admin->logIn();
             clickTab("PageControl2", 2);
             chooseTopic(QStringLiteral("Жануарлар"));
             auto *grid = named<DBGrid>("DBGrid2");
             // A word stored before, its statement prepared on the old connection.
             typeWordAt(grid, 1, QStringLiteral("мысық"));
             QTest::keyClick(grid, Qt::Key_Up);
             typeWordAt(grid, 0, QStringLiteral("төбет"));
         },
         [](Scene &) { QTest::keyClick(named<DBGrid>("DBGrid2"), Qt::Key_Down); },
         [](Scene &) { QTest::keyClick(named<DBGrid>("DBGrid2"), Qt::Key_Down); },
         [](Scene &s) { QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Leksika WHERE kaz = 'төбет'")), 1); },
         [](Scene &s) {
             QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Leksika WHERE kaz = 'төбет'")), 0);
             QVERIFY(DataModule2->tblLeksika->isModified());
             QCOMPARE(DataModule2->tblLeksika->text(QStringLiteral("kaz")), QStringLiteral("төбет"));
         }},
        {"a topic deleted by the teacher",
         [](Scene &s) {
             s.admin->logIn();
             clickTab("PageControl2", 2);
             chooseTopic(QStringLiteral("Жануарлар"));
         },
         [](Scene &s) { deleteTopic(s.messages()); }, [](Scene &s) { deleteTopic(s.messages()); },
         [](Scene &s) {
             QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Leksika WHERE tema = 'Жануарлар'")), 0);
             QVERIFY(!named<TopicTree>("TreeView6")->nodeTexts().contains(QStringLiteral("Жануарлар")));
         },
         [](Scene &s) {
             QCOMPARE(s.count(QStringLiteral("SELECT count(*) FROM Leksika WHERE tema = 'Жануарлар'")), 2);
             QVERIFY(named<TopicTree>("TreeView6")->nodeTexts().contains(QStringLiteral("Жануарлар")));
             QCOMPARE(DataModule2->tblLeksika->recordCount(), 2);
         }},
    };
    return all;
}

void addSteps()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<Way>("way");
    for (int i = 0; i < steps().size(); ++i) {
        QTest::addRow("%s, session terminated", steps()[i].name) << i << Way::Terminated;
        QTest::addRow("%s, server restarted", steps()[i].name) << i << Way::Restarted;
    }
}

} // namespace

Q_DECLARE_METATYPE(Way)

class TestReconnect : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (ProgramFixture::defaultEngine() != TestDatabase::Engine::PostgreSQL)
            QSKIP("a file's connection is not lost");
    }

    void theStepLogsInAgain_data() { addSteps(); }

    // The server is back by the time of the step: it logs in again and is
    // done, no box shown, whatever the program had read before.
    void theStepLogsInAgain()
    {
        QFETCH(int, step);
        QFETCH(Way, way);
        const Step &s = steps()[step];
        Scene scene;
        QVERIFY(scene.start());
        s.prepare(scene);
        QVERIFY2(scene.messages().shown.isEmpty(), qPrintable(scene.messages().texts().join(u'\n')));
        const QString login = DataModule2->ADOConnection1->login();
        const int logins = scene.proxy.connectionsAccepted();
        QSignalSpy loggedIn(DataModule2->ADOConnection1, &Connection::loggedIn);

        scene.breakOff(way, false);
        s.act(scene);
        QVERIFY2(scene.messages().shown.isEmpty(), qPrintable(scene.messages().texts().join(u'\n')));
        s.done(scene);
        QVERIFY(scene.proxy.connectionsAccepted() > logins);
        QVERIFY(loggedIn.size() >= 1);
        QCOMPARE(DataModule2->ADOConnection1->login(), login);
        QVERIFY(!DataModule2->ADOConnection1->isLost());
    }

    void theServerStaysAway_data() { addSteps(); }

    // The server stays down: the step is told in Russian and not done, what
    // was typed stays; once the server is back, the user's step is done.
    void theServerStaysAway()
    {
        QFETCH(int, step);
        QFETCH(Way, way);
        const Step &s = steps()[step];
        Scene scene;
        QVERIFY(scene.start());
        s.prepare(scene);
        QVERIFY2(scene.messages().shown.isEmpty(), qPrintable(scene.messages().texts().join(u'\n')));

        scene.breakOff(way, true);
        s.act(scene);
        expectToldLost(scene.messages());
        s.kept(scene);

        scene.messages().clear();
        scene.comeBack();
        s.again(scene);
        QVERIFY2(scene.messages().shown.isEmpty(), qPrintable(scene.messages().texts().join(u'\n')));
        s.done(scene);
    }
};

int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestReconnect test;
    return runOnBothEngines(&test, argc, argv);
}

#include "tst_reconnect.moc"
