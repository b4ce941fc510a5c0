#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSqlDriver>
#include <QStringList>

class Connection;
class RowSource;

// A classroom server tells the computers what changed (LISTEN/NOTIFY).
namespace ServerNotify {

// The one channel; the payload is the changed table's name, in lower case.
inline constexpr char Channel[] = "praktika_changed";

// The triggers that notify on a change of the course or the register.
QStringList statements();
// The tables whose changes are told.
QStringList tables();

} // namespace ServerNotify

// What others change on the server: each notification marks the row sources
// over the changed table stale; they are read again where the program asks
// for it (when a tab is entered), never by themselves. A file has no
// notifications, so nothing is ever stale there.
class ServerChanges : public QObject
{
    Q_OBJECT

public:
    // Listens on the connection's every login; rowSources are the ones a
    // notification may mark stale.
    ServerChanges(Connection *connection, const QList<RowSource *> &rowSources, QObject *parent = nullptr);
    ~ServerChanges() override;

    bool isStale(const RowSource *rowSource) const { return m_stale.contains(rowSource); }
    // Reads the stale ones among rowSources again, each keeping its current
    // row (by id) and filter. One with an addition or edit pending stays as
    // it is, and stale; so do all while the server cannot be reached.
    // Throws EngineError when a read fails.
    void readAgainIfStale(const QList<RowSource *> &rowSources);

signals:
    // Another program changed the table (or, after a new login, may have:
    // what was told meanwhile never reached this program).
    void changed(const QString &table);

private:
    void subscribe();
    void notified(const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload);
    void markStale(const QString &table);
    bool serverAnswers();
    void readAgain(RowSource *rowSource);

    Connection *m_connection;
    QList<RowSource *> m_rowSources;
    QSet<const RowSource *> m_stale;
    bool m_reading = false;
    // After a failed attempt to reach the server from a tab, the next tabs
    // work from memory for a while instead of waiting for it each time.
    QDeadlineTimer m_quietUntil;
};
