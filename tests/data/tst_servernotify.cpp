// What others change on a classroom server reaches every program: the
// server's triggers tell each change of the course or the register by the
// table's name, and each program hears them on every login it makes.
#include "data/connection.h"
#include "data/rowsource.h"
#include "data/serveraddress.h"
#include "data/servernotify.h"
#include "support/testdb.h"
#include "support/testserver.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

// Long enough for a notification sent before it to have arrived.
constexpr int SettleMs = 300;

QStringList tablesOf(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &call : spy)
        out << call.at(0).toString();
    return out;
}

} // namespace

class TestServerNotify : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // A computer's program, listening.
    std::unique_ptr<Connection> m_computer;
    std::unique_ptr<ServerChanges> m_changes;

    void openAs(Connection &connection, const QString &user, const QString &password) const
    {
        ServerAddress address = ServerAddress::parse(m_db->url());
        address.user = user;
        connection.openServer(address, password);
    }

    static void run(Connection &connection, const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(connection.database());
        QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
        for (qsizetype i = 0; i < binds.size(); ++i)
            q.bindValue(int(i), binds[i]);
        QVERIFY2(q.exec(), qPrintable(sql + u' ' + q.lastError().text()));
    }

private slots:
    void initTestCase()
    {
        if (!TestServer::configured())
            QSKIP("notifications are the server's");
    }

    void init()
    {
        m_db = std::make_unique<TestDatabase>(TestDatabase::Engine::PostgreSQL);
        m_computer = std::make_unique<Connection>(QStringLiteral("ADOConnection1"));
        m_computer->openServer(ServerAddress::parse(m_db->programUrl()), TestDatabase::studentPassword());
        m_changes = std::make_unique<ServerChanges>(m_computer.get(), QList<RowSource *>{});
    }

    void cleanup()
    {
        m_changes.reset();
        m_computer.reset();
        m_db.reset();
    }

    // Whatever changes a table, and whoever: the table's name, once per
    // statement, however many rows it touched, also none.
    void aChangeIsTold_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sql");
        QTest::newRow("an assignment added") << "teoria" << "INSERT INTO teoria (nom, file, glava) VALUES (1, 'a.htm', 'Тема')";
        QTest::newRow("texts renamed, none there") << "glava" << "UPDATE glava SET tema = 'Мәтін'";
        QTest::newRow("words added in one statement")
            << "leksika" << "INSERT INTO leksika (kaz, rus, tema) SELECT 'сөз' || g, 'слово', 'Т' FROM generate_series(1, 50) g";
        QTest::newRow("questions emptied") << "test" << "TRUNCATE test";
        QTest::newRow("a result deleted") << "result" << "DELETE FROM result";
        QTest::newRow("a document added")
            << "document" << "INSERT INTO document (path, content) VALUES ('Text/urok.htm', '\\x3c703e'::bytea)";
    }
    void aChangeIsTold()
    {
        QFETCH(QString, table);
        QFETCH(QString, sql);
        QSignalSpy spy(m_changes.get(), &ServerChanges::changed);
        QSqlQuery q(m_db->db()); // TRUNCATE cannot be prepared
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        QTRY_COMPARE(tablesOf(spy), QStringList{table});
        QTest::qWait(SettleMs);
        QCOMPARE(tablesOf(spy), QStringList{table});
    }

    // The teacher's program, through its own login and rights, and a
    // hand-in's result are heard by every other program; a spreadsheet of
    // words written in one transaction is told once.
    void theClassroomsChangesAreTold()
    {
        Connection teacher(QStringLiteral("teacher"));
        openAs(teacher, m_db->teacherLogin(), TestDatabase::teacherPassword());
        ServerChanges teachersChanges(&teacher, {});
        QSignalSpy computerHears(m_changes.get(), &ServerChanges::changed);
        QSignalSpy teacherHears(&teachersChanges, &ServerChanges::changed);

        QVERIFY(teacher.database().transaction());
        for (int i = 0; i < 3; ++i)
            run(teacher, QStringLiteral("INSERT INTO leksika (kaz, rus, tema) VALUES (?, 'вода', 'Табиғат')"),
                {QStringLiteral("су %1").arg(i)});
        QVERIFY(teacher.database().commit());
        QTRY_COMPARE(tablesOf(computerHears), QStringList{QStringLiteral("leksika")});

        // A hand-in's result, as the server's scoring writes it.
        m_db->exec(QStringLiteral("INSERT INTO result (fio, data, kol, ocenka) VALUES ('Асан', current_date, 20, 'A')"));
        QTRY_COMPARE(tablesOf(teacherHears), QStringList{QStringLiteral("result")});
        QTRY_COMPARE(tablesOf(computerHears), (QStringList{QStringLiteral("leksika"), QStringLiteral("result")}));

        // What a program writes itself is in its memory already.
        QTest::qWait(SettleMs);
        QCOMPARE(teacherHears.size(), 1);
    }

    // Anyone may notify on the channel: only the watched tables' names count.
    void onlyTheWatchedTablesCount()
    {
        QSignalSpy spy(m_changes.get(), &ServerChanges::changed);
        const QString channel = QString::fromLatin1(ServerNotify::Channel);
        for (const QString &payload : {QStringLiteral("testing"), QStringLiteral("Leksika"), QStringLiteral(""),
                                       QStringLiteral("leksika; DROP TABLE leksika"), QStringLiteral("glava")})
            run(*m_computer, QStringLiteral("SELECT pg_notify(?, ?)"), {channel, payload});
        // Its own are not told either: another login's, in order, come after.
        m_db->exec(QStringLiteral("SELECT pg_notify(?, 'teoria')"), {channel});
        QTRY_COMPARE(tablesOf(spy), QStringList{QStringLiteral("teoria")});
    }

    // A session's listening ends with it: a new login listens again, and
    // says that anything may have changed meanwhile.
    void everyLoginListens()
    {
        QSignalSpy spy(m_changes.get(), &ServerChanges::changed);
        QVERIFY(m_computer->switchLogin(m_db->teacherLogin(), TestDatabase::teacherPassword()));
        QCOMPARE(tablesOf(spy), ServerNotify::tables());
        spy.clear();
        m_db->exec(QStringLiteral("INSERT INTO glava (nom, file, tema) VALUES (1, 't.htm', 'Мәтін')"));
        QTRY_COMPARE(tablesOf(spy), QStringList{QStringLiteral("glava")});

        // A session the server ended: the program logs in again at its next step.
        const QVariant pid = m_db->scalar(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE usename = ?"),
                                          {m_db->teacherLogin()});
        QVERIFY(pid.isValid());
        m_db->exec(QStringLiteral("SELECT pg_terminate_backend(?, 5000)"), {pid});
        QTRY_VERIFY(m_computer->noteFailure());
        m_computer->reconnectIfLost();
        spy.clear();
        m_db->exec(QStringLiteral("DELETE FROM glava"));
        QTRY_COMPARE(tablesOf(spy), QStringList{QStringLiteral("glava")});
    }

    // A change marks the lists over its table stale, and only those; reading
    // them again keeps the row and the filter, never a pending edit.
    void staleListsAreReadAgain()
    {
        for (const char *kaz : {"бір", "екі", "үш"})
            m_db->exec(QStringLiteral("INSERT INTO leksika (kaz, rus, tema) VALUES (?, 'с', 'Т')"), {QString::fromUtf8(kaz)});
        m_db->exec(QStringLiteral("INSERT INTO teoria (nom, file, glava) VALUES (1, 'a.htm', 'Тема')"));
        QTest::qWait(SettleMs); // told before the lists are read
        const auto make = [this](const char *name, const char *table) {
            auto rs = std::make_unique<RowSource>(QString::fromLatin1(name), QString::fromLatin1(table));
            rs->setConnection(m_computer.get());
            rs->open();
            return rs;
        };
        auto words = make("tblLeksika", "Leksika");
        auto topics = make("zapLeksika", "zapLeksika");
        auto titles = make("tblTeoria", "Teoria");
        auto unread = make("tblGlava", "Glava");
        m_changes = std::make_unique<ServerChanges>(
            m_computer.get(), QList<RowSource *>{words.get(), topics.get(), titles.get(), unread.get()});
        words->setFilter(QStringLiteral("tema='Т'"));
        words->setFiltered(true);
        QCOMPARE(words->recordCount(), 3);
        QCOMPARE(topics->recordCount(), 1);
        QCOMPARE(titles->recordCount(), 1);
        QVERIFY(words->locate(QStringLiteral("kaz"), QStringLiteral("екі")));
        const qint64 id = words->rowIdAt(words->recordNo());

        QSignalSpy spy(m_changes.get(), &ServerChanges::changed);
        m_db->exec(QStringLiteral("INSERT INTO leksika (kaz, rus, tema) VALUES ('алғашқы', 'с', 'Т'), ('жаңа', 'с', 'Ж')"));
        m_db->exec(QStringLiteral("INSERT INTO glava (nom, file, tema) VALUES (1, 't.htm', 'Мәтін')"));
        QTRY_COMPARE(tablesOf(spy), (QStringList{QStringLiteral("leksika"), QStringLiteral("glava")}));
        QVERIFY(m_changes->isStale(words.get()));
        QVERIFY(m_changes->isStale(topics.get()));
        QVERIFY(!m_changes->isStale(titles.get()));
        // Not read yet: read as the server has it at its first use.
        QVERIFY(!m_changes->isStale(unread.get()));
        // Nothing moves until the program asks.
        QCOMPARE(words->recordCount(), 3);
        QCOMPARE(topics->recordCount(), 1);

        m_changes->readAgainIfStale({words.get(), titles.get()});
        QVERIFY(!m_changes->isStale(words.get()));
        QVERIFY(m_changes->isStale(topics.get()));
        QCOMPARE(words->recordCount(), 4);
        QCOMPARE(words->rowIdAt(words->recordNo()), id);
        QCOMPARE(words->text(QStringLiteral("kaz")), QStringLiteral("екі"));
        QCOMPARE(topics->recordCount(), 1);
        m_changes->readAgainIfStale({topics.get()});
        QCOMPARE(topics->recordCount(), 2);

        // A word being edited stays as typed, and the list stale, until it is written.
        words->edit();
        words->setValue(QStringLiteral("rus"), QStringLiteral("два"));
        m_db->exec(QStringLiteral("INSERT INTO leksika (kaz, rus, tema) VALUES ('төрт', 'с', 'Т')"));
        QTRY_VERIFY(m_changes->isStale(words.get()));
        m_changes->readAgainIfStale({words.get()});
        QCOMPARE(words->state(), RowSource::State::Edit);
        QCOMPARE(words->text(QStringLiteral("rus")), QStringLiteral("два"));
        QCOMPARE(words->recordCount(), 4);
        QVERIFY(m_changes->isStale(words.get()));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestServerNotify test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_servernotify.moc"
