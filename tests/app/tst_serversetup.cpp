// The setup command on a PostgreSQL server: the schema and the course made
// in one transaction, a server that holds them already refused.
#include "app/setup.h"
#include "data/errors.h"
#include "data/schema.h"
#include "data/serveraddress.h"
#include "support/testdb.h"
#include "support/testserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>
#include <tuple>

class TestServerSetup : public QObject
{
    Q_OBJECT

    // The logins of the test's own database get their passwords on stdin.
    static int run(const TestDatabase &server, const QStringList &args, QString *output,
                   const QByteArray &passwords = "ученики-1\nучитель-1\n")
    {
        return run(QStringList{QStringLiteral("--student-login"), server.studentLogin(),
                               QStringLiteral("--teacher-login"), server.teacherLogin(),
                               QStringLiteral("--password-stdin")}
                       + args,
                   output, passwords);
    }

    // The owner's password reaches the command as libpq's own variable, so
    // that no settings file of the machine takes part; the command's own
    // settings go to configFolder, a throw-away one unless given.
    static int run(const QStringList &args, QString *output, const QByteArray &input,
                   const QString &configFolder = {})
    {
        QTemporaryDir config;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder.isEmpty() ? config.path() : configFolder);
        env.insert(QStringLiteral("PGPASSWORD"), TestServer::cluster().password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PRAKTIKA_SETUP_EXE), args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        *output = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    static QString course() { return QStringLiteral(PRAKTIKA_SOURCE_DIR "/assets/course"); }

    // A login of the new database's: a connection of its own, as a program makes it.
    struct Login
    {
        Login(const TestDatabase &server, const QString &user, const QString &password)
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(TestServer::cluster().port);
            db.setDatabaseName(ServerAddress::parse(server.url()).database);
            db.setUserName(user);
            db.setPassword(password);
            db.open();
        }
        ~Login()
        {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
        const QString name = QUuid::createUuid().toString();
    };

    std::unique_ptr<TestDatabase> m_rights; // one database for the table of rights

private slots:
    void initTestCase()
    {
        if (!TestServer::configured())
            QSKIP("no PostgreSQL test cluster in this run (PRAKTIKA_TEST_PG)");
    }

    void cleanupTestCase() { m_rights.reset(); }

    void sampleThenRefused()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        QString out;
        QCOMPARE(run(server, {QStringLiteral("--server"), server.url(), QStringLiteral("--sample"), QStringLiteral("--course"),
                      course()},
                     &out),
                 0);
        QCOMPARE(Schema::existingOnServer(server.db()).size(), 7);
        const int words = server.scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt();
        QVERIFY(words > 0);
        QVERIFY(server.scalar(QStringLiteral("SELECT count(*) FROM zapLeksika")).toInt() > 0);
        QVERIFY(server.scalar(QStringLiteral("SELECT min(id) FROM Test")).toInt() == 1);

        QCOMPARE(run(server, {QStringLiteral("--server"), server.url(), QStringLiteral("--new-database")}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("уже есть таблицы")), qPrintable(out));
        QVERIFY(!out.contains(TestServer::cluster().password));
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), words);
    }

    void newDatabaseIsEmpty()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        QString out;
        QCOMPARE(run(server, {QStringLiteral("--server"), server.url(), QStringLiteral("--new-database")}, &out), 0);
        for (const char *table : {"Teoria", "Glava", "Leksika", "Test", "Testing", "Result"})
            QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt(), 0);
    }

    void aFailureLeavesNothing()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        QTemporaryDir bad;
        QFile f(QDir(bad.path()).filePath(QStringLiteral("Leksika.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kaz,rus,tema\n\"unclosed\n");
        f.close();
        QVERIFY_THROWS_EXCEPTION(EngineError,
                                 Setup::createServerDatabase(server.url(), TestServer::cluster().password, bad.path()));
        QCOMPARE(Schema::existingOnServer(server.db()), QStringList());
    }


    void loginsHaveTheirRights_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("student");
        QTest::addColumn<bool>("teacher");
        const auto row = [](const char *name, const char *sql, bool student, bool teacher) {
            QTest::newRow(name) << QString::fromUtf8(sql) << student << teacher;
        };
        row("reads the course", "SELECT count(*) FROM Leksika JOIN Test ON true", true, true);
        row("reads the topics", "SELECT count(*) FROM zapLeksika", true, true);
        row("adds a result", "INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Асан', '2026-12-21', 18, '5')",
            true, true);
        row("changes a result", "UPDATE Result SET kol = 20 WHERE id = (SELECT min(id) FROM Result)", false, true);
        row("deletes a result", "DELETE FROM Result WHERE id = (SELECT min(id) FROM Result)", false, true);
        row("keeps test rows", "INSERT INTO Testing (nom, nom1, otv, seat) VALUES ('1', 1, 'A', 'h/u')", true, true);
        row("answers in test rows", "UPDATE Testing SET otv = 'B'", true, true);
        row("clears test rows", "DELETE FROM Testing", true, true);
        for (const char *table : {"Leksika", "Test", "Teoria", "Glava"}) {
            const QString t = QString::fromLatin1(table);
            QTest::newRow(qPrintable(t + QStringLiteral(" added")))
                << QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t) << false << true;
            QTest::newRow(qPrintable(t + QStringLiteral(" changed")))
                << QStringLiteral("UPDATE %1 SET id = id").arg(t) << false << true;
            QTest::newRow(qPrintable(t + QStringLiteral(" deleted")))
                << QStringLiteral("DELETE FROM %1 WHERE id = -1").arg(t) << false << true;
        }
        row("makes a table", "CREATE TABLE extra (x integer)", false, false);
        row("drops the register", "DROP TABLE Result", false, false);
    }

    void loginsHaveTheirRights()
    {
        QFETCH(QString, statement);
        QFETCH(bool, student);
        QFETCH(bool, teacher);
        if (!m_rights) {
            m_rights = std::make_unique<TestDatabase>(TestDatabase::Engine::PostgreSQL, false);
            TestDatabase *server = m_rights.get();
            QString out;
            QCOMPARE(run(*server, {QStringLiteral("--server"), server->url(), QStringLiteral("--sample"),
                                   QStringLiteral("--course"), course()},
                         &out),
                     0);
            QVERIFY2(out.contains(Setup::studentSetting(server->url(), {server->studentLogin(), {},
                                                                         server->teacherLogin(), {}})),
                     qPrintable(out));
            QVERIFY2(out.contains(QStringLiteral("--use-server")), qPrintable(out));
            QVERIFY(!out.contains(QStringLiteral("ученики-1")) && !out.contains(QStringLiteral("учитель-1")));
        }
        const TestDatabase *server = m_rights.get();
        for (const auto &[user, password, allowed] :
             {std::tuple{server->studentLogin(), QStringLiteral("ученики-1"), student},
              std::tuple{server->teacherLogin(), QStringLiteral("учитель-1"), teacher}}) {
            const Login login(*server, user, password);
            QSqlDatabase db = login.db();
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            {
                // Each statement in a transaction of its own, given back: the rows stay for the next.
                QVERIFY(db.transaction());
                QSqlQuery q(db);
                const bool ran = q.exec(statement);
                QVERIFY2(ran == allowed, qPrintable(user + QStringLiteral(": ") + q.lastError().text()));
                if (!ran)
                    QVERIFY2(q.lastError().nativeErrorCode() == u"42501", qPrintable(q.lastError().text()));
                q = QSqlQuery();
                db.rollback();
            }
        }
    }

    void loginsRefused_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("passwords");
        QTest::addColumn<QString>("message");
        QTest::newRow("a name that is SQL") << QStringList{QStringLiteral("--teacher-login"),
                                                           QStringLiteral("t; DROP TABLE Result")}
                                            << QByteArray("s\nt\n") << QStringLiteral("не подходит");
        QTest::newRow("the same login twice")
            << QStringList{QStringLiteral("--teacher-login"), QStringLiteral("same_login"),
                           QStringLiteral("--student-login"), QStringLiteral("same_login")}
            << QByteArray("s\nt\n") << QStringLiteral("разные пользователи");
        QTest::newRow("the server's administrator as the teacher")
            << QStringList{QStringLiteral("--teacher-login"), TestServer::cluster().user} << QByteArray("s\nt\n")
            << QStringLiteral("не может быть");
        QTest::newRow("the same password") << QStringList{} << QByteArray("один\nодин\n")
                                           << QStringLiteral("должен отличаться");
        QTest::newRow("an empty password") << QStringList{} << QByteArray("\nt\n") << QStringLiteral("пустыми");
        QTest::newRow("no passwords given") << QStringList{} << QByteArray() << QStringLiteral("не получен");
    }

    // Refused before anything is made: no tables, no logins.
    void loginsRefused()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, passwords);
        QFETCH(QString, message);
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        QString out;
        QVERIFY(run(server, options + QStringList{QStringLiteral("--server"), server.url(), QStringLiteral("--sample"),
                                                  QStringLiteral("--course"), course()},
                    &out, passwords)
                != 0);
        QVERIFY2(out.contains(message), qPrintable(out));
        QCOMPARE(Schema::existingOnServer(server.db()), QStringList());
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname IN (?, ?, ?)"),
                               {server.studentLogin(), QStringLiteral("same_login"), QStringLiteral("t")})
                     .toInt(),
                 0);
    }

    // A second course on the same server keeps its logins, with the new passwords;
    // a login with the server's own rights is never taken over.
    void existingLogins()
    {
        TestDatabase first(TestDatabase::Engine::PostgreSQL, false);
        TestDatabase second(TestDatabase::Engine::PostgreSQL, false);
        QString out;
        const QStringList logins{QStringLiteral("--student-login"), first.studentLogin(),
                                 QStringLiteral("--teacher-login"), first.teacherLogin(),
                                 QStringLiteral("--password-stdin"), QStringLiteral("--server")};
        QCOMPARE(run(logins + QStringList{first.url(), QStringLiteral("--sample"), QStringLiteral("--course"), course()},
                     &out, "a-1\nb-1\n"),
                 0);
        QCOMPARE(run(logins + QStringList{second.url(), QStringLiteral("--new-database")}, &out, "a-2\nb-2\n"), 0);
        {
            const Login login(second, first.teacherLogin(), QStringLiteral("b-2"));
            QVERIFY2(login.db().isOpen(), qPrintable(login.db().lastError().text()));
        }

        TestDatabase third(TestDatabase::Engine::PostgreSQL, false);
        QSqlQuery make(third.db());
        QVERIFY(make.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(third.teacherLogin())));
        QVERIFY(make.exec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEROLE").arg(third.teacherLogin())));
        QCOMPARE(run(third, {QStringLiteral("--server"), third.url(), QStringLiteral("--new-database")}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("права администратора")), qPrintable(out));
        QCOMPARE(Schema::existingOnServer(third.db()), QStringList());
        QVERIFY(make.exec(QStringLiteral("DROP ROLE %1").arg(third.teacherLogin())));
    }

    // A students' computer is pointed at the server by the command: the
    // password is checked there first and stored exactly, whatever it holds.
    void useServer()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        const QByteArray students = "пароль; с, запятой \"и\" \\ знаками";
        QString out;
        QCOMPARE(run(server, {QStringLiteral("--server"), server.url(), QStringLiteral("--new-database")}, &out,
                     students + "\nучитель-1\n"),
                 0);
        const QString setting = Setup::studentSetting(server.url(), {server.studentLogin(), {}, server.teacherLogin(), {}});
        QTemporaryDir config;
        const QString file = QDir(config.path()).filePath(QStringLiteral("praktika/praktika.ini"));

        QCOMPARE(run({QStringLiteral("--use-server"), setting, QStringLiteral("--password-stdin")}, &out, "не тот\n",
                     config.path()),
                 1);
        QVERIFY2(out.contains(QStringLiteral("не изменены")), qPrintable(out));
        QVERIFY(!out.contains(QStringLiteral("не тот")));
        QVERIFY(!QFile::exists(file));

        QCOMPARE(run({QStringLiteral("--use-server"), setting, QStringLiteral("--password-stdin")}, &out,
                     students + "\n", config.path()),
                 0);
        const QSettings written(file, QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("Database")).toString(), setting);
        QCOMPARE(written.value(QStringLiteral("DatabasePassword")).toString(), QString::fromUtf8(students));
    }

    void wrongPasswordIsNotRepeated()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        try {
            Setup::createServerDatabase(server.url(), QStringLiteral("неверный-пароль"));
            QFAIL("connected");
        } catch (const EngineError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("127.0.0.1")), qPrintable(e.message()));
            QVERIFY(!e.message().contains(QStringLiteral("неверный-пароль")));
        }
    }
};

QTEST_GUILESS_MAIN(TestServerSetup)
#include "tst_serversetup.moc"
