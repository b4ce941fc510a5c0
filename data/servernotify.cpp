#include "data/servernotify.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/rowsource.h"
#include "data/serverdocuments.h"

namespace ServerNotify {

namespace {

// How long tabs work from memory after the server could not be reached.
constexpr int QuietAfterFailureMs = 30000;

// The table a row source shows: its own, or the one its view reads.
QString tableOf(const RowSource *rowSource)
{
    const QString name = rowSource->tableName().toLower();
    return name == u"zapleksika" ? QStringLiteral("leksika") : name;
}

} // namespace

QStringList tables()
{
    return {QStringLiteral("teoria"), QStringLiteral("glava"), QStringLiteral("leksika"), QStringLiteral("test"),
            QStringLiteral("result"), ServerDocuments::tableName()};
}

QStringList statements()
{
    // Statement-level: a spreadsheet of words imported in one transaction
    // is one notification, and the server folds equal ones of a transaction.
    // pg_notify needs no rights, so the function runs as whoever changed
    // the table; its search path is fixed all the same.
    QStringList sql{
        QStringLiteral("CREATE FUNCTION praktika_notify_change() RETURNS trigger LANGUAGE plpgsql SECURITY INVOKER "
                       "SET search_path = pg_catalog, pg_temp AS $body$\n"
                       "BEGIN\n"
                       "  PERFORM pg_notify('%1', lower(TG_TABLE_NAME));\n"
                       "  RETURN NULL;\n"
                       "END\n"
                       "$body$")
            .arg(QLatin1String(Channel)),
        QStringLiteral("REVOKE ALL ON FUNCTION praktika_notify_change() FROM PUBLIC"),
    };
    for (const QString &table : tables())
        sql << QStringLiteral("CREATE TRIGGER praktika_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %1 "
                              "FOR EACH STATEMENT EXECUTE FUNCTION praktika_notify_change()")
                   .arg(table);
    return sql;
}

} // namespace ServerNotify

ServerChanges::ServerChanges(Connection *connection, const QList<RowSource *> &rowSources, QObject *parent)
    : QObject(parent), m_connection(connection), m_rowSources(rowSources)
{
    setObjectName(QStringLiteral("ServerChanges"));
    // A listening session ends with its connection: every new one listens again.
    connect(connection, &Connection::loggedIn, this, [this] {
        subscribe();
        // What was told between the old session and this one is lost.
        for (const QString &table : ServerNotify::tables()) {
            markStale(table);
            emit changed(table);
        }
    });
    for (RowSource *rs : rowSources) {
        // Opened again or closed by the program itself: nothing old is left in memory.
        connect(rs, &RowSource::rowsReset, this, [this, rs] {
            if (!m_reading && !rs->isLoaded())
                m_stale.remove(rs);
        });
        connect(rs, &QObject::destroyed, this, [this, rs] {
            m_stale.remove(rs);
            m_rowSources.removeAll(rs);
        });
    }
    if (connection->isServer() && connection->isOpen())
        subscribe();
}

ServerChanges::~ServerChanges() = default;

void ServerChanges::subscribe()
{
    if (!m_connection->isServer())
        return;
    QSqlDriver *driver = m_connection->database().driver();
    if (!driver || !driver->hasFeature(QSqlDriver::EventNotifications))
        return;
    connect(driver, &QSqlDriver::notification, this, &ServerChanges::notified, Qt::UniqueConnection);
    if (!driver->subscribedToNotifications().contains(QLatin1String(ServerNotify::Channel)))
        driver->subscribeToNotification(QLatin1String(ServerNotify::Channel));
}

void ServerChanges::notified(const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload)
{
    // This program's own writes are in its memory already.
    if (name != QLatin1String(ServerNotify::Channel) || source == QSqlDriver::SelfSource)
        return;
    // Any login may notify: only the names of the watched tables count.
    const QString table = payload.toString();
    if (!ServerNotify::tables().contains(table))
        return;
    markStale(table);
    emit changed(table);
}

void ServerChanges::markStale(const QString &table)
{
    // Rows not read yet are read as the server has them when first used.
    for (RowSource *rs : std::as_const(m_rowSources))
        if (rs->isOpen() && rs->isLoaded() && ServerNotify::tableOf(rs) == table)
            m_stale.insert(rs);
}

bool ServerChanges::serverAnswers()
{
    // A session the server ended is logged in again now: only a new session
    // hears what changes from here on.
    if (!m_quietUntil.hasExpired())
        return !m_connection->noteFailure();
    try {
        m_connection->reconnectIfLost();
        return true;
    } catch (const PraktikaError &) {
        m_quietUntil = QDeadlineTimer(ServerNotify::QuietAfterFailureMs);
        return false;
    }
}

void ServerChanges::readAgainIfStale(const QList<RowSource *> &rowSources)
{
    if (!m_connection->isServer() || !serverAnswers())
        return;
    for (RowSource *rs : rowSources)
        if (m_stale.contains(rs) && rs->state() != RowSource::State::Insert && rs->state() != RowSource::State::Edit)
            readAgain(rs);
}

void ServerChanges::readAgain(RowSource *rs)
{
    m_reading = true;
    m_stale.remove(rs);
    try {
        // Closed only by a read of ours that failed.
        if (rs->isOpen())
            rs->readAgain();
        else
            rs->open();
        m_reading = false;
    } catch (...) {
        m_reading = false;
        m_stale.insert(rs);
        throw;
    }
}
