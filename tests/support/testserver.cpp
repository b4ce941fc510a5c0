/*
 * Reads the test cluster's address from a file and lends out databases on it. cluster() parses the
 * file once, and url() and administer() build on its result. takeDatabase() empties a released
 * database or creates a new one, with administer() running the SQL on a short-lived superuser
 * connection. Released names wait in a list private to this process.
 */
#include "support/testserver.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace TestServer {

bool configured()
{
    return !qEnvironmentVariableIsEmpty("PRAKTIKA_TEST_PG");
}

const Cluster &cluster()
{
    // The static is filled on the first call and kept, so later changes to the file or the
    // variable have no effect.
    static const Cluster c = [] {
        Cluster out;
        QFile env(qEnvironmentVariable("PRAKTIKA_TEST_PG"));
        if (!env.open(QIODevice::ReadOnly))
            qFatal("the PostgreSQL test cluster's file %s cannot be read", qPrintable(env.fileName()));
        QString passwordFile;
        for (const QByteArray &line : env.readAll().split('\n')) {
            // Splits at the first equals sign, so a value may contain more of them:
            // PGTEST_PORT=5433 has eq at 11, giving the key PGTEST_PORT and the value 5433. Lines
            // without one and unknown keys are skipped.
            const qsizetype eq = line.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray key = line.left(eq);
            const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
            if (key == "PGTEST_PORT")
                out.port = value.toInt();
            else if (key == "PGTEST_USER")
                out.user = value;
            else if (key == "PGTEST_PASSWORD_FILE")
                passwordFile = value;
        }
        QFile pw(passwordFile);
        // A missing port stays 0 and toInt() turns a malformed one into 0, so one test catches
        // both.
        if (out.port <= 0 || out.user.isEmpty() || !pw.open(QIODevice::ReadOnly))
            qFatal("the PostgreSQL test cluster's file %s is incomplete", qPrintable(env.fileName()));
        out.password = QString::fromUtf8(pw.readAll()).trimmed();
        return out;
    }();
    return c;
}

QString url(const QString &database, const QString &user)
{
    // The password is not part of the address; callers pass it separately.
    return QStringLiteral("postgresql://127.0.0.1:%1/%2?user=%3")
        .arg(cluster().port)
        .arg(database, user.isEmpty() ? cluster().user : user);
}

namespace {

// Runs statements as the cluster's superuser in one of its databases.
void administer(const QString &database, const QStringList &statements)
{
    // A fresh name keeps this from replacing another open connection.
    const QString name = QStringLiteral("testserver-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(cluster().port);
        db.setDatabaseName(database);
        db.setUserName(cluster().user);
        db.setPassword(cluster().password);
        if (!db.open())
            qFatal("cannot reach the PostgreSQL test cluster: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        // Each statement is executed on its own, outside a transaction, which CREATE DATABASE
        // requires.
        for (const QString &sql : statements)
            if (!q.exec(sql))
                qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        // Lets go of the query's hold on the connection before it is closed and removed.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Emptied databases wait here: emptying one is much quicker than making one.
QStringList &freeDatabases()
{
    static QStringList names;
    return names;
}

} // namespace

QString takeDatabase()
{
    if (!freeDatabases().isEmpty()) {
        // Roles outlive the schema because they belong to the cluster, so rights they were granted
        // on the database are revoked one by one. Grantee 0 is PUBLIC, which the last statement
        // handles, and the owner is left alone. The statements run inside the named database,
        // since DROP SCHEMA acts on the current one.
        const QString name = freeDatabases().takeLast();
        // As new: no schema left, and the database's rights given back to everyone.
        administer(name, {QStringLiteral("SET client_min_messages = warning"), QStringLiteral("DROP SCHEMA public CASCADE"),
                          QStringLiteral("CREATE SCHEMA public"),
                          QStringLiteral("DO $$ DECLARE r record; BEGIN FOR r IN SELECT DISTINCT a.grantee::regrole::text "
                                         "AS who FROM pg_database d, aclexplode(d.datacl) a WHERE d.datname = "
                                         "current_database() AND a.grantee <> 0 AND a.grantee <> d.datdba LOOP EXECUTE "
                                         "format('REVOKE ALL ON DATABASE %I FROM %s', current_database(), r.who); END "
                                         "LOOP; END $$"),
                          QStringLiteral("GRANT CONNECT, TEMPORARY ON DATABASE %1 TO PUBLIC").arg(name)});
        return name;
    }
    // Generated here, never from input; the cluster goes with its run.
    const QString name = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128);
    // Connects to postgres because the new database does not exist yet. template0 permits an
    // encoding that differs from the cluster's default.
    administer(QStringLiteral("postgres"),
               {QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name)});
    return name;
}

void releaseDatabase(const QString &name)
{
    // Nothing is emptied here; that waits for takeDatabase(). A name must be released once only,
    // or two tests could be given the same database.
    freeDatabases() << name;
}

} // namespace TestServer
