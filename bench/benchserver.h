#pragma once

// A benchmark's own throw-away PostgreSQL cluster, started and stopped by
// the tests' script (tests/support/pgcluster.sh) and reached through the
// tests' helper (TestServer), which it points at the cluster's file; and a
// course on it as the setup command makes one.

#include "app/setup.h"
#include "benchdb.h"
#include "data/errors.h"
#include "support/testserver.h"

#include <QByteArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

class BenchCluster
{
public:
    BenchCluster() = default;
    BenchCluster(const BenchCluster &) = delete;
    BenchCluster &operator=(const BenchCluster &) = delete;
    ~BenchCluster() { stop(); }

    // script is tests/support/pgcluster.sh. False, with the reason in *why,
    // when no cluster can be started here: PostgreSQL or Qt's driver for it
    // not installed, or the server failed.
    bool start(const QString &script, QString *why)
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            *why = QStringLiteral("Qt's PostgreSQL driver is not installed (libqt6sql6-psql; scripts/install-deps.sh "
                                  "installs it)");
            return false;
        }
        if (!m_dir.isValid()) {
            *why = QStringLiteral("no temporary folder for the cluster's file");
            return false;
        }
        // A file of this run's own: the script never shares this cluster.
        m_envFile = m_dir.filePath(QStringLiteral("pgcluster.env"));
        m_script = script;
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("sh"), {m_script, QStringLiteral("start"), m_envFile});
        if (!run.waitForFinished(180000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            *why = QString::fromLocal8Bit(run.readAll()).trimmed();
            if (why->isEmpty())
                *why = run.errorString();
            stop();
            return false;
        }
        qputenv("PRAKTIKA_TEST_PG", m_envFile.toLocal8Bit());
        return true;
    }

    void stop()
    {
        if (m_envFile.isEmpty())
            return;
        QProcess::execute(QStringLiteral("sh"), {m_script, QStringLiteral("stop"), m_envFile});
        m_envFile.clear();
    }

private:
    QTemporaryDir m_dir;
    QString m_script;
    QString m_envFile;
};

// A database of the cluster with the program's schema, the classroom's
// logins and rights, as "praktika-setup --server" makes it.
struct BenchCourse
{
    QString database;
    Setup::ServerLogins logins;

    // The "Database" setting through the teacher's login, as a computer is
    // enrolled with it.
    QString teacherUrl() const
    {
        return TestServer::url(database, logins.teacher) + QStringLiteral("&teacher=") + logins.teacher;
    }

    // A connection of its own to the database; the benchmark ends when it
    // does not open.
    QSqlDatabase openAs(const QString &name, const QString &user, const QString &password) const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(TestServer::cluster().port);
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password);
        if (!db.open())
            benchFail(db.lastError().text());
        return db;
    }

    // The same as the cluster's superuser, the schema's owner, who may write
    // what no login of the classroom may.
    QSqlDatabase openAsOwner(const QString &name) const
    {
        return openAs(name, TestServer::cluster().user, TestServer::cluster().password);
    }

    // fill(QSqlDatabase) adds rows as the schema's owner, on a connection
    // closed after it.
    template <typename Fill>
    void fillAsOwner(Fill &&fill) const
    {
        const QString name = QStringLiteral("bench-fill");
        {
            QSqlDatabase db = openAsOwner(name);
            fill(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

// Starts the cluster with script (tests/support/pgcluster.sh) for the
// benchmark named bench and makes a course on it, from courseFolder and its
// documents from documentsFolder when given; the
// teacher's password is a new one of this run. Ends the benchmark, with the
// reason, when there is no server to measure against or the course cannot
// be made.
inline BenchCourse startBenchCourse(BenchCluster &cluster, const QString &script, const char *bench,
                                    const QString &courseFolder = {}, const QString &documentsFolder = {})
{
    QString why;
    if (!cluster.start(script, &why)) {
        std::fprintf(stderr, "%s: no PostgreSQL server to measure against: %s\n", bench, qPrintable(why));
        std::exit(1);
    }
    BenchCourse course;
    course.database = TestServer::takeDatabase();
    course.logins.computers = QStringLiteral("b") + course.database.mid(2, 16);
    course.logins.teacher = course.database + QStringLiteral("_t");
    course.logins.teacherPassword = QUuid::createUuid().toString(QUuid::Id128);
    try {
        Setup::createServerDatabase(TestServer::url(course.database), TestServer::cluster().password, courseFolder,
                                    documentsFolder, course.logins);
    } catch (const PraktikaError &e) {
        benchFail(e.message());
    }
    return course;
}
