#pragma once

// A benchmark's own throw-away PostgreSQL cluster, started and stopped by
// the tests' script (tests/support/pgcluster.sh) and reached through the
// tests' helper (TestServer), which it points at the cluster's file.

#include <QByteArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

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
