#include "data/connection.h"

#include "data/errors.h"
#include "data/rowsource.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {

EngineError openFailure(const QString &fileName, const QString &reason)
{
    return EngineError(QStringLiteral("Не удалось открыть базу данных «%1» в рабочей папке «%2»: %3")
                           .arg(fileName, QDir::toNativeSeparators(QDir::currentPath()), reason));
}

} // namespace

Connection::Connection(const QString &objectName, QObject *parent)
    : QObject(parent), m_name(QStringLiteral("praktika-%1-%2").arg(objectName).arg(quintptr(this)))
{
    setObjectName(objectName);
}

Connection::~Connection()
{
    close();
}

void Connection::open(const QString &fileName)
{
    close();
    const QFileInfo info(fileName);
    if (!info.exists())
        throw openFailure(fileName, QStringLiteral("файл не найден."));
    if (!info.isFile() || !info.isReadable())
        throw openFailure(fileName, QStringLiteral("файл недоступен для чтения."));

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        // mode=rw: SQLite must never create a missing file behind our back.
        const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
        db.setDatabaseName(url.toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            const QString reason = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw openFailure(fileName, reason);
        }
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            const QString reason = probe.lastError().text();
            probe = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw openFailure(fileName, QStringLiteral("это не файл базы данных или он повреждён (%1).").arg(reason));
        }
    }
}

void Connection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

Transaction::Transaction(Connection &connection, std::initializer_list<RowSource *> touched)
    : m_db(connection.database()), m_touched(touched)
{
    if (!m_db.transaction())
        throw EngineError(QStringLiteral("Не удалось начать транзакцию: %1").arg(m_db.lastError().text()));
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    m_db.rollback();
    for (RowSource *rs : m_touched) {
        try {
            if (rs->isOpen())
                rs->open();
        } catch (...) {
            // The original failure is what the user is told about.
        }
    }
}

void Transaction::commit()
{
    if (!m_db.commit())
        throw EngineError(QStringLiteral("Не удалось сохранить изменения: %1").arg(m_db.lastError().text()));
    m_done = true;
}
