// The setup command on a PostgreSQL server: the schema and the course made
// in one transaction, the classroom's roles and rights, each computer's own
// login, the server's scoring of a hand-in, and the upgrade of an old server.
#include "app/setup.h"
#include "data/errors.h"
#include "data/schema.h"
#include "data/scoring.h"
#include "data/serveraddress.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "data/values.h"
#include "support/testdb.h"
#include "support/testserver.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>
#include <optional>
#include <tuple>

namespace {

// The letters are not ASCII, so the password also tests the UTF-8 path: run() sends it as bytes on
// standard input, while loginsOf() hands the same value over as a QString. Both ways must give a
// login that opens with this one value.
const QString TeacherPassword = QStringLiteral("учитель-1");

// The folder is joined onto the source directory by the compiler, from a definition the build
// gives, so the tests read the course in the source tree whatever their working directory is.
QString course()
{
    return QStringLiteral(PRAKTIKA_SOURCE_DIR "/assets/course");
}

// A login's connection of its own, as a program makes it.
struct Login
{
    Login(const QString &database, const QString &user, const QString &password)
    {
        // The connection is registered under the random name below, so several logins can be open
        // side by side in one test without replacing each other or the test database's own
        // connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(TestServer::cluster().port);
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password);
        // The result is not looked at here, because a refused login is what several tests expect.
        // The caller asks db().isOpen(), and reads db().lastError() for the reason.
        db.open();
    }
    // Takes just the database name from the test's address; host and port come from the cluster in
    // the other constructor. That one is called directly when a login has to be tried on a
    // different course's database.
    Login(const TestDatabase &server, const QString &user, const QString &password)
        : Login(ServerAddress::parse(server.url()).database, user, password)
    {
    }
    ~Login()
    {
        // The false keeps QtSql from opening a closed connection again just to close it. The
        // handle is a temporary that is gone before removeDatabase, which warns when a handle or a
        // query still uses the connection. For the same reason tests declare their queries and
        // handles after the Login, so that they are destroyed first.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    // Hands out the connection as it stands and does not try to open it again, so a login the
    // server refused stays closed and keeps its error for the test to read.
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
    // Being a member with an initializer, the name exists before the constructor's body runs,
    // although it is declared last. It is made once per Login, also when one constructor delegates
    // to the other.
    const QString name = QUuid::createUuid().toString();
};

// Runs one statement; its error, or none.
std::optional<QSqlError> tryExec(QSqlDatabase db, const QString &sql, const QVariantList &binds = {})
{
    // An empty result means the statement ran. So !tryExec(...) in a test says that the server
    // accepted the statement, and a bare tryExec(...) that it refused it.
    QSqlQuery q(db);
    // The server prepares no DDL: statements without values go as they are.
    bool ran = false;
    if (binds.isEmpty()) {
        ran = q.exec(sql);
    } else {
        q.prepare(sql);
        // Values are bound by position, so their order in the list must be that of the question
        // marks in the statement.
        for (const QVariant &v : binds)
            q.addBindValue(v);
        ran = q.exec();
    }
    if (ran)
        return std::nullopt;
    return q.lastError();
}

// Writes the values as a PostgreSQL array literal, to be bound as text and cast in the statement:
// 1, null and A become {"1",NULL,"A"}. An empty string stays a quoted "" and so differs from NULL,
// which the scoring cases rely on. Quotes and backslashes are not escaped, so values must hold
// none.
QString arrayOf(const QList<QVariant> &values)
{
    QStringList parts;
    for (const QVariant &v : values)
        parts << (v.isNull() ? QStringLiteral("NULL") : u'"' + v.toString() + u'"');
    return u'{' + parts.join(u',') + u'}';
}

} // namespace

// The tests reach the setup code in two ways: run() starts the command as a process, for its exit
// code, its text and its settings file, and direct calls to Setup give the EngineError itself.
// Tests that change a whole database make their own TestDatabase; the others share one Classroom,
// whose committed rows stay for the tests after them, so the order of the slots matters there.
class TestServerSetup : public QObject
{
    Q_OBJECT

    // The roles of the test's own database; the teacher's password on stdin.
    static int run(const TestDatabase &server, const QStringList &args, QString *output,
                   const QByteArray &passwords = TeacherPassword.toUtf8() + '\n')
    {
        // The caller's arguments come after the default ones. loginsRefused() gives
        // --teacher-login or --computers a second time and counts on the later value being the one
        // in force.
        return run(QStringList{QStringLiteral("--computers"), server.computersGroup(), QStringLiteral("--teacher-login"),
                               server.teacherLogin(), QStringLiteral("--password-stdin")}
                       + args,
                   output, passwords);
    }

    // The owner's password reaches the command as libpq's own variable, so
    // that no settings file of the machine takes part; the command's own
    // settings go to configFolder, a throw-away one unless given.
    static int run(const QStringList &args, QString *output, const QByteArray &input, const QString &configFolder = {})
    {
        // Made even when configFolder is given, and then left unused. It is declared before the
        // process, so the folder outlives the command that writes into it.
        QTemporaryDir config;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder.isEmpty() ? config.path() : configFolder);
        env.insert(QStringLiteral("PGPASSWORD"), TestServer::cluster().password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PRAKTIKA_SETUP_EXE), args);
        // QProcess keeps the bytes until the command has started, and closing the channel after
        // them gives end of input. With an empty input the command meets that end at once, which
        // is the case of no password given, while a lone newline is an empty password.
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        *output = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
        // A crash gives -1, so it cannot be taken for an ordinary refusal, for which the tests
        // expect exit code 1.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The same names and password that run() puts on the command line, for the tests that call
    // Setup in this process and need the exception rather than the printed text.
    static Setup::ServerLogins loginsOf(const TestDatabase &server)
    {
        Setup::ServerLogins logins;
        logins.computers = server.computersGroup();
        logins.teacher = server.teacherLogin();
        logins.teacherPassword = TeacherPassword;
        return logins;
    }

    // The teacher's own address, which enrolComputer takes to make a computer's login. The &
    // continues a query that TestServer::url has already begun; where tests write ?teacher=
    // instead, they first cut that query off with section().
    static QString teacherUrl(const TestDatabase &server)
    {
        return TestServer::url(ServerAddress::parse(server.url()).database, server.teacherLogin())
               + QStringLiteral("&teacher=") + server.teacherLogin();
    }

    // The classroom as the setup command makes it, with two computers.
    struct Classroom
    {
        // The order is fixed: createServerDatabase makes the tables, the group and the teacher's
        // login, and only then can the teacher enrol computers. The enrolment goes through the
        // teacher's address and not the owner's, so it also shows that the teacher's rights are
        // enough for it.
        Classroom()
        {
            Setup::createServerDatabase(server.url(), TestServer::cluster().password, course(), {}, loginsOf(server));
            for (const QString &host : {QStringLiteral("pc1"), QStringLiteral("pc2")}) {
                // Id128 gives 32 hexadecimal digits without braces or dashes. The password is kept
                // next to the login name that enrolComputer returns, because the tests later log
                // in with the pair.
                const QString password = QUuid::createUuid().toString(QUuid::Id128);
                computers << std::tuple{Setup::enrolComputer(teacherUrl(server), TeacherPassword, host, password, true)
                                            .login,
                                        password};
            }
        }
        // The false leaves the database without tables. The setup command refuses a database that
        // already has them, so tests of its making start from here; tests that need a finished
        // server leave the argument out.
        TestDatabase server{TestDatabase::Engine::PostgreSQL, false};
        QList<std::tuple<QString, QString>> computers; // login, password
    };

    std::unique_ptr<Classroom> m_classroom; // shared by the tables of rights and of scores

    // Made at the first call, so a run of a few chosen tests need not wait for it. If making it
    // throws, the pointer stays empty and the next caller tries again. The rows of the course are
    // there only until serverScoresAsTheProgram() clears Test, and later tests must put in the
    // questions they need.
    Classroom &classroom()
    {
        if (!m_classroom)
            m_classroom = std::make_unique<Classroom>();
        return *m_classroom;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so no test below has to ask again whether
        // there is a server.
        if (!TestServer::configured())
            QSKIP("no PostgreSQL test cluster in this run (PRAKTIKA_TEST_PG)");
    }

    // Gives the shared database back once the last test is done. Resetting an empty pointer does
    // nothing, which is the case when no test asked for the classroom.
    void cleanupTestCase() { m_classroom.reset(); }

    // The first run fills the database, the second meets its tables and must leave them alone. The
    // count of words is taken between the two and compared at the end, so a second run that
    // cleared or doubled the course would show.
    void sampleThenRefused()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        QString out;
        QCOMPARE(run(server, {QStringLiteral("--server"), server.url(), QStringLiteral("--sample"),
                              QStringLiteral("--course"), course()},
                     &out),
                 0);
        QCOMPARE(Schema::existingOnServer(server.db()).size(), 7);
        const int words = server.scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt();
        QVERIFY(words > 0);
        QVERIFY(server.scalar(QStringLiteral("SELECT count(*) FROM zapLeksika")).toInt() > 0);
        // The questions' ids must start from 1, whatever way the course was copied in.
        QVERIFY(server.scalar(QStringLiteral("SELECT min(id) FROM Test")).toInt() == 1);
        QCOMPARE(Schema::serverVersion(server.db()), Schema::ServerSchemaVersion);
        // The command prints what to run on the computers. The expected address is put together
        // here from the database alone: section() drops the query of the test's address, and
        // ?teacher= names the login to enrol with. The owner's name and password have no place in
        // it.
        QVERIFY2(out.contains(QStringLiteral("--use-server '%1'")
                                  .arg(TestServer::url(ServerAddress::parse(server.url()).database)
                                           .section(u'?', 0, 0)
                                       + QStringLiteral("?teacher=") + server.teacherLogin())),
                 qPrintable(out));
        QVERIFY(!out.contains(TeacherPassword));

        // A database with tables is refused with code 1 also when an empty one is asked for, so
        // --new-database is no way to overwrite a course.
        QCOMPARE(run(server, {QStringLiteral("--server"), server.url(), QStringLiteral("--new-database")}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("уже есть таблицы")), qPrintable(out));
        QVERIFY(!out.contains(TestServer::cluster().password));
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), words);
    }

    void newDatabaseIsEmpty()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        QString out;
        // Without --sample and --course the schema is made alone, and the tables of the course,
        // the tests and the register are all to be without rows.
        QCOMPARE(run(server, {QStringLiteral("--server"), server.url(), QStringLiteral("--new-database")}, &out), 0);
        for (const char *table : {"Teoria", "Glava", "Leksika", "Test", "Testing", "Result"})
            QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt(), 0);
    }

    void aFailureLeavesNothing()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        QTemporaryDir bad;
        // The header line is a proper one and the row below it opens a quotation mark that is not
        // closed, so reading the words fails. The file is closed before the call, as its bytes
        // could otherwise still be in the buffer.
        QFile f(QDir(bad.path()).filePath(QStringLiteral("Leksika.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kaz,rus,tema\n\"unclosed\n");
        f.close();
        // Roles are the cluster's: only this test's own names are counted.
        const QString mine = QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname IN (?, ?)");
        const QVariantList names{server.computersGroup(), server.teacherLogin()};
        // Counted before and after instead of being compared with zero: a role belongs to the
        // cluster and may be left from an earlier test that used the same names.
        const int roles = server.scalar(mine, names).toInt();
        QVERIFY_THROWS_EXCEPTION(EngineError, Setup::createServerDatabase(server.url(), TestServer::cluster().password,
                                                                          bad.path(), {}, loginsOf(server)));
        // Both the tables and the roles have to be gone. PostgreSQL undoes CREATE TABLE and CREATE
        // ROLE with the transaction they ran in, so work done outside that one transaction would
        // be found here.
        QCOMPARE(Schema::existingOnServer(server.db()), QStringList());
        QCOMPARE(server.scalar(mine, names).toInt(), roles);
    }

    // What a student could try with a computer's login and password (every
    // user of the computer can read them), and what the teacher may do.
    void rolesHaveTheirRights_data()
    {
        // The two flags say whether the statement must run for a computer's login and for the
        // teacher's. Each row is thus tried twice, and a right given to the wrong one of them
        // fails as surely as a right that is lacking.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("computer");
        QTest::addColumn<bool>("teacher");
        // The statements are read as UTF-8 because one of them holds a Cyrillic name.
        const auto row = [](const char *name, const char *sql, bool computer, bool teacher) {
            QTest::newRow(name) << QString::fromUtf8(sql) << computer << teacher;
        };
        row("reads the course", "SELECT count(*) FROM Leksika, Teoria, Glava, zapLeksika", true, true);
        // This row and the two after it go together: the right is given by column. A computer may
        // read the questions and their options, but as soon as ot is named, or taken in by the
        // star, the whole statement is refused.
        row("reads the questions", "SELECT nom, vop, ot1, ot2, ot3, ot4, ot5 FROM Test", true, true);
        row("reads the right answers", "SELECT nom, vop, ot FROM Test", false, true);
        row("reads every column of the questions", "SELECT * FROM Test", false, true);
        row("reads the register", "SELECT fio, data, kol, ocenka FROM Result", false, true);
        row("reads the hand-ins' keys", "SELECT * FROM resultkey", false, true);
        row("adds a result under another's name",
            "INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Петрова Айгерим', current_date, 20, 'A')", false,
            true);
        row("changes a result", "UPDATE Result SET ocenka = 'A' WHERE id = (SELECT min(id) FROM Result)", false, true);
        row("deletes a result", "DELETE FROM Result WHERE id = (SELECT min(id) FROM Result)", false, true);
        // Drawing is the computers' alone, and it is their one way to get test rows: the rows
        // below refuse them a plain INSERT, a DELETE and a change of nom1. What remains to them is
        // an UPDATE of otv.
        row("draws a test", "SELECT praktika_draw('pc1/u', true)", true, false);
        row("answers in its test rows", "UPDATE Testing SET otv = 'B'", true, true);
        row("chooses the questions of its test", "UPDATE Testing SET nom1 = 1", false, true);
        row("writes test rows of its own", "INSERT INTO Testing (nom, nom1, seat) VALUES ('1', 1, 'h/u')", false, true);
        row("clears its test rows", "DELETE FROM Testing", false, true);
        row("reads the tests drawn", "SELECT * FROM testdraw", false, false);
        row("writes a test row for another computer",
            "INSERT INTO Testing (nom, nom1, seat, owner) VALUES ('1', 1, 'h/u', 'someone_else')", false, true);
        for (const char *table : {"Leksika", "Test", "Teoria", "Glava"}) {
            const QString t = QString::fromLatin1(table);
            QTest::newRow(qPrintable(t + QStringLiteral(" added")))
                << QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t) << false << true;
            // Setting id to itself changes no value, yet it needs the right to update. In the same
            // way the DELETE below matches no row with id -1 and is still refused to a login
            // without the right, because PostgreSQL checks rights before it looks for rows.
            QTest::newRow(qPrintable(t + QStringLiteral(" changed")))
                << QStringLiteral("UPDATE %1 SET id = id").arg(t) << false << true;
            QTest::newRow(qPrintable(t + QStringLiteral(" deleted")))
                << QStringLiteral("DELETE FROM %1 WHERE id = -1").arg(t) << false << true;
        }
        row("makes a table", "CREATE TABLE extra (x integer)", false, false);
        row("makes a temporary table", "CREATE TEMP TABLE extra (x integer)", false, false);
        row("makes a temporary function", "CREATE FUNCTION pg_temp.f() RETURNS integer LANGUAGE sql AS 'SELECT 1'",
            false, false);
        row("drops the register", "DROP TABLE Result", false, false);
        // The computer is refused for lack of rights. The teacher may call the function, but the
        // names given are unfit, so the test treats that error as the sign that the call got
        // through.
        row("enrols a computer", "SELECT praktika_enrol_computer('x', 'y', true)", false, true);
    }

    void rolesHaveTheirRights()
    {
        QFETCH(QString, statement);
        QFETCH(bool, computer);
        QFETCH(bool, teacher);
        Classroom &room = classroom();
        const auto &[computerLogin, computerPassword] = room.computers.first();
        // The same statement goes first through the computer's login and then through the
        // teacher's, each on a new connection that closes at the end of its round.
        for (const auto &[user, password, allowed] :
             {std::tuple{computerLogin, computerPassword, computer},
              std::tuple{room.server.teacherLogin(), TeacherPassword, teacher}}) {
            const Login login(room.server, user, password);
            QSqlDatabase db = login.db();
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            // Each statement in a transaction of its own, given back: the rows stay for the next.
            QVERIFY(db.transaction());
            const std::optional<QSqlError> error = tryExec(db, statement);
            // Needed after a failure too: PostgreSQL accepts nothing more in a transaction that
            // has met an error until it is rolled back.
            db.rollback();
            if (statement.contains(u"praktika_enrol_computer") && allowed) {
                // Allowed to run, and refuses a name that is no computer's.
                QVERIFY(error && error->nativeErrorCode() == u"22023");
                continue;
            }
            // !error is true when the statement ran, so the check fails both for a right that is
            // missing and for one too many.
            QVERIFY2(!error == allowed, qPrintable(user + QStringLiteral(": ") + (error ? error->text() : QString())));
            if (error)
                QVERIFY2(error->nativeErrorCode() == u"42501", qPrintable(error->text()));
        }
    }

    // Row-level security: a computer sees and changes only its own test rows.
    void computersKeepTheirOwnTests()
    {
        Classroom &room = classroom();
        const auto &[first, firstPassword] = room.computers[0];
        const auto &[second, secondPassword] = room.computers[1];
        const Login a(room.server, first, firstPassword);
        const Login b(room.server, second, secondPassword);
        // The second computer draws first, so that there are rows for the first one not to see.
        // The draw is committed, unlike those of rolesHaveTheirRights(), which are rolled back;
        // hence the first computer can still expect a count of zero below.
        QVERIFY(!tryExec(b.db(), QStringLiteral("SELECT praktika_draw('pc2/u', true)")));
        QSqlQuery q(a.db());
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM Testing")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        // The two refusals look different. Rows hidden by row-level security are simply not found,
        // so the UPDATE succeeds and changes none; the DELETE is an error, because a computer has
        // no right to delete at all.
        QVERIFY(q.exec(QStringLiteral("UPDATE Testing SET otv = 'A' WHERE seat = 'pc2/u'")));
        QCOMPARE(q.numRowsAffected(), 0);
        QVERIFY(tryExec(a.db(), QStringLiteral("DELETE FROM Testing WHERE seat = 'pc2/u'")));
        // Nor can it give its own rows away.
        QVERIFY(!tryExec(a.db(), QStringLiteral("SELECT praktika_draw('pc1/u', true)")));
        // The first computer now has rows of its own, so the statement has something to change,
        // and the owner column must be closed to it even there. Otherwise a computer could put its
        // rows into another's test.
        const std::optional<QSqlError> given = tryExec(a.db(), QStringLiteral("UPDATE Testing SET owner = ?"), {second});
        QVERIFY(given && given->nativeErrorCode() == u"42501");
        // The second computer's rows are counted over the owner's connection, which sees them all.
        // They are still a full test without one answer, so the UPDATE above did not reach them.
        QCOMPARE(room.server.scalar(QStringLiteral("SELECT count(*) FROM Testing WHERE owner = ? AND otv IS NULL"),
                                    {second})
                     .toInt(),
                 TestLength);
        // There is no WHERE on purpose: the policy alone must limit the change to the first
        // computer's rows, and the count after it finds exactly one test's length of them.
        QVERIFY(!tryExec(a.db(), QStringLiteral("UPDATE Testing SET otv = 'C'")));
        QCOMPARE(room.server.scalar(QStringLiteral("SELECT count(*) FROM Testing WHERE owner = ? AND otv = 'C'"), {first})
                     .toInt(),
                 TestLength);
    }

    // No computer can stop the class: not by ending the others' sessions,
    // nor by holding a statement or a lock; it gets few connections, and
    // only to its own course's database.
    void computersCannotStopTheClass()
    {
        Classroom &room = classroom();
        const auto &[first, firstPassword] = room.computers[0];
        const auto &[second, secondPassword] = room.computers[1];
        const Login a(room.server, first, firstPassword);
        const Login b(room.server, second, secondPassword);
        QSqlQuery q(a.db());
        QVERIFY(q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next());
        // The process number of the first computer's session, which the second one then tries to
        // end. PostgreSQL lets a role end sessions of its own role, so this protection depends on
        // the computers having different logins.
        const int victim = q.value(0).toInt();
        const std::optional<QSqlError> kill = tryExec(b.db(), QStringLiteral("SELECT pg_terminate_backend(?)"), {victim});
        QVERIFY(kill && kill->nativeErrorCode() == u"42501");
        // The session still answers, so the refused call did not end it after all.
        QVERIFY(q.exec(QStringLiteral("SELECT 1")));

        for (const auto &[setting, value] : {std::pair{"statement_timeout", "5s"}, std::pair{"lock_timeout", "3s"},
                                             std::pair{"idle_in_transaction_session_timeout", "10s"}}) {
            // Read over the computer's own connection, so what is checked is the value in force
            // for a session of this login, not merely what was set somewhere.
            QVERIFY(q.exec(QStringLiteral("SHOW %1").arg(QLatin1String(setting))) && q.next());
            QCOMPARE(q.value(0).toString(), QString::fromLatin1(value));
        }

        // A computer may not lock a table against the others; a lock held
        // elsewhere ends in an error after the lock timeout, not a wait.
        QVERIFY(b.db().transaction());
        for (const char *table : {"Testing", "Test", "Leksika"}) {
            // A refused LOCK TABLE spoils the transaction it ran in. Going back to the savepoint
            // makes the transaction usable again, so the next table is refused for its own sake
            // and not because of the first error.
            QVERIFY(!tryExec(b.db(), QStringLiteral("SAVEPOINT s")));
            const std::optional<QSqlError> locked =
                tryExec(b.db(), QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(QLatin1String(table)));
            QVERIFY2(locked && locked->nativeErrorCode() == u"42501", locked ? qPrintable(locked->text()) : table);
            QVERIFY(!tryExec(b.db(), QStringLiteral("ROLLBACK TO SAVEPOINT s")));
        }
        b.db().rollback();
        QSqlDatabase owner = room.server.db();
        QVERIFY(owner.transaction());
        // ACCESS EXCLUSIVE conflicts even with a plain SELECT, so the computer's count has to
        // wait. Its lock timeout of 3 seconds comes before the statement timeout of 5, and
        // therefore the error is 55P03, lock not available, and not a cancelled statement.
        QVERIFY(!tryExec(owner, QStringLiteral("LOCK TABLE Testing IN ACCESS EXCLUSIVE MODE")));
        const std::optional<QSqlError> blocked = tryExec(a.db(), QStringLiteral("SELECT count(*) FROM Testing"));
        // Given back before the result is checked, because a failing QVERIFY leaves the function
        // at once and would leave the shared classroom locked for the tests after it.
        owner.rollback();
        QVERIFY(blocked && blocked->nativeErrorCode() == u"55P03");

        // Another course's database of the same server is closed to it.
        TestDatabase other(TestDatabase::Engine::PostgreSQL, false);
        Setup::ServerLogins otherLogins = loginsOf(other);
        Setup::createServerDatabase(other.url(), TestServer::cluster().password, {}, {}, otherLogins);
        // The login and password are good ones, and roles are known to the whole cluster, so only
        // the missing right to connect to this database can keep it out. The message is checked to
        // tell that from a wrong password.
        const Login elsewhere(ServerAddress::parse(other.url()).database, first, firstPassword);
        QVERIFY(!elsewhere.db().isOpen());
        QVERIFY2(elsewhere.db().lastError().text().contains(QStringLiteral("permission denied")),
                 qPrintable(elsewhere.db().lastError().text()));

        // Held by pointer because a copy of a Login would carry the same connection name, and the
        // destructor of the first copy would remove the connection from under the other.
        QList<std::shared_ptr<Login>> many;
        for (int i = 0; i < 8; ++i)
            many << std::make_shared<Login>(room.server, second, secondPassword);
        QVERIFY(!many.last()->db().isOpen()); // b holds one already: 8 in all
        QVERIFY(many.first()->db().isOpen());
    }

    // The server's scoring against the program's own over sets of answers.
    void serverScoresAsTheProgram_data()
    {
        QTest::addColumn<QVariantList>("bank");   // the right letters of questions 1, 2, ... in row order
        QTest::addColumn<QVariantList>("nom1");   // the test's question numbers
        QTest::addColumn<QVariantList>("answers"); // the letters chosen, null when none

        const QVariant none;
        // Makes n answers or keys with the same letter, so a case can be put together from runs of
        // them.
        const auto letters = [](int n, const char *l) {
            QVariantList out;
            for (int i = 0; i < n; ++i)
                out << QString::fromLatin1(l);
            return out;
        };
        QVariantList twenty;
        for (int i = 1; i <= 20; ++i)
            twenty << i;
        // Every count of right answers, so each band of the grade table is met.
        for (int right = 0; right <= 20; ++right) {
            // With right = 3 the answers are three A and seventeen B against twenty keys A, so
            // three count. The loop runs from 0 to 20 and includes both ends.
            QVariantList answers = letters(right, "A") + letters(20 - right, "B");
            QTest::newRow(qPrintable(QStringLiteral("%1 right").arg(right))) << letters(20, "A") << twenty << answers;
        }
        QVariantList unanswered;
        for (int i = 0; i < 20; ++i)
            unanswered << none;
        QTest::newRow("nothing answered") << letters(20, "C") << twenty << unanswered;
        // Twenty positions name question 1 while the bank has none. Here and in the next case the
        // server has nothing to compare with, and must still agree with the program instead of
        // failing.
        QTest::newRow("an empty bank") << QVariantList{} << QVariantList(20, 1) << letters(20, "A");
        QTest::newRow("an empty bank, nothing answered") << QVariantList{} << QVariantList(20, 1) << unanswered;
        QVariantList noKeys;
        for (int i = 0; i < 20; ++i)
            noKeys << none;
        // The keys are all null; ten positions have a letter and ten have none. A null answer thus
        // meets a null key in the second half, where a comparison in SQL and one in C++ can easily
        // part ways.
        QTest::newRow("questions without keys") << noKeys << twenty << (letters(10, "A") + unanswered.mid(10));
        // The keys are a small letter, an A with a blank after it, a plain A and an empty string,
        // each met by the answer A. Trimming or ignoring case on just one side would give
        // different counts.
        QTest::newRow("letter case and blanks count")
            << QVariantList{QStringLiteral("a"), QStringLiteral("A "), QStringLiteral("A"), QString()}
            << QVariantList{1, 2, 3, 4} << letters(4, "A");
        // QString() here is an empty answer and not a missing one: Qt 6 does not call a variant
        // holding it null, so arrayOf() sends it as "" and not as NULL.
        QTest::newRow("an empty answer") << letters(2, "A") << QVariantList{1, 2}
                                         << QVariantList{QString(), QStringLiteral("A")};
        // Number 99 lies outside the bank of three, so the middle position has no question to be
        // right about, while its neighbours are scored as usual.
        QTest::newRow("a number no question carries") << letters(3, "A") << QVariantList{1, 99, 3} << letters(3, "A");
        // Both positions name question 1, with the key D; the answers are D and A. Each position
        // is scored by itself, and the kept answers must show two rows with the same number.
        QTest::newRow("one question drawn twice") << QVariantList{QStringLiteral("D")} << QVariantList{1, 1}
                                                  << QVariantList{QStringLiteral("D"), QStringLiteral("A")};
    }

    void serverScoresAsTheProgram()
    {
        QFETCH(QVariantList, bank);
        QFETCH(QVariantList, nom1);
        QFETCH(QVariantList, answers);
        Classroom &room = classroom();
        // The shared bank is replaced for each case and the change is committed. Questions get the
        // numbers 1, 2 and so on in the order of insertion, so number n is found at bank[n - 1] in
        // the checks below.
        room.server.exec(QStringLiteral("DELETE FROM Test"));
        for (qsizetype i = 0; i < bank.size(); ++i)
            room.server.exec(QStringLiteral("INSERT INTO Test (nom, vop, ot) VALUES (?, 'Сұрақ', ?)"),
                             {int(i + 1), bank[i].isNull() ? QVariant(QMetaType(QMetaType::QString)) : bank[i]});

        // The program's own scoring: the first question in row order with the number.
        int expected = 0;
        for (qsizetype i = 0; i < nom1.size(); ++i) {
            // Number 99 in a bank of three gives index 98, which is out of range, and the key is
            // then a null variant. An empty bank takes the same way for number 1.
            const qsizetype q = nom1[i].toInt() - 1;
            const QVariant right = q >= 0 && q < bank.size() ? bank[q] : QVariant();
            if (Scoring::isCorrect(answers[i], right))
                ++expected;
        }
        // The grade comes from the program's own table, so no grade letter is written down here,
        // and a change of the table made on just one side is what fails the test.
        const Scoring::Grade grade = Scoring::grade(Scoring::percentage(expected));

        const auto &[login, password] = room.computers.first();
        const Login computer(room.server, login, password);
        // As if the server had drawn these questions for the seat.
        room.server.exec(QStringLiteral("INSERT INTO testdraw (owner, seat, nom1) VALUES (?, 'pc1/u', ?::integer[])"),
                         {login, arrayOf(nom1)});
        // The key is chosen by the caller and names this one hand-in. It is new for each case, so
        // the results of earlier cases in the same register are not found by it.
        const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const int registerBefore = room.server.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt();
        // The same hand-in is sent twice with the same key, as by a program that did not get the
        // first reply. Both calls must return the same score and grade, and the register may grow
        // by one row only.
        for (int call = 0; call < 2; ++call) {
            QSqlQuery q(computer.db());
            q.prepare(QStringLiteral("SELECT correct, kol, ocenka FROM praktika_hand_in(?::uuid, ?, ?, ?::date, "
                                     "?::integer[], ?::text[])"));
            q.addBindValue(key);
            q.addBindValue(QStringLiteral("pc1/u"));
            q.addBindValue(QStringLiteral("Асанов Асан"));
            q.addBindValue(QDate::currentDate().toString(Qt::ISODate));
            q.addBindValue(arrayOf(nom1));
            q.addBindValue(arrayOf(answers));
            QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
            QCOMPARE(q.value(0).toInt(), expected);
            // kol is the length of a full test also for the cases that hand in one, two, three or
            // four answers; the positions not handed in do not shorten it.
            QCOMPARE(q.value(1).toInt(), TestLength);
            QCOMPARE(q.value(2).toString(), grade.shortText);
        }
        // Each position's answer is kept with the result: the question as it
        // stood, the letters, and whether it counted.
        QSqlQuery kept(room.server.db());
        // The answers are found through the key, which leads to the result's id, and are read by
        // position so that row i belongs to nom1[i] and answers[i].
        kept.prepare(QStringLiteral("SELECT a.pos, a.nom, a.vop_hash, a.otv, a.ot, a.correct FROM resultanswer a "
                                       "JOIN resultkey k ON k.result_id = a.result_id WHERE k.key = ?::uuid ORDER BY "
                                       "a.pos"));
        kept.addBindValue(key);
        QVERIFY(kept.exec());
        int position = 0, counted = 0;
        while (kept.next()) {
            const qsizetype i = position++;
            QCOMPARE(kept.value(0).toInt(), i + 1);
            QCOMPARE(kept.value(1).toInt(), nom1[i].toInt());
            const qsizetype q = nom1[i].toInt() - 1;
            const bool exists = q >= 0 && q < bank.size();
            // The questions were inserted without their options, so the hash is taken over the
            // text and five null values. For a number that no question has, the column is compared
            // with an empty string, which is also what a null column reads as.
            QCOMPARE(kept.value(2).toString(),
                     exists ? Scoring::questionHash(QStringLiteral("Сұрақ"), QVariantList(5)) : QString());
            // Tells a missing answer from an empty one: only a null sent to the server may come
            // back as null. The key in the next check is compared as text, where null and empty
            // are the same.
            QCOMPARE(kept.value(3).isNull(), answers[i].isNull());
            QCOMPARE(kept.value(4).toString(), exists ? bank[q].toString() : QString());
            counted += kept.value(5).toBool() ? 1 : 0;
        }
        // The loop above says nothing if rows are lacking, so their number is checked as well, and
        // the rows marked correct must add up to the score that was returned.
        QCOMPARE(position, int(nom1.size()));
        QCOMPARE(counted, expected);
        // The second call with the key wrote nothing.
        QCOMPARE(room.server.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt(), registerBefore + 1);
        QCOMPARE(room.server.scalar(QStringLiteral("SELECT r.ocenka FROM Result r JOIN resultkey k ON k.result_id = "
                                                   "r.id WHERE k.key = ?::uuid"),
                                    {key})
                     .toString(),
                 grade.shortText);
    }

    // The server draws as the program's generator does: the same first tests
    // of a run, continued by the next draw, started again by a new run.
    void serverDrawsAsTheProgram()
    {
        Classroom &room = classroom();
        room.server.exec(QStringLiteral("DELETE FROM Test"));
        // A hundred questions numbered 1 to 100, so a random value below 100 plus one is directly
        // a question's number. The earlier tests leave other questions in the table, hence the
        // DELETE before it.
        for (int i = 1; i <= 100; ++i)
            room.server.exec(QStringLiteral("INSERT INTO Test (nom, vop, ot) VALUES (?, 'Сұрақ', 'A')"), {i});
        const auto &[login, password] = room.computers.first();
        const Login computer(room.server, login, password);
        // Draws for a seat of its own, pc1/d, and returns the numbers of the questions in the
        // order of the rows. A QCOMPARE cannot leave a function that returns a value, so trouble
        // is printed and gives an empty list, which then fails the comparison outside.
        const auto draw = [&](bool newRun) {
            QSqlQuery q(computer.db());
            q.prepare(QStringLiteral("SELECT praktika_draw('pc1/d', ?)"));
            q.addBindValue(newRun);
            if (!q.exec()) {
                qWarning("%s", qPrintable(q.lastError().text()));
                return QList<int>{};
            }
            QList<int> drawn;
            q.exec(QStringLiteral("SELECT nom, nom1 FROM Testing WHERE seat = 'pc1/d' ORDER BY id"));
            while (q.next()) {
                // The rows must be numbered 1, 2, 3 and so on without a gap. This also shows that
                // a draw replaces the seat's earlier test: old rows left in place would bring the
                // number 1 again where 21 is due.
                if (q.value(0).toInt() != drawn.size() + 1) {
                    qWarning("row %s at %lld", qPrintable(q.value(0).toString()), qlonglong(drawn.size()));
                    return QList<int>{};
                }
                drawn << q.value(1).toInt();
            }
            return drawn;
        };
        // The generator's state lives outside the lambda, which holds it by reference. A second
        // call of expected() therefore goes on where the first stopped, as draw(false) must do on
        // the server.
        std::uint32_t state = 0;
        const auto expected = [&state] {
            QList<int> drawn;
            // randomBelow gives 0 to 99 here and the one added turns that into a number from 1 to
            // 100: a value of 0 is question 1, the first one in the list below.
            for (int k = 0; k < TestLength; ++k)
                drawn << int(Scoring::randomBelow(state, 100)) + 1;
            return drawn;
        };
        const QList<int> first = draw(true);
        // The numbers are written out as well as computed. If the generator were changed in the
        // program and on the server alike, the two would still agree with each other, and only
        // this line would fail.
        QCOMPARE(first, (QList<int>{1, 4, 87, 21, 28, 68, 32, 17, 38, 43, 9, 48, 8, 85, 6, 30, 92, 37, 78, 33}));
        QCOMPARE(first, expected());
        // The order of these calls matters: each call of expected() moves the state on by one
        // test, so it may stand once for each draw it is compared with. The new run in the last
        // line must begin again from the first test.
        QCOMPARE(draw(false), expected());
        QCOMPARE(draw(true), first);
    }

    void handInsRefused_data()
    {
        QTest::addColumn<QString>("fio");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("nom1");
        QTest::addColumn<QString>("answers");
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QTest::newRow("no answers") << QStringLiteral("Асан") << today << QStringLiteral("{}") << QStringLiteral("{}");
        // Twenty-one numbers with as many letters: the lengths agree, so it is the count alone,
        // one above a test of twenty, that is at fault.
        QTest::newRow("more answers than questions in a test")
            << QStringLiteral("Асан") << today
            << u'{' + QStringList(21, QStringLiteral("1")).join(u',') + u'}'
            << u'{' + QStringList(21, QStringLiteral("A")).join(u',') + u'}';
        QTest::newRow("fewer letters than questions")
            << QStringLiteral("Асан") << today << QStringLiteral("{1,2}") << QStringLiteral("{A}");
        // Fifty-one letters, one above the limit of fifty.
        QTest::newRow("a name over 50 letters") << QString(51, u'Ә') << today << QStringLiteral("{1}")
                                                << QStringLiteral("{A}");
        // Five days ahead leaves no doubt: a difference of time zone between the program and the
        // server moves the date by a day at most.
        QTest::newRow("a date to come") << QStringLiteral("Асан") << QDate::currentDate().addDays(5).toString(Qt::ISODate)
                                        << QStringLiteral("{1}") << QStringLiteral("{A}");
        // The numbers, letters, name and date are in order, but no test before this one has put 3,
        // 3, 3 into testdraw for the seat. A new scoring case with these three numbers would spoil
        // this one, because the classroom is shared.
        QTest::newRow("questions the server never drew for the seat")
            << QStringLiteral("Асан") << today << QStringLiteral("{3,3,3}") << QStringLiteral("{A,A,A}");
    }

    void handInsRefused()
    {
        QFETCH(QString, fio);
        QFETCH(QString, date);
        QFETCH(QString, nom1);
        QFETCH(QString, answers);
        Classroom &room = classroom();
        const auto &[login, password] = room.computers.first();
        const Login computer(room.server, login, password);
        const int before = room.server.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt();
        // Everything is bound as text and cast by the statement, so the arrays come straight from
        // the table of cases. The key is a new one each time, so a refusal cannot be mistaken for
        // the repeat of an earlier hand-in.
        const std::optional<QSqlError> error =
            tryExec(computer.db(),
                    QStringLiteral("SELECT * FROM praktika_hand_in(?::uuid, 'pc1/u', ?, ?::date, ?::integer[], "
                                   "?::text[])"),
                    {QUuid::createUuid().toString(QUuid::WithoutBraces), fio, date, nom1, answers});
        QVERIFY(error);
        QCOMPARE(error->nativeErrorCode(), QStringLiteral("22023"));
        // databaseText() is the message the function itself raised. It is checked besides the code
        // because 22023 can also come from PostgreSQL's own functions.
        QVERIFY2(error->databaseText().contains(QStringLiteral("не принята")), qPrintable(error->databaseText()));
        QCOMPARE(room.server.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt(), before);
    }

    void loginsRefused_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("passwords");
        QTest::addColumn<QString>("message");
        QTest::newRow("a name that is SQL") << QStringList{QStringLiteral("--teacher-login"),
                                                           QStringLiteral("t; DROP TABLE Result")}
                                            << QByteArray("t\n") << QStringLiteral("не подходит");
        // The quotation mark would end a string literal if the name were pasted into a statement,
        // where the case above relies on the semicolon. The names cannot be bound as values in
        // statements about roles, so they have to be refused by their letters.
        QTest::newRow("a group name that is SQL")
            << QStringList{QStringLiteral("--computers"), QStringLiteral("c'); DROP TABLE Result")} << QByteArray("t\n")
            << QStringLiteral("не подходит");
        // The letters are all allowed ones, so only the length, 21, can be the reason. The
        // computers' logins are built from the group's name and the host's, which is why the
        // group's own name has to be short.
        QTest::newRow("a group name too long for the computers' names")
            << QStringList{QStringLiteral("--computers"), QString(21, u'c')} << QByteArray("t\n")
            << QStringLiteral("длиннее");
        QTest::newRow("the same name twice")
            << QStringList{QStringLiteral("--teacher-login"), QStringLiteral("same_login"), QStringLiteral("--computers"),
                           QStringLiteral("same_login")}
            << QByteArray("t\n") << QStringLiteral("разные имена");
        QTest::newRow("the server's administrator as the teacher")
            << QStringList{QStringLiteral("--teacher-login"), TestServer::cluster().user} << QByteArray("t\n")
            << QStringLiteral("не может быть");
        // A newline alone is a password of no letters, and no bytes at all is no password. The two
        // have messages of their own.
        QTest::newRow("an empty password") << QStringList{} << QByteArray("\n") << QStringLiteral("пароль пустой");
        QTest::newRow("no password given") << QStringList{} << QByteArray() << QStringLiteral("не получен");
    }

    // Refused before anything is made: no tables, no roles.
    void loginsRefused()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, passwords);
        QFETCH(QString, message);
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        // same_login is counted too, since one case uses it in place of the test's own names and
        // it would otherwise be left behind unnoticed.
        const QString mine = QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname IN (?, ?, ?)");
        const QVariantList names{server.computersGroup(), server.teacherLogin(), QStringLiteral("same_login")};
        const int roles = server.scalar(mine, names).toInt();
        QString out;
        // The command line is otherwise complete and would fill a database, so a check that came
        // too late would leave tables or roles for the last two lines to find.
        QVERIFY(run(server,
                    options + QStringList{QStringLiteral("--server"), server.url(), QStringLiteral("--sample"),
                                          QStringLiteral("--course"), course()},
                    &out, passwords)
                != 0);
        QVERIFY2(out.contains(message), qPrintable(out));
        QCOMPARE(Schema::existingOnServer(server.db()), QStringList());
        QCOMPARE(server.scalar(mine, names).toInt(), roles);
    }

    // The owner must be able to make the classroom's roles; it is told so.
    void ownerWithoutCreateRole()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        const QString database = ServerAddress::parse(server.url()).database;
        const QString owner = database + QStringLiteral("_o");
        QSqlQuery admin(server.db());
        // A run that broke off can have left the role behind, and CREATE ROLE would then fail.
        QVERIFY(admin.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(owner)));
        QVERIFY(admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'owner-1'").arg(owner)));
        // The role gets the database and, in the next line, the schema public, so it can make
        // every table. The right to make roles is then the one thing it lacks, and the error must
        // name that.
        QVERIFY(admin.exec(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(database, owner)));
        QVERIFY(admin.exec(QStringLiteral("ALTER SCHEMA public OWNER TO %1").arg(owner)));
        try {
            Setup::createServerDatabase(TestServer::url(database, owner), QStringLiteral("owner-1"), course(), {},
                                        loginsOf(server));
            QFAIL("made without CREATEROLE");
        } catch (const EngineError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("CREATEROLE")), qPrintable(e.message()));
        }
        QCOMPARE(Schema::existingOnServer(server.db()), QStringList());
        // PostgreSQL does not drop a role that still owns something, so the schema and the
        // database are given back first. pg_database_owner is the owner that a new database's
        // public schema has by default.
        QVERIFY(admin.exec(QStringLiteral("ALTER SCHEMA public OWNER TO pg_database_owner")));
        QVERIFY(admin.exec(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(database, TestServer::cluster().user)));
        QVERIFY(admin.exec(QStringLiteral("DROP ROLE %1").arg(owner)));
    }

    // A second course on the same server keeps the teacher's login, with the
    // new password; a login with the server's own rights is never taken over.
    void existingLogins()
    {
        TestDatabase first(TestDatabase::Engine::PostgreSQL, false);
        TestDatabase second(TestDatabase::Engine::PostgreSQL, false);
        QString out;
        // Both databases are given the first one's role names, so this list is used instead of the
        // run() that takes a TestDatabase, which would give the second its own.
        const QStringList logins{QStringLiteral("--computers"), first.computersGroup(), QStringLiteral("--teacher-login"),
                                 first.teacherLogin(), QStringLiteral("--password-stdin"), QStringLiteral("--server")};
        QCOMPARE(run(logins + QStringList{first.url(), QStringLiteral("--sample"), QStringLiteral("--course"), course()},
                     &out, "b-1\n"),
                 0);
        QCOMPARE(run(logins + QStringList{second.url(), QStringLiteral("--new-database")}, &out, "b-2\n"), 0);
        {
            // The second run was given another password for the same login. A role has one
            // password for the whole cluster, so b-2 now holds for both courses. The block closes
            // the connection as soon as it has been looked at.
            const Login login(second, first.teacherLogin(), QStringLiteral("b-2"));
            QVERIFY2(login.db().isOpen(), qPrintable(login.db().lastError().text()));
        }

        TestDatabase third(TestDatabase::Engine::PostgreSQL, false);
        QSqlQuery make(third.db());
        QVERIFY(make.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(third.teacherLogin())));
        // A login of that name which may make roles stands for an administrator's. Taking it as
        // the teacher's would change its password, so the command must stop with code 1 and make
        // no tables.
        QVERIFY(make.exec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEROLE").arg(third.teacherLogin())));
        QCOMPARE(run(third, {QStringLiteral("--server"), third.url(), QStringLiteral("--new-database")}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("права администратора")), qPrintable(out));
        QCOMPARE(Schema::existingOnServer(third.db()), QStringList());
        QVERIFY(make.exec(QStringLiteral("DROP ROLE %1").arg(third.teacherLogin())));
    }

    // A computer gets a login of its own with the teacher's password; its
    // password is random, never shown, and stands in the settings with the
    // computer's name; a name another computer holds is refused.
    void useServer()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        QString out;
        QCOMPARE(run(server, {QStringLiteral("--server"), server.url(), QStringLiteral("--new-database")}, &out), 0);
        // The address in the form that the setup command prints for the computers: without a user,
        // and with the teacher's login in the query.
        const QString address = TestServer::url(ServerAddress::parse(server.url()).database).section(u'?', 0, 0)
                                + QStringLiteral("?teacher=") + server.teacherLogin();
        QTemporaryDir config;
        // Where the command keeps its settings below XDG_CONFIG_HOME, which run() sets to this
        // folder. The later calls with the same folder are the same computer to the command.
        const QString file = QDir(config.path()).filePath(QStringLiteral("praktika/praktika.ini"));

        // With a wrong password the command must fail before it writes: there is no settings file
        // afterwards, and the password that was tried is not repeated in the output.
        QCOMPARE(run({QStringLiteral("--use-server"), address, QStringLiteral("--password-stdin")}, &out, "не тот\n",
                     config.path()),
                 1);
        QVERIFY2(out.contains(QStringLiteral("не изменены")), qPrintable(out));
        QVERIFY(!out.contains(QStringLiteral("не тот")));
        QVERIFY(!QFile::exists(file));

        const QByteArray teacher = TeacherPassword.toUtf8() + '\n';
        QVERIFY2(run({QStringLiteral("--use-server"), address, QStringLiteral("--password-stdin")}, &out, teacher,
                     config.path())
                     == 0,
                 qPrintable(out));
        // The command runs on this machine, so the login it made can be worked out here from the
        // group and the machine's own host name.
        const QString login = Setup::computerLoginName(server.computersGroup(), QSysInfo::machineHostName());
        QString password;
        {
            const QSettings written(file, QSettings::IniFormat);
            QCOMPARE(ServerAddress::parse(written.value(QStringLiteral("Database")).toString()).user, login);
            QCOMPARE(written.value(QStringLiteral("DatabaseComputer")).toString(), QSysInfo::machineHostName());
            password = written.value(QStringLiteral("DatabasePassword")).toString();
        }
        // The password is read from the settings because it is printed nowhere, and the output is
        // searched to confirm that. The temporary Login after it opens a connection with it and
        // closes it again at the end of the statement.
        QVERIFY(password.size() >= 24);
        QVERIFY(!out.contains(password));
        QVERIFY(Login(server, login, password).db().isOpen());

        // Another computer of the same name, with settings of its own, is refused.
        QTemporaryDir otherConfig;
        // A second, empty settings folder with the same host name is what another machine of that
        // name looks like to the command. The refusal must also leave the first computer's
        // password as it was, which the login below shows.
        QCOMPARE(run({QStringLiteral("--use-server"), address, QStringLiteral("--password-stdin")}, &out, teacher,
                     otherConfig.path()),
                 1);
        QVERIFY2(out.contains(QStringLiteral("уже занято")), qPrintable(out));
        QVERIFY(Login(server, login, password).db().isOpen());

        // The computer itself, set up again, gets a new password.
        QCOMPARE(run({QStringLiteral("--use-server"), address, QStringLiteral("--password-stdin")}, &out, teacher,
                     config.path()),
                 0);
        // Setting up the same computer again replaces the password on the server and in the
        // settings together: the old one is refused, and the one now in the file opens the login.
        QVERIFY(!Login(server, login, password).db().isOpen());
        const QString renewed = QSettings(file, QSettings::IniFormat).value(QStringLiteral("DatabasePassword")).toString();
        QVERIFY(renewed != password);
        QVERIFY(Login(server, login, renewed).db().isOpen());
    }

    // Settings copied from another computer, and a server older than the
    // program, are refused at start with what to run.
    void programRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("a cloned computer") << QStringLiteral("cloned") << QStringLiteral("скопировали");
        QTest::newRow("an old server") << QStringLiteral("old") << QStringLiteral("--use-server");
        // Only the server is brought over: the computers keep their settings.
        QTest::newRow("a server without the hand-ins' summaries") << QStringLiteral("version 2")
                                                                  << QStringLiteral("заново не нужно");
        QTest::newRow("a login that is no computer's") << QStringLiteral("foreign")
                                                       << QStringLiteral("не является пользователем компьютера");
    }

    void programRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TestDatabase server(TestDatabase::Engine::PostgreSQL);
        QString url = server.programUrl();
        // Each kind spoils one thing in a server that is otherwise ready. Without the version
        // table it is taken for an old server, while a version of 2 asks only for the server's
        // upgrade. For the cloned computer the server is left alone, and just the name in the
        // settings differs.
        if (kind == u"old")
            QVERIFY(QSqlQuery(server.db()).exec(QStringLiteral("DROP TABLE praktika_schema")));
        if (kind == u"version 2")
            QVERIFY(QSqlQuery(server.db()).exec(QStringLiteral("UPDATE praktika_schema SET version = 2")));
        if (kind == u"foreign") {
            // The shared students' login of an older server, left without rights.
            const QString old = server.computersGroup() + QStringLiteral("_old");
            QSqlQuery q(server.db());
            // The result is not checked, since the role may be there from an earlier run. The
            // ALTER ROLE that follows sets the password in either case, and that one must succeed.
            q.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(old));
            QVERIFY(q.exec(QStringLiteral("ALTER ROLE %1 LOGIN PASSWORD '%2'").arg(old, TestDatabase::studentPassword())));
            // The login may connect and use the schema, but nothing more. The program therefore
            // gets as far as asking who the login is, and its own message is tested, not the
            // server's refusal to connect.
            QVERIFY(q.exec(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2")
                               .arg(ServerAddress::parse(server.url()).database, old)));
            QVERIFY(q.exec(QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(old)));
            url = TestServer::url(ServerAddress::parse(server.url()).database, old);
        }
        QTemporaryDir config;
        // Sends both settings files to the temporary folder, so the test neither reads nor changes
        // those of the machine. It has to come before setComputerDatabase, which writes to the
        // user's file.
        Settings::useFilesForTests(QDir(config.path()).filePath(QStringLiteral("system.ini")),
                                   QDir(config.path()).filePath(QStringLiteral("user.ini")));
        QVERIFY(Settings::setComputerDatabase(url, TestDatabase::studentPassword(),
                                              kind == u"cloned" ? QStringLiteral("another-pc") : QSysInfo::machineHostName(),
                                              Settings::Scope::User));
        try {
            // The module connects and makes its checks while it is constructed, so a refusal is an
            // exception from this line. The message must also name praktika-setup, the command to
            // run.
            TDataModule2 module;
            QFAIL("started");
        } catch (const EngineError &e) {
            QVERIFY2(e.message().contains(message) && e.message().contains(QStringLiteral("praktika-setup")),
                     qPrintable(e.message()));
        }
        // The choice of files holds for the whole process, and the temporary folder is gone once
        // this test ends, so the default ones are put back for the tests that follow.
        Settings::useDefaultFiles();
    }

    // A server made by the previous setup command: the shared students'
    // login loses its rights, the program's new rights and scoring come in.
    void upgradeOldServer()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        const QString student = server.computersGroup() + QStringLiteral("_old");
        {
            QSqlQuery q(server.db());
            // These statements make the tables but no version record, and serverVersion() reads
            // such a server as version 1, as is checked before the upgrade.
            for (const QString &sql : Schema::serverStatements())
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO Test (nom, vop, ot) VALUES (1, 'Сұрақ', 'A')")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Асан', '2026-12-01', 20, 'B')")));
            // Roles outlive a test's database, which a later test takes again.
            for (const auto &[role, password] :
                 {std::pair{student, QStringLiteral("ученики-1")}, std::pair{server.teacherLogin(), TestDatabase::teacherPassword()}}) {
                // The roles may exist already, so the statement becomes ALTER ROLE or CREATE ROLE
                // accordingly. Both end with a login that has the password wanted here.
                const bool exists = server.scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ?"), {role})
                                        .toInt()
                                    > 0;
                QVERIFY(q.exec(QStringLiteral("%1 ROLE %2 LOGIN PASSWORD '%3'")
                                   .arg(exists ? QStringLiteral("ALTER") : QStringLiteral("CREATE"), role, password)));
            }
            // The students' login once had all this: it could read the right answers and add
            // results by itself. The upgrade has to take it away, so it must first be there.
            for (const QString &sql :
                 {QStringLiteral("GRANT SELECT ON Teoria, Glava, Leksika, Test, Result, zapLeksika TO %1"),
                  QStringLiteral("GRANT INSERT ON Result TO %1"),
                  QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON Testing TO %1")})
                QVERIFY(q.exec(sql.arg(student)));
            QVERIFY(q.exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON Teoria, Glava, Leksika, Test, "
                                          "Testing, Result TO %1")
                               .arg(server.teacherLogin())));
        }
        QCOMPARE(Schema::serverVersion(server.db()), 1);
        QString out;
        const QStringList upgrade{QStringLiteral("--student-login"), student, QStringLiteral("--server"), server.url(),
                                  QStringLiteral("--upgrade")};
        // Run with nothing on standard input: the upgrade keeps the teacher's login as it is and
        // needs no password for it.
        QCOMPARE(run(server, upgrade, &out, {}), 0);
        QVERIFY2(out.contains(QStringLiteral("обновлена")), qPrintable(out));
        QCOMPARE(Schema::serverVersion(server.db()), Schema::ServerSchemaVersion);
        {
            // Not let in at all; and were it let in, it could do nothing.
            const Login old(server, student, QStringLiteral("ученики-1"));
            // There are two barriers and each is tried alone. The login cannot connect any more;
            // then the right to connect is given back by hand, and the rights on the tables must
            // be found gone too.
            QVERIFY(!old.db().isOpen());
            QVERIFY(QSqlQuery(server.db()).exec(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2")
                                                    .arg(ServerAddress::parse(server.url()).database, student)));
            const Login admitted(server, student, QStringLiteral("ученики-1"));
            QVERIFY(admitted.db().isOpen());
            QVERIFY(tryExec(admitted.db(), QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Х', "
                                                          "current_date, 20, 'A')")));
            QVERIFY(tryExec(admitted.db(), QStringLiteral("SELECT ot FROM Test")));
        }
        // Results keep their numbers; the next is the server's to give.
        const TestDatabase::Computer pc = server.enrolComputer(QStringLiteral("pc9"));
        const Login computer(server, pc.login, pc.password);
        QSqlQuery q(computer.db());
        QVERIFY(q.exec(QStringLiteral("SELECT praktika_draw('pc9/u', true)")));
        // The bank has one question, with the key A, so each drawn position is question 1 and
        // twenty times A is a full score. The numbers are taken from the computer's own rows in
        // the order drawn, because the server compares them with its draw.
        QVERIFY2(q.exec(QStringLiteral("SELECT correct, ocenka FROM praktika_hand_in(gen_random_uuid(), 'pc9/u', "
                                       "'Асан', current_date, (SELECT array_agg(nom1 ORDER BY id) FROM testing), "
                                       "array_fill('A'::text, ARRAY[20]))"))
                     && q.next(),
                 qPrintable(q.lastError().text()));
        QCOMPARE(q.value(0).toInt(), TestLength);
        // The old result and the new one. A new row whose number clashed with the old one's would
        // have failed in the hand-in.
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt(), 2);

        // A repeated upgrade finds nothing to do, says so and still ends with 0, so running it
        // twice does no harm.
        QCOMPARE(run(server, upgrade, &out, {}), 0);
        QVERIFY2(out.contains(QStringLiteral("уже обновлена")), qPrintable(out));
    }

    // A server as version 2 left it, its hand-ins' answers kept without a
    // summary: the upgrade adds the summaries of the answers it holds and
    // keeps them for those that come; the computers are not set up again.
    void upgradeServerOfVersion2()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL);
        // The server is made as the current one and then taken back: the tables, functions and
        // statistics of the later version are dropped and the number is set to 2. CASCADE also
        // drops what depends on the two functions, such as triggers that call them.
        for (const char *sql :
             {"DROP TABLE resultscore, resultrepeat", "DROP STATISTICS resultanswer_question",
              "DROP FUNCTION praktika_answers_changed() CASCADE", "DROP FUNCTION praktika_result_changed() CASCADE",
              "DROP FUNCTION praktika_sum_answers(integer[])", "UPDATE praktika_schema SET version = 2"}) {
            QSqlQuery q(server.db());
            QVERIFY2(q.exec(QString::fromLatin1(sql)), qPrintable(q.lastError().text()));
        }
        // Question 1 twice, once right; question 2 right; question 3 wrong.
        const int id = server.scalar(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Асан', "
                                                    "'2026-12-01', 20, 'F') RETURNING id"))
                           .toInt();
        // Rows as the scoring would have kept them, by position: questions 1, 2, 1, 3 with right,
        // right, wrong, wrong. The last has no answer at all. From these the upgrade must work out
        // two right answers.
        server.exec(QStringLiteral("INSERT INTO resultanswer (result_id, pos, nom, vop_hash, otv, ot, correct) VALUES "
                                   "(?, 1, 1, 'h1', 'A', 'A', true), (?, 2, 2, 'h2', 'B', 'B', true), "
                                   "(?, 3, 1, 'h1', 'C', 'A', false), (?, 4, 3, 'h3', NULL, 'C', false)"),
                    {id, id, id, id});
        QCOMPARE(Schema::serverVersion(server.db()), 2);

        QString out;
        // The computers' rights and logins do not change between these versions, so the output
        // says that they need no new setup and must not print the --use-server command.
        QCOMPARE(run(server, {QStringLiteral("--server"), server.url(), QStringLiteral("--upgrade")}, &out, {}), 0);
        QVERIFY2(out.contains(QStringLiteral("заново не нужно")) && !out.contains(QStringLiteral("--use-server")),
                 qPrintable(out));
        QCOMPARE(Schema::serverVersion(server.db()), Schema::ServerSchemaVersion);
        QCOMPARE(server.scalar(QStringLiteral("SELECT correct FROM resultscore WHERE result_id = ?"), {id}).toInt(), 2);
        // Question 1 stands at positions 1 and 3 and was right once, which reads as 2/1. Questions
        // 2 and 3 were asked once and get no row here, hence the count of one after it.
        QCOMPARE(server.scalar(QStringLiteral("SELECT positions || '/' || correct FROM resultrepeat WHERE result_id = ? "
                                              "AND nom = 1"),
                               {id})
                     .toString(),
                 QStringLiteral("2/1"));
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM resultrepeat")).toInt(), 1);
        // The teacher reads them; the server's scoring writes them from now on.
        QCOMPARE(server.scalar(QStringLiteral("SELECT has_table_privilege(?, 'resultscore', 'SELECT')"),
                               {server.teacherLogin()})
                     .toBool(),
                 true);
        QCOMPARE(server.scalar(QStringLiteral("SELECT has_table_privilege(?, 'resultscore', 'SELECT')"),
                               {server.computersGroup()})
                     .toBool(),
                 false);
        // The body of the function is searched for the new table's name, to see that the upgrade
        // replaced praktika_hand_in itself and did not merely add the tables beside the old one.
        QVERIFY(server.scalar(QStringLiteral("SELECT prosrc LIKE '%resultscore%' FROM pg_proc WHERE proname = "
                                             "'praktika_hand_in'"))
                    .toBool());
        // An answer deleted: the summary follows.
        server.exec(QStringLiteral("DELETE FROM resultanswer WHERE result_id = ? AND pos = 3"), {id});
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM resultrepeat")).toInt(), 0);

        QCOMPARE(run(server, {QStringLiteral("--server"), server.url(), QStringLiteral("--upgrade")}, &out, {}), 0);
        QVERIFY2(out.contains(QStringLiteral("уже обновлена")), qPrintable(out));
    }

    void wrongPasswordIsNotRepeated()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        try {
            // The user and the address are right and the password is wrong, so the connection
            // fails. The message has to name the server, for whoever reads it to find the mistake,
            // but must not contain the password that was typed.
            Setup::createServerDatabase(server.url(), QStringLiteral("неверный-пароль"), {}, {}, loginsOf(server));
            QFAIL("connected");
        } catch (const EngineError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("127.0.0.1")), qPrintable(e.message()));
            QVERIFY(!e.message().contains(QStringLiteral("неверный-пароль")));
        }
    }
};

// Makes a main with a QCoreApplication and no graphical one, so the tests run on a machine without
// a display.
QTEST_GUILESS_MAIN(TestServerSetup)
#include "tst_serversetup.moc"
