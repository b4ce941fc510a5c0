// The setup command on a PostgreSQL server: the schema and the course made
// in one transaction, a server that holds them already refused.
#include "app/setup.h"
#include "data/errors.h"
#include "data/schema.h"
#include "support/testdb.h"
#include "support/testserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestServerSetup : public QObject
{
    Q_OBJECT

    // The password reaches the command as libpq's own variable, so that no
    // settings file of the machine takes part.
    static int run(const QStringList &args, QString *output)
    {
        QTemporaryDir config;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("PGPASSWORD"), TestServer::cluster().password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PRAKTIKA_SETUP_EXE), args);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        *output = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    static QString course() { return QStringLiteral(PRAKTIKA_SOURCE_DIR "/assets/course"); }

private slots:
    void initTestCase()
    {
        if (!TestServer::configured())
            QSKIP("no PostgreSQL test cluster in this run (PRAKTIKA_TEST_PG)");
    }

    void sampleThenRefused()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        QString out;
        QCOMPARE(run({QStringLiteral("--server"), server.url(), QStringLiteral("--sample"), QStringLiteral("--course"),
                      course()},
                     &out),
                 0);
        QCOMPARE(Schema::existingOnServer(server.db()).size(), 7);
        const int words = server.scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt();
        QVERIFY(words > 0);
        QVERIFY(server.scalar(QStringLiteral("SELECT count(*) FROM zapLeksika")).toInt() > 0);
        QVERIFY(server.scalar(QStringLiteral("SELECT min(id) FROM Test")).toInt() == 1);

        QCOMPARE(run({QStringLiteral("--server"), server.url(), QStringLiteral("--new-database")}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("уже есть таблицы")), qPrintable(out));
        QVERIFY(!out.contains(TestServer::cluster().password));
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), words);
    }

    void newDatabaseIsEmpty()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        QString out;
        QCOMPARE(run({QStringLiteral("--server"), server.url(), QStringLiteral("--new-database")}, &out), 0);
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
