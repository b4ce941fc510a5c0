// Handing in on a classroom server: the server scores what this computer
// kept of the hand-in, under a key of its own, so that a hand-in cut off
// anywhere lands exactly once and an edited waiting file is scored like
// any answers, never taken as a grade.
#include "app/startup.h"
#include "data/connection.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/scoring.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "support/guitest.h"
#include "support/tcpproxy.h"
#include "support/testserver.h"
#include "testing_tab.h"
#include "ui/controls/messagebox.h"
#include "ui/dialogs/unit4.h"
#include "ui/main/unit1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>
#include <memory>

using namespace TestingTab;

namespace {

QString shown(const char *edit)
{
    auto *w = Form4->findChild<QLineEdit *>(QString::fromLatin1(edit));
    return w ? w->text() : QString();
}

// Every position answered: "A" (the right letter of addQuestions) for the
// first correct ones, "B" for the rest.
void answerTest(int correct)
{
    for (int k = 1; k <= TestLength; ++k) {
        show(k);
        choose(k <= correct ? 0 : 1);
    }
}

int registerRows(TestDatabase &db)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM result")).toInt();
}

QString handInsFile(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("handins.json"));
}

QJsonArray storedHandIns(const QString &folder)
{
    QFile f(handInsFile(folder));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("handIns")).toArray();
}

void writeHandIns(const QString &folder, const QJsonArray &entries)
{
    QFile f(handInsFile(folder));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(QJsonObject{{QStringLiteral("handIns"), entries}}).toJson());
}

// The server counts only a test it drew for the computer and seat: here it
// stands as drawn for this computer's seat, question n at position n, as the
// server itself would keep it.
void serverDrew(TestDatabase &db)
{
    QStringList numbers;
    for (int k = 1; k <= TestLength; ++k)
        numbers << QString::number(k);
    db.exec(QStringLiteral("INSERT INTO testdraw (owner, seat, nom1) VALUES (?, ?, ?::integer[])"),
            {db.studentLogin(), TDataModule2::seatKey(), u'{' + numbers.join(u',') + u'}'});
}

// A hand-in as the program builds one: question n at position n.
Outbox::HandIn makeHandIn(const QString &fio, const QString &letter, const QDate &day = QDate::currentDate())
{
    Outbox::HandIn h{QUuid::createUuid(), TDataModule2::seatKey(), fio, day, {}, {}};
    for (int k = 1; k <= TestLength; ++k) {
        h.nom1 << k;
        h.otv << letter;
    }
    return h;
}

// Another session of the cluster's superuser holding a lock on a table
// until it is released.
class TableLock
{
public:
    TableLock(const TestDatabase &db, const QString &table)
        : m_name(QStringLiteral("lock-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase c = QSqlDatabase::cloneDatabase(db.db(), m_name);
        if (!c.open() || !c.transaction())
            qFatal("lock: %s", qPrintable(c.lastError().text()));
        QSqlQuery q(c);
        if (!q.exec(QStringLiteral("LOCK TABLE %1 IN SHARE MODE").arg(table)))
            qFatal("lock: %s", qPrintable(q.lastError().text()));
    }
    ~TableLock() { release(); }
    void release()
    {
        if (m_name.isEmpty())
            return;
        {
            QSqlDatabase c = QSqlDatabase::database(m_name, false);
            c.rollback();
            c.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
    }

private:
    QString m_name;
};

// A program of its own, this file started again: the settings of its
// working folder, the outbox named.
//   handin <go file>: answers every position "A", says "ready", hands in at the go file
//   deliver <stop file>: delivers what waits until the stop file is there and nothing waits
int child(const QStringList &args)
{
    Settings::useFilesForTests(QDir::current().filePath(QStringLiteral("system.ini")),
                               QDir::current().filePath(QStringLiteral("user.ini")));
    Outbox::useFolderForTests(qEnvironmentVariable("PRAKTIKA_OUTBOX"));
    QStringList shownTexts;
    MessageBox::setHook([&shownTexts](const MessageBox::Shown &s) {
        shownTexts << s.text;
        return true;
    });
    auto say = [](const QString &line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    if (!createWindowSet()) {
        say(QStringLiteral("message ") + shownTexts.join(u' '));
        return 2;
    }
    Form1->show();
    const QString kind = args.value(1), file = args.value(2);
    if (kind == u"handin") {
        enter();
        answerTest(TestLength);
        show(1);
        say(QStringLiteral("ready"));
        for (int i = 0; i < 2000 && !QFile::exists(file); ++i)
            QTest::qWait(5);
        handIn();
        say(QStringLiteral("answered ") + shownTexts.join(u' '));
    } else {
        for (int i = 0; i < 3000; ++i) {
            Outbox::deliver(*DataModule2);
            if (QFile::exists(file) && Outbox::waiting() == 0)
                break;
            QTest::qWait(2);
        }
        say(QStringLiteral("waiting %1 %2").arg(Outbox::waiting()).arg(shownTexts.join(u' ')));
    }
    destroyWindowSet();
    return 0;
}

// A folder with the settings of the fixture's program, for a child.
void writeChildSettings(const QString &folder, const TestDatabase &db)
{
    QSettings user(QDir(folder).filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
    user.setValue(QStringLiteral("Database"), db.programUrl());
    user.setValue(QStringLiteral("DatabasePassword"), TestDatabase::studentPassword());
}

std::unique_ptr<QProcess> startChild(const QString &folder, const QString &outbox, const QStringList &args)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PRAKTIKA_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("PRAKTIKA_OUTBOX"), outbox);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(folder);
    p->start(QCoreApplication::applicationFilePath(), args);
    return p;
}

} // namespace

class TestServerHandIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!TestServer::configured())
            QSKIP("no PostgreSQL test cluster in this run (PRAKTIKA_TEST_PG)");
    }

    // The figures come from the server; the register row stands with its
    // key, and nothing waits on the computer afterwards.
    void theServerScores()
    {
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        addQuestions(program.database, 20);
        QVERIFY(program.start());
        QVERIFY(!DataModule2->tblResult->isOpen());
        enter();
        type(nameBox(), QStringLiteral("Қасымова Әйгерім"));
        answerTest(17);
        handIn();
        QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
        QVERIFY(Form4->isVisible());
        QCOMPARE(shown("Edit1"), QStringLiteral("20"));
        QCOMPARE(shown("Edit2"), QStringLiteral("17"));
        QCOMPARE(shown("Edit3"), QStringLiteral("4"));
        QCOMPARE(shown("Edit4"), QStringLiteral("B+ (3.33)"));
        QCOMPARE(registerRows(program.database), 1);
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT r.fio || ' ' || r.ocenka || ' ' || k.correct FROM "
                                                        "result r JOIN resultkey k ON k.result_id = r.id"))
                     .toString(),
                 QStringLiteral("Қасымова Әйгерім B+ 17"));
        QCOMPARE(Outbox::waiting(), 0);
        QVERIFY(storedHandIns(program.outbox.path()).isEmpty());
    }

    // A login the server does not let hand in is told so at start; the
    // course is still there to read.
    void aLoginThatMayNotHandInIsToldAtStart()
    {
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        addQuestions(program.database, 20);
        QSqlQuery revoke(program.database.db());
        QVERIFY2(revoke.exec(QStringLiteral("REVOKE EXECUTE ON FUNCTION praktika_hand_in(uuid, text, text, date, "
                                            "integer[], text[]) FROM %1")
                                 .arg(program.database.computersGroup())),
                 qPrintable(revoke.lastError().text()));
        QVERIFY(program.start());
        QCOMPARE(program.messages.shown.size(), 1);
        QCOMPARE(program.messages.shown.constFirst().kind, MessageBox::Kind::Information);
        QVERIFY2(program.messages.texts().constFirst().contains(QStringLiteral("нет права сдавать тесты")),
                 qPrintable(program.messages.texts().constFirst()));
        enter();
        QCOMPARE(DataModule2->tblTesting->recordCount(), TestLength);
    }

    // Texts reach the server's arrays as they are: the answer counts only
    // where it is the stored right answer, character for character.
    void answersReachTheServerAsTheyAre_data()
    {
        QTest::addColumn<QVariant>("right");
        QTest::addColumn<QVariant>("answer"); // null: unanswered
        QTest::addColumn<int>("correct");
        const auto text = [](const char *t) { return QVariant(QString::fromUtf8(t)); };
        QTest::newRow("a double quote") << text("a\"b") << text("a\"b") << 20;
        QTest::newRow("a backslash") << text("a\\b") << text("a\\b") << 20;
        QTest::newRow("a backslash at the end") << text("a\\") << text("a\\") << 20;
        QTest::newRow("comma and braces") << text("{a,b}") << text("{a,b}") << 20;
        QTest::newRow("the word NULL") << text("NULL") << text("NULL") << 20;
        QTest::newRow("unanswered against the word NULL") << text("NULL") << QVariant() << 0;
        QTest::newRow("blanks around") << text(" A ") << text(" A ") << 20;
        QTest::newRow("blanks are not the letter") << text("A") << text(" A ") << 0;
        QTest::newRow("quote and semicolon") << text("'); DELETE FROM result; --") << text("'); DELETE FROM result; --") << 20;
        QTest::newRow("Kazakh letters") << text("әғқңөұүһі") << text("әғқңөұүһі") << 20;
        QTest::newRow("an empty answer never counts") << text("") << text("") << 0;
    }

    void answersReachTheServerAsTheyAre()
    {
        QFETCH(QVariant, right);
        QFETCH(QVariant, answer);
        QFETCH(int, correct);
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        addQuestions(program.database, 20, right);
        serverDrew(program.database);
        QVERIFY(program.start());
        Outbox::HandIn h = makeHandIn(QStringLiteral("\"Дана\" \\ '; --"), {});
        for (std::optional<QString> &letter : h.otv)
            letter = answer.isNull() ? std::nullopt : std::optional<QString>(answer.toString());
        const Outbox::Scored scored = Outbox::send(*DataModule2, h);
        QCOMPARE(scored.correct, correct);
        QCOMPARE(scored.kol, 20);
        QCOMPARE(scored.ocenka, Scoring::grade(Scoring::percentage(correct)).shortText);
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT fio FROM result")).toString(), h.fio);
        // Sent again, the key gets the same figures and nothing is stored twice.
        const Outbox::Scored again = Outbox::send(*DataModule2, h);
        QCOMPARE(again.correct, correct);
        QCOMPARE(again.ocenka, scored.ocenka);
        QCOMPARE(registerRows(program.database), 1);
    }

    // What the server refuses is told and leaves the waiting file; at
    // delivery a refused one stays and does not hold up the others.
    void refusedHandIns()
    {
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        addQuestions(program.database, 20);
        QVERIFY(program.start());
        // A test the server no longer keeps as drawn for this seat (drawn
        // longer ago than it keeps its draws): the server's reason is told,
        // and nothing waits.
        enter();
        answerTest(20);
        program.database.exec(QStringLiteral("DELETE FROM testdraw"));
        handIn();
        QVERIFY2(program.messages.errors() == 1, qPrintable(program.messages.texts().join(u'\n')));
        QVERIFY2(program.messages.texts().constFirst().contains(QStringLiteral("не выдавался")),
                 qPrintable(program.messages.texts().constFirst()));
        QCOMPARE(Outbox::waiting(), 0);
        QVERIFY(!Form4->isVisible());
        QCOMPARE(registerRows(program.database), 0);

        serverDrew(program.database);
        const Outbox::HandIn future = makeHandIn(QStringLiteral("Завтрашний"), QStringLiteral("A"),
                                             QDate::currentDate().addDays(30));
        const Outbox::HandIn today = makeHandIn(QStringLiteral("Сегодняшний"), QStringLiteral("A"));
        QVERIFY_THROWS_EXCEPTION(Outbox::Refused, Outbox::send(*DataModule2, future));
        Outbox::keep(future);
        Outbox::keep(today);
        QCOMPARE(Outbox::deliver(*DataModule2), 1);
        QCOMPARE(Outbox::waiting(), 1);
        QCOMPARE(Outbox::waitingHandIns().constFirst().key, future.key);
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT fio FROM result")).toString(), today.fio);
    }

    // A hand-in that cannot be kept on the computer is not sent: a reply
    // lost on its way could never be asked for again.
    void anUnkeptHandInIsNotSent()
    {
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        addQuestions(program.database, 20);
        QVERIFY(program.start());
        enter();
        answerTest(20);
        // The waiting file's folder cannot be made: a file stands in its place.
        const QString blocked = QDir(program.outbox.path()).filePath(QStringLiteral("blocked"));
        QVERIFY(QFile(blocked).open(QIODevice::WriteOnly));
        Outbox::useFolderForTests(blocked);
        handIn();
        QCOMPARE(program.messages.errors(), 1);
        QVERIFY2(program.messages.texts().constFirst().startsWith(QStringLiteral("Тест не сдан")),
                 qPrintable(program.messages.texts().constFirst()));
        QVERIFY(!Form4->isVisible());
        QCOMPARE(registerRows(program.database), 0);

        Outbox::useFolderForTests(program.outbox.path());
        program.messages.clear();
        handIn();
        QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
        QCOMPARE(shown("Edit2"), QStringLiteral("20"));
        QCOMPARE(registerRows(program.database), 1);
    }

    // Another session holds a lock the hand-in needs: the computer's
    // lock timeout ends the wait with a message, and the answers are kept.
    void aHeldLockIsTold_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("waits"); // the hand-in waits on the computer
        QTest::newRow("the test rows") << QStringLiteral("testing") << false;
        QTest::newRow("the register") << QStringLiteral("result") << true;
    }

    void aHeldLockIsTold()
    {
        QFETCH(QString, table);
        QFETCH(bool, waits);
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        addQuestions(program.database, 20);
        QVERIFY(program.start());
        enter();
        type(nameBox(), QStringLiteral("Ерлан"));
        answerTest(20); // the last answer pending: written by the hand-in

        QElapsedTimer timer;
        {
            TableLock lock(program.database, table);
            timer.start();
            handIn();
        }
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(program.messages.shown.size(), 1);
        const QString told = program.messages.texts().constFirst();
        QCOMPARE(program.messages.errors(), waits ? 0 : 1);
        QVERIFY2(told.contains(QStringLiteral("lock timeout")) || told.contains(QStringLiteral("блокир")), qPrintable(told));
        QVERIFY(!Form4->isVisible());
        QCOMPARE(Outbox::waiting(), waits ? 1 : 0);
        QCOMPARE(registerRows(program.database), 0);

        program.messages.clear();
        handIn();
        QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
        QCOMPARE(shown("Edit2"), QStringLiteral("20"));
        QCOMPARE(registerRows(program.database), 1);
        QCOMPARE(Outbox::waiting(), 0);
    }

    // The waiting file is the computer's to edit: whatever stands in it,
    // the server scores its answers against the right ones.
    void anEditedWaitingFileIsScored_data()
    {
        QTest::addColumn<bool>("rightLetters"); // the letters changed to the right ones
        QTest::addColumn<bool>("gradeWritten"); // a grade and a count written into the entry
        QTest::addColumn<QString>("ocenka");
        QTest::newRow("letters changed") << true << false << QStringLiteral("A");
        QTest::newRow("a grade written in") << false << true << QStringLiteral("F");
    }

    void anEditedWaitingFileIsScored()
    {
        QFETCH(bool, rightLetters);
        QFETCH(bool, gradeWritten);
        QFETCH(QString, ocenka);
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        addQuestions(program.database, 20);
        program.database.refuseWrites(QStringLiteral("full"), QStringLiteral("INSERT"), QStringLiteral("result"),
                                      QStringLiteral("disk full"));
        QVERIFY(program.start());
        enter();
        answerTest(0);
        handIn();
        QCOMPARE(Outbox::waiting(), 1);
        QJsonArray entries = storedHandIns(program.outbox.path());
        QCOMPARE(entries.size(), 1);
        QJsonObject entry = entries[0].toObject();
        // What stands there is what the server scores, never a grade.
        for (const char *key : {"ocenka", "correct", "kol", "mark"})
            QVERIFY2(!entry.contains(QString::fromLatin1(key)), key);
        QCOMPARE(entry.value(QStringLiteral("otv")).toArray().first().toString(), QStringLiteral("B"));
        if (rightLetters) {
            QJsonArray letters;
            for (int k = 0; k < TestLength; ++k)
                letters << QStringLiteral("A");
            entry.insert(QStringLiteral("otv"), letters);
        }
        if (gradeWritten) {
            entry.insert(QStringLiteral("ocenka"), QStringLiteral("A"));
            entry.insert(QStringLiteral("correct"), 20);
        }
        writeHandIns(program.outbox.path(), {entry});
        program.database.allowWrites(QStringLiteral("full"), QStringLiteral("result"));

        QVERIFY(program.start()); // the next start sends it
        QCOMPARE(Outbox::waiting(), 0);
        QCOMPARE(registerRows(program.database), 1);
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT ocenka FROM result")).toString(), ocenka);
    }

    // The server stored the hand-in and its reply was lost: sent again
    // under its key, the hand-in gets the same figures and stands once.
    void aLostReplyLandsOnce_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("sent again at once") << QStringLiteral("");
        QTest::newRow("handed in again") << QStringLiteral("press");
        QTest::newRow("the next start") << QStringLiteral("start");
    }

    void aLostReplyLandsOnce()
    {
        QFETCH(QString, then);
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        TcpProxy proxy(quint16(TestServer::cluster().port));
        program.serverPort = proxy.port();
        addQuestions(program.database, 20);
        QVERIFY(program.start());
        enter();
        type(nameBox(), QStringLiteral("Бірінші"));
        handIn(); // the hand-in's statement is prepared now
        QCOMPARE(registerRows(program.database), 1);
        answerTest(18);
        nameBox()->setText(QStringLiteral("Айдана"));
        show(1); // the last answer written, so that the hand-in's call is the next thing sent
        program.messages.clear();
        Form4->hide();

        const int logins = proxy.connectionsAccepted();
        proxy.dropNextReply();
        if (!then.isEmpty())
            proxy.setRefusing(true); // and the server cannot be reached again for now
        handIn();
        QCOMPARE(registerRows(program.database), 2);
        if (then.isEmpty()) {
            // Logged in again and sent once more, within the same click.
            QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
            QCOMPARE(proxy.connectionsAccepted(), logins + 1);
        } else {
            QCOMPARE(program.messages.shown.size(), 1);
            QVERIFY2(program.messages.texts().constFirst().contains(QStringLiteral("Ответы сохранены")),
                     qPrintable(program.messages.texts().constFirst()));
            QVERIFY(!Form4->isVisible());
            QCOMPARE(Outbox::waiting(), 1);
            proxy.setRefusing(false);
            program.messages.clear();
            if (then == u"press")
                handIn();
            else
                QVERIFY(program.start());
            QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
        }
        QCOMPARE(registerRows(program.database), 2);
        QCOMPARE(Outbox::waiting(), 0);
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT ocenka FROM result WHERE fio = 'Айдана'")).toString(),
                 QStringLiteral("A-"));
        if (then != u"start") {
            QVERIFY(Form4->isVisible());
            QCOMPARE(shown("Edit2"), QStringLiteral("18"));
            QCOMPARE(shown("Edit4"), QStringLiteral("A- (3.67)"));
        }
    }

    // A program killed while the server works on its hand-in: the next
    // start sends it again under its key, and it stands once.
    void aKilledHandInLandsOnce_data()
    {
        QTest::addColumn<bool>("serverFinishes");
        QTest::newRow("the server finishes the call") << true;
        QTest::newRow("the server drops the call") << false;
    }

    void aKilledHandInLandsOnce()
    {
        QFETCH(bool, serverFinishes);
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        addQuestions(program.database, 20);
        QTemporaryDir dir;
        writeChildSettings(dir.path(), program.database);
        const QString outbox = dir.filePath(QStringLiteral("outbox"));
        const QString go = dir.filePath(QStringLiteral("go"));

        // The call waits for the register, held here, until the child is killed.
        auto lock = std::make_unique<TableLock>(program.database, QStringLiteral("result"));
        std::unique_ptr<QProcess> seat = startChild(dir.path(), outbox, {QStringLiteral("handin"), go});
        QVERIFY(seat->waitForStarted(10000));
        QByteArray out;
        QTRY_VERIFY2_WITH_TIMEOUT((out += seat->readAllStandardOutput()).contains("ready\n"),
                                  qPrintable(QString::fromUtf8(out + seat->readAllStandardError())), 30000);
        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        const QString waitingCall = QStringLiteral("SELECT pid FROM pg_stat_activity WHERE usename = ? AND "
                                                   "wait_event_type = 'Lock'");
        QVariant pid;
        for (int i = 0; i < 2000 && pid.isNull(); ++i) {
            pid = program.database.scalar(waitingCall, {program.database.studentLogin()});
            if (pid.isNull())
                QTest::qWait(2);
        }
        QVERIFY2(!pid.isNull(), qPrintable(QString::fromUtf8(out + seat->readAllStandardOutput())));
        seat->kill();
        QVERIFY(seat->waitForFinished(10000));
        QVERIFY2(!seat->readAllStandardOutput().contains("answered"), "the hand-in was answered");

        // It was kept before it was sent: the key, the seat, the name, the
        // date and the answers.
        const QJsonArray kept = storedHandIns(outbox);
        QCOMPARE(kept.size(), 1);
        const QString key = kept[0].toObject().value(QStringLiteral("key")).toString();
        QVERIFY(!QUuid::fromString(key).isNull());

        if (!serverFinishes)
            program.database.exec(QStringLiteral("SELECT pg_terminate_backend(?, 5000)"), {pid});
        lock.reset();
        if (serverFinishes)
            QTRY_COMPARE_WITH_TIMEOUT(registerRows(program.database), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            program.database.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {pid}).toInt() == 0,
            10000);
        QCOMPARE(registerRows(program.database), serverFinishes ? 1 : 0);

        Outbox::useFolderForTests(outbox);
        QVERIFY(program.start());
        QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
        QCOMPARE(Outbox::waiting(), 0);
        QCOMPARE(registerRows(program.database), 1);
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT key::text || ' ' || correct FROM resultkey")).toString(),
                 key + QStringLiteral(" 20"));
    }

    // Two programs of one user send what waits at the same time while a
    // third keeps more: every hand-in stands once, none is lost, the file
    // keeps only what is not in.
    void twoProgramsDeliverAtOnce()
    {
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        addQuestions(program.database, 20);
        serverDrew(program.database);
        QTemporaryDir dir;
        writeChildSettings(dir.path(), program.database);
        const QString outbox = dir.filePath(QStringLiteral("outbox"));
        const QString stop = dir.filePath(QStringLiteral("stop"));
        Outbox::useFolderForTests(outbox);
        QSet<QString> keys;
        auto keepOne = [&keys](int n) {
            const Outbox::HandIn h = makeHandIn(QStringLiteral("Студент %1").arg(n), n % 2 ? QStringLiteral("A") : QStringLiteral("B"));
            Outbox::keep(h);
            keys.insert(h.key.toString(QUuid::WithoutBraces));
        };
        for (int n = 1; n <= 10; ++n)
            keepOne(n);

        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < 2; ++i) {
            children.push_back(startChild(dir.path(), outbox, {QStringLiteral("deliver"), stop}));
            QVERIFY(children.back()->waitForStarted(10000));
        }
        for (int n = 11; n <= 40; ++n) {
            keepOne(n);
            QTest::qWait(3);
        }
        QVERIFY(QFile(stop).open(QIODevice::WriteOnly));
        for (auto &c : children) {
            QVERIFY(c->waitForFinished(60000));
            const QString said = QString::fromUtf8(c->readAllStandardOutput() + c->readAllStandardError());
            QVERIFY2(c->exitStatus() == QProcess::NormalExit && c->exitCode() == 0, qPrintable(said));
            QVERIFY2(said.startsWith(QStringLiteral("waiting ")), qPrintable(said));
        }

        QVERIFY(program.start()); // whatever still waits goes in now
        QCOMPARE(Outbox::waiting(), 0);
        QSqlQuery q(program.database.db());
        QVERIFY(q.exec(QStringLiteral("SELECT key::text FROM resultkey")));
        QSet<QString> stored;
        while (q.next())
            stored.insert(q.value(0).toString());
        QCOMPARE(stored, keys);
        QCOMPARE(registerRows(program.database), int(keys.size()));
    }
};

int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("PRAKTIKA_CHILD"))
        return child(app.arguments());
    TestServerHandIn test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverhandin.moc"
