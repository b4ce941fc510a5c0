// The program's connection to a classroom server: what it does when the
// connection goes under a statement, and the server's failures in words
// for the user. On the test cluster only.
#include "data/connection.h"
#include "data/errors.h"
#include "data/rowsource.h"
#include "data/serveraddress.h"
#include "support/messages.h"
#include "support/tcpproxy.h"
#include "support/testdb.h"
#include "support/testserver.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <functional>

namespace {

// Russian words; the driver's text only after "Подробности:", names only in quotes.
void expectRussian(const QString &text)
{
    QVERIFY2(latinOutsideDetail(text).isEmpty(), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" Подробности: ")), qPrintable(text));
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

    // The computer's login, as the program makes it; through port when given.
    ServerAddress computer(int port = 0) const
    {
        ServerAddress a = ServerAddress::parse(m_db->programUrl());
        if (port)
            a.port = port;
        return a;
    }

    void terminate()
    {
        QVERIFY(m_db->scalar(QStringLiteral("SELECT count(*) FILTER (WHERE pg_terminate_backend(pid, 5000)) FROM "
                                            "pg_stat_activity WHERE datname = current_database() AND "
                                            "application_name = 'praktika'"))
                    .toInt()
                >= 1);
    }

    // Statements the server takes unprepared only, as the cluster's superuser.
    void administer(const QString &sql)
    {
        QSqlQuery q(m_db->db());
        QVERIFY2(q.exec(sql), qPrintable(sql + u' ' + q.lastError().text()));
    }

    static void set(Connection &c, const QString &sql)
    {
        QSqlQuery q(c.database());
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }

    // The message of the failure of sql, sent as one step.
    static QString failureOf(Connection &c, const QString &sql)
    {
        QSqlQuery q(c.database());
        try {
            c.exec(q, Connection::Repeat::Safe, QStringLiteral("Слова не прочитаны"), sql);
        } catch (const EngineError &e) {
            return e.message();
        }
        return QStringLiteral("<done>");
    }

private slots:
    void initTestCase()
    {
        if (!TestServer::configured())
            QSKIP("PRAKTIKA_TEST_PG is not set: the server's connection is not tested");
    }
    void init()
    {
        m_db = std::make_unique<TestDatabase>(TestDatabase::Engine::PostgreSQL);
        // A table the computer writes into as one step: its test rows, which a
        // classroom computer only answers in (the server draws them).
        QSqlQuery grant(m_db->db());
        QVERIFY(grant.exec(QStringLiteral("GRANT INSERT, UPDATE, DELETE ON testing TO %1").arg(m_db->computersGroup())));
    }
    void cleanup() { m_db.reset(); }

    void serverFailuresInWords_data()
    {
        QTest::addColumn<QString>("setup");     // on the computer's session first
        QTest::addColumn<QString>("statement"); // then sent as a step
        QTest::addColumn<QString>("words");     // what the user is told
        QTest::newRow("statement timeout") << QStringLiteral("SET statement_timeout = '50ms'")
                                           << QStringLiteral("SELECT pg_sleep(2)")
                                           << QStringLiteral("выполнялся дольше, чем разрешено");
        QTest::newRow("lock timeout") << QStringLiteral("SET lock_timeout = '50ms'")
                                      << QStringLiteral("SELECT count(*) FROM leksika")
                                      << QStringLiteral("заблокированы другим пользователем");
        QTest::newRow("permission denied") << QString() << QStringLiteral("SELECT count(*) FROM result")
                                           << QStringLiteral("нет права на это действие");
        QTest::newRow("unique violation") << QString()
                                          << QStringLiteral("INSERT INTO testing (nom, nom1, seat) SELECT nom, nom1, seat "
                                                            "FROM testing")
                                          << QStringLiteral("уже есть запись с таким значением");
    }

    // A failed statement on a connection that stays: what failed, why, the
    // server's own text after it.
    void serverFailuresInWords()
    {
        QFETCH(QString, setup);
        QFETCH(QString, statement);
        QFETCH(QString, words);
        administer(QStringLiteral("CREATE UNIQUE INDEX testing_once ON testing (seat, nom)"));
        Connection c(QStringLiteral("ADOConnection1"));
        c.openServer(computer(), TestDatabase::studentPassword());
        set(c, QStringLiteral("INSERT INTO testing (nom, nom1, seat) VALUES ('1', 1, 'pc')"));
        if (!setup.isEmpty())
            set(c, setup);
        // Another session holds the word list, as a teacher's import would.
        QSqlDatabase holder = m_db->db();
        QVERIFY(holder.transaction());
        QSqlQuery lock(holder);
        QVERIFY(lock.exec(QStringLiteral("LOCK TABLE leksika IN ACCESS EXCLUSIVE MODE")));

        const QString told = failureOf(c, statement);
        holder.rollback();
        QVERIFY2(told.startsWith(QStringLiteral("Слова не прочитаны: ")), qPrintable(told));
        QVERIFY2(told.contains(words), qPrintable(told));
        expectRussian(told);
        QVERIFY(!c.isLost());
        QCOMPARE(failureOf(c, QStringLiteral("SELECT 1")), QStringLiteral("<done>"));
    }

    void sessionEndedUnderATransaction_data()
    {
        QTest::addColumn<bool>("idleTimeout"); // else terminated
        QTest::addColumn<QString>("words");
        QTest::newRow("idle in transaction too long") << true << QStringLiteral("слишком долго не продолжалось");
        QTest::newRow("session terminated") << false << QStringLiteral("сеанс закрыл администратор");
    }

    // The server ends the session while a transaction is open: nothing of
    // the transaction is sent again; the user is told why and that its
    // changes are not kept; the next step logs in again.
    void sessionEndedUnderATransaction()
    {
        QFETCH(bool, idleTimeout);
        QFETCH(QString, words);
        Connection c(QStringLiteral("ADOConnection1"));
        c.openServer(computer(), TestDatabase::studentPassword());
        if (idleTimeout)
            set(c, QStringLiteral("SET idle_in_transaction_session_timeout = '100ms'"));
        QString told;
        {
            Transaction t(c, {});
            set(c, QStringLiteral("INSERT INTO testing (nom, nom1, seat) VALUES ('1', 1, 'pc')"));
            if (idleTimeout)
                QThread::msleep(400);
            else
                terminate();
            told = failureOf(c, QStringLiteral("SELECT count(*) FROM leksika"));
        }
        QVERIFY2(told.startsWith(QStringLiteral("Связь с сервером базы данных")), qPrintable(told));
        QVERIFY2(told.contains(words), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("Начатые изменения на сервере не сохранены")), qPrintable(told));
        expectRussian(told);
        QVERIFY(c.isLost());
        QCOMPARE(failureOf(c, QStringLiteral("SELECT 1")), QStringLiteral("<done>"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM testing")).toInt(), 0);
    }

    // A login the server refuses for its connection limit: said so.
    void tooManyConnections()
    {
        const QString role = m_db->scalar(QStringLiteral("SELECT current_database()")).toString() + QStringLiteral("_one");
        administer(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'one-1' CONNECTION LIMIT 1").arg(role));
        administer(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(m_db->scalar(QStringLiteral("SELECT current_database()")).toString(), role));
        ServerAddress address = computer();
        address.user = role;
        QString told;
        {
            Connection first(QStringLiteral("first"));
            first.openServer(address, QStringLiteral("one-1"));
            Connection second(QStringLiteral("second"));
            try {
                second.openServer(address, QStringLiteral("one-1"));
            } catch (const EngineError &e) {
                told = e.message();
            }
        }
        administer(QStringLiteral("DROP OWNED BY %1").arg(role));
        administer(QStringLiteral("DROP ROLE %1").arg(role));
        QVERIFY2(told.contains(QStringLiteral("слишком много подключений")), qPrintable(told));
        expectRussian(told);
    }

    // Another caller's statement, prepared and bound on the connection the
    // server then ended: sent on the new login with the same values.
    void aStatementOfTheOldConnection()
    {
        Connection c(QStringLiteral("ADOConnection1"));
        c.openServer(computer(), TestDatabase::studentPassword());
        m_db->exec(QStringLiteral("INSERT INTO leksika (kaz, rus, tema) VALUES ('су', 'вода', 'Табиғат')"));
        QSqlQuery q(c.database());
        c.prepare(q, QStringLiteral("SELECT rus FROM leksika WHERE kaz = ?"), QStringLiteral("Слово не прочитано"));
        q.addBindValue(QStringLiteral("су"));
        terminate();
        c.exec(q, Connection::Repeat::IfUnsent, QStringLiteral("Слово не прочитано"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("вода"));
        QVERIFY(!c.isLost());
    }

    // The connection goes after the server did the work, before its reply:
    // a write is not sent again and the user is told it may have landed; a
    // read is read again.
    void aReplyLost()
    {
        TcpProxy proxy(quint16(TestServer::cluster().port));
        Connection c(QStringLiteral("ADOConnection1"));
        c.openServer(computer(proxy.port()), TestDatabase::studentPassword());
        RowSource testing(QStringLiteral("tblTesting"), QStringLiteral("Testing"));
        testing.setConnection(&c);
        testing.open();
        // The first row prepares the statement: the second is only sent.
        for (int n = 1; n <= 2; ++n) {
            testing.insert();
            testing.setValue(QStringLiteral("nom"), QString::number(n));
            testing.setValue(QStringLiteral("nom1"), 5);
            testing.setValue(QStringLiteral("seat"), QStringLiteral("pc"));
            if (n == 1)
                testing.post();
        }
        proxy.dropNextReply();
        try {
            testing.post();
            QFAIL("the lost reply went unnoticed");
        } catch (const EngineError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Связь с сервером базы данных")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("возможно, сервер успел это сохранить")), qPrintable(e.message()));
            expectRussian(e.message());
        }
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM testing")).toInt(), 2);
        QCOMPARE(testing.state(), RowSource::State::Insert);
        QCOMPARE(testing.value(QStringLiteral("nom")).toString(), QStringLiteral("2"));

        const int logins = proxy.connectionsAccepted();
        testing.cancel();
        testing.open(); // the rows are read at their first use
        proxy.dropNextReply();
        QCOMPARE(testing.recordCount(), 2);
        QVERIFY(proxy.connectionsAccepted() > logins);
    }

    // The reply to a commit is lost: the server may have stored it, so
    // nothing is sent again; once logged in again the rows are read as the
    // server keeps them.
    void aCommitWhoseReplyIsLost()
    {
        TcpProxy proxy(quint16(TestServer::cluster().port));
        Connection c(QStringLiteral("ADOConnection1"));
        c.openServer(computer(proxy.port()), TestDatabase::studentPassword());
        RowSource testing(QStringLiteral("tblTesting"), QStringLiteral("Testing"));
        testing.setConnection(&c);
        testing.open();
        QCOMPARE(testing.recordCount(), 0);
        {
            Transaction transaction(c, {&testing});
            testing.insert();
            testing.setValue(QStringLiteral("nom"), QStringLiteral("1"));
            testing.setValue(QStringLiteral("nom1"), 5);
            testing.setValue(QStringLiteral("seat"), QStringLiteral("pc"));
            testing.post();
            proxy.dropNextReply();
            try {
                transaction.commit();
                QFAIL("the lost reply went unnoticed");
            } catch (const EngineError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("Неизвестно, успел ли сервер сохранить изменения")),
                         qPrintable(e.message()));
                QVERIFY2(!e.message().contains(QStringLiteral("не сохранены")), qPrintable(e.message()));
                expectRussian(e.message());
            }
        }
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM testing")).toInt(), 1);
        c.reconnectIfLost();
        QCOMPARE(testing.recordCount(), 1);
        QCOMPARE(testing.text(QStringLiteral("nom")), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
