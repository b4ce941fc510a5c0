/*
 * Gives a test a database on either engine, with helpers to query it, make it refuse writes and
 * open it as a program connection. Each TestDatabase holds one uniquely named Qt connection, which
 * exec(), scalar() and the trigger helpers reach through db(). On the server the database is
 * borrowed from TestServer and handed back by the destructor, and the role names are derived from
 * its name. An empty m_serverDatabase marks the file engine for url() and the destructor, while
 * onServer() picks the SQL dialect elsewhere.
 */
#include "support/testdb.h"

#include "app/setup.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/serveraddress.h"
#include "data/unit2.h"
#include "support/testserver.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

// The SQLite branch returns early with m_serverDatabase empty. On the server, a schema brings the
// teacher's login, the computers' group and one enrolled computer, whose setting becomes
// m_programUrl; without a schema programUrl() stays empty. The object's own connection is opened
// last, as the cluster's superuser.
TestDatabase::TestDatabase(Engine engine, bool withSchema)
    : m_connection(QStringLiteral("testdb-") + QUuid::createUuid().toString(QUuid::Id128)), m_engine(engine)
{
    if (engine == Engine::SQLite) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path());
        if (!db.open())
            qFatal("cannot create the test database: %s", qPrintable(db.lastError().text()));
        if (withSchema)
            Schema::create(db);
        return;
    }
    m_serverDatabase = TestServer::takeDatabase();
    if (withSchema) {
        Setup::ServerLogins logins;
        logins.computers = computersGroup();
        logins.teacher = teacherLogin();
        logins.teacherPassword = teacherPassword();
        Setup::createServerDatabase(url(), TestServer::cluster().password, {}, {}, logins);
        m_programUrl = enrolComputer(QStringLiteral("pc"), studentPassword()).url;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(TestServer::cluster().port);
    db.setDatabaseName(m_serverDatabase);
    db.setUserName(TestServer::cluster().user);
    db.setPassword(TestServer::cluster().password);
    if (!db.open())
        qFatal("cannot open the test database on the server: %s", qPrintable(db.lastError().text()));
}

// Leaves m_engine at its default, SQLite, so onServer() is false.
TestDatabase::TestDatabase(bool withSchema)
    : m_connection(QStringLiteral("testdb-") + QUuid::createUuid().toString(QUuid::Id128))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path());
    if (!db.open())
        qFatal("cannot create the test database: %s", qPrintable(db.lastError().text()));
    if (withSchema)
        Schema::create(db);
}

TestDatabase::~TestDatabase()
{
    {
        // The inner block ends this handle's life before removeDatabase(), which warns about a
        // connection still in use while a QSqlDatabase copy exists. The false argument keeps the
        // lookup from opening a closed connection.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    // Comes after the connection is closed, because the next taker drops the schema. The temporary
    // folder goes later still, with m_dir, when the SQLite file is no longer open here.
    if (!m_serverDatabase.isEmpty())
        TestServer::releaseDatabase(m_serverDatabase);
}

QString TestDatabase::url() const
{
    return m_serverDatabase.isEmpty() ? QString() : TestServer::url(m_serverDatabase);
}

QString TestDatabase::programUrl() const
{
    return m_programUrl;
}

TestDatabase::Computer TestDatabase::enrolComputer(const QString &hostName, const QString &password) const
{
    // Id128 writes the UUID as 32 hex digits without braces or hyphens. The secret is returned in
    // Computer, as the caller could not learn a random one otherwise.
    const QString secret = password.isEmpty() ? QUuid::createUuid().toString(QUuid::Id128) : password;
    // The enrolment is made with the teacher's login, not the superuser's. url() already ends in
    // "?user=...", so the teacher parameter is joined with "&". This needs a server database whose
    // schema and teacher exist.
    const QString teacherUrl = TestServer::url(m_serverDatabase, teacherLogin()) + QStringLiteral("&teacher=")
                               + teacherLogin();
    // Databases are used again by later tests, their computers' logins too.
    const Setup::ComputerLogin made = Setup::enrolComputer(teacherUrl, teacherPassword(), hostName, secret, true);
    return {made.setting, secret, made.login};
}

QString TestDatabase::computersGroup() const
{
    // Skips the "t_" prefix and takes 16 of the 32 hex digits: t_0123456789abcdef... gives
    // g0123456789abcdef.
    return QStringLiteral("g") + m_serverDatabase.mid(2, 16);
}

QString TestDatabase::studentPassword()
{
    // This run's own: the students' password stands in their settings.
    static const QString password = QUuid::createUuid().toString(QUuid::Id128);
    return password;
}

QString TestDatabase::teacherPassword()
{
    return QStringLiteral("Сабақ-2024 Ә");
}

// Logins are the cluster's, not a database's: each database has its own.
QString TestDatabase::studentLogin() const
{
    // The host name must match the one the constructor enrols, or this names a login that was not
    // made.
    return Setup::computerLoginName(computersGroup(), QStringLiteral("pc"));
}

QString TestDatabase::teacherLogin() const
{
    return m_serverDatabase + QStringLiteral("_t");
}

void TestDatabase::open(Connection &connection) const
{
    // On the server this connects as the superuser, so limits on the computers' or teacher's
    // rights do not show here; programUrl() is the way to those.
    if (onServer())
        connection.openServer(ServerAddress::parse(url()), TestServer::cluster().password);
    else
        connection.open(path());
}

bool TestDatabase::hasTable(const QString &name)
{
    // PostgreSQL folds unquoted names to lower case, so the name is lowered to match. SQLite keeps
    // the case and compares it exactly. A failed query gives an invalid value, which counts as 0.
    const QVariant n = onServer() ? scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE "
                                                          "table_schema = current_schema() AND table_name = ?"),
                                           {name.toLower()})
                                  : scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ?"), {name});
    return n.toInt() > 0;
}

// Names, events and conditions come from the tests' own literals. The
// server takes no function or trigger as a prepared statement.
void TestDatabase::refuseWrites(const QString &name, const QString &event, const QString &table,
                                const QString &message, const QString &condition)
{
    // PostgreSQL needs a function and a trigger calling it, both under the same name; SQLite holds
    // the refusal in the trigger's body. NEW is null on a DELETE, and a null result from a BEFORE
    // row trigger silently skips the row, so OLD is returned there to let permitted deletes
    // through. With an empty condition the server tests "IF true" and SQLite gets no WHEN clause,
    // so every row is refused.
    const QStringList sql =
        onServer()
            ? QStringList{QStringLiteral("CREATE FUNCTION \"%1\"() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF %2 "
                                         "THEN RAISE EXCEPTION '%3'; END IF; IF TG_OP = 'DELETE' THEN RETURN OLD; "
                                         "END IF; RETURN NEW; END $$")
                              .arg(name, condition.isEmpty() ? QStringLiteral("true") : condition, message),
                          QStringLiteral("CREATE TRIGGER \"%1\" BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION \"%1\"()")
                              .arg(name, event, table)}
            : QStringList{QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT RAISE(ABORT, '%5'); END")
                              .arg(name, event, table,
                                   condition.isEmpty() ? QString() : QStringLiteral("WHEN ") + condition, message)};
    QSqlQuery q(db());
    for (const QString &statement : sql)
        if (!q.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
}

void TestDatabase::allowWrites(const QString &name, const QString &table)
{
    // The trigger depends on the function, so it is dropped first. SQLite finds a trigger by its
    // name alone and the table goes unused.
    const QStringList sql = onServer() ? QStringList{QStringLiteral("DROP TRIGGER \"%1\" ON %2").arg(name, table),
                                                     QStringLiteral("DROP FUNCTION \"%1\"()").arg(name)}
                                       : QStringList{QStringLiteral("DROP TRIGGER %1").arg(name)};
    QSqlQuery q(db());
    for (const QString &statement : sql)
        if (!q.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
}

QString TestDatabase::path() const
{
    return QDir(m_dir.path()).filePath(TDataModule2::databaseFileName());
}

QSqlDatabase TestDatabase::db() const
{
    return QSqlDatabase::database(m_connection, false);
}

void TestDatabase::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(db());
    if (!q.prepare(sql))
        qFatal("prepare failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    // Values are bound by position from 0, in the order of the question marks.
    for (qsizetype i = 0; i < binds.size(); ++i)
        q.bindValue(int(i), binds[i]);
    if (!q.exec())
        qFatal("exec failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(db());
    q.prepare(sql);
    for (qsizetype i = 0; i < binds.size(); ++i)
        q.bindValue(int(i), binds[i]);
    // No row and a failed statement both give an invalid QVariant; unlike exec(), an error here
    // does not end the program.
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

WorkingDirectory::WorkingDirectory(const QString &path) : m_previous(QDir::currentPath())
{
    // The working directory belongs to the whole process, so nested objects must end in reverse
    // order to restore it properly.
    QDir::setCurrent(path);
}

WorkingDirectory::~WorkingDirectory()
{
    QDir::setCurrent(m_previous);
}
