#include "data/connection.h"

#include "data/errors.h"
#include "data/rowsource.h"
#include "data/serveraddress.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <utility>

namespace {

constexpr int BusyTimeoutMs = 5000;
// A server that does not answer within this is reported as unreachable.
constexpr int ConnectTimeoutS = 10;

// SQLITE_BUSY and SQLITE_LOCKED: another connection holds the file.
bool isLock(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 5 || code == 6;
}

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
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
        if (!db.open()) {
            const QString reason = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw openFailure(fileName, reason);
        }
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            const bool locked = isLock(probe.lastError());
            const QString reason = probe.lastError().text();
            probe = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            if (locked)
                throw openFailure(fileName, QStringLiteral("база данных занята другой программой, которая держит её "
                                                           "под исключительной блокировкой. Закройте ту программу "
                                                           "или повторите попытку позже (%1).")
                                                .arg(reason));
            throw openFailure(fileName, QStringLiteral("это не файл базы данных или он повреждён (%1).").arg(reason));
        }
    }
    m_fileName = info.absoluteFilePath();
    m_server = false;
    m_shown = fileName;
}

namespace {

// Logs db in as user; the password is not left in the connection's settings.
QString logIn(QSqlDatabase &db, const QString &user, const QString &password)
{
    db.setUserName(user);
    db.setPassword(password);
    QString reason;
    if (!db.open()) {
        reason = db.lastError().databaseText().trimmed();
        if (reason.isEmpty())
            reason = QStringLiteral("нет ответа");
    }
    db.setPassword(QString());
    return reason;
}

EngineError unreachable(const ServerAddress &address, const QString &user, const QString &reason)
{
    return EngineError(QStringLiteral("Не удалось подключиться к серверу базы данных «%1» (пользователь «%2»): "
                                      "%3. Проверьте, что сервер запущен и доступен с этого компьютера, и "
                                      "настройки «Database» и «DatabasePassword».")
                           .arg(address.shown(), user, reason));
}

} // namespace

void Connection::openServer(const ServerAddress &address, const QString &password)
{
    close();
    QString reason;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        if (!db.isValid()) {
            reason = QStringLiteral("в системе нет драйвера PostgreSQL для Qt (пакет libqt6sql6-psql)");
        } else {
            db.setHostName(address.host);
            db.setPort(address.port);
            db.setDatabaseName(address.database);
            QString options = QStringLiteral("connect_timeout=%1;application_name=praktika").arg(ConnectTimeoutS);
            if (!address.sslMode.isEmpty())
                options += QStringLiteral(";sslmode=") + address.sslMode;
            db.setConnectOptions(options);
            reason = logIn(db, address.user, password);
        }
        if (!reason.isEmpty()) {
            db.close();
            db = QSqlDatabase();
        }
    }
    if (!reason.isEmpty()) {
        QSqlDatabase::removeDatabase(m_name);
        throw unreachable(address, address.user, reason);
    }
    m_fileName.clear();
    m_server = true;
    m_shown = address.shown();
    m_address = address;
    m_password = password;
    m_lost = false;
    emit loggedIn();
}

bool Connection::replaceLogin(const QString &user, const QString &password, QString *reason)
{
    // A new connection under a new name: the old one serves until it is replaced.
    const QString name = QStringLiteral("praktika-%1-%2-%3").arg(objectName()).arg(quintptr(this)).arg(++m_logins);
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(database(), name);
        *reason = logIn(db, user, password);
        if (!reason->isEmpty()) {
            db.close();
            db = QSqlDatabase();
        }
    }
    if (!reason->isEmpty()) {
        QSqlDatabase::removeDatabase(name);
        return false;
    }
    emit loginChanging();
    {
        QSqlDatabase old = database();
        old.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_name = name;
    m_address.user = user;
    m_password = password;
    m_lost = false;
    emit loggedIn();
    return true;
}

bool Connection::switchLogin(const QString &user, const QString &password, QString *why)
{
    if (!m_server)
        throw EngineError(QStringLiteral("Вход под другим пользователем возможен только на сервере базы данных."));
    QString reason;
    if (replaceLogin(user, password, &reason))
        return true;
    // The server answers this connection still: the login itself was refused.
    QSqlQuery alive(database());
    if (database().isOpen() && alive.exec(QStringLiteral("SELECT 1"))) {
        if (why)
            *why = reason;
        return false;
    }
    m_lost = true;
    throw unreachable(m_address, user, reason);
}

void Connection::dropLogin(const QString &user, const QString &password) noexcept
{
    emit loginChanging();
    {
        QSqlDatabase db = database();
        db.close();
    }
    m_address.user = user;
    m_password = password;
    m_lost = true;
}

bool Connection::noteFailure()
{
    // The server's driver closes a connection that the server has dropped.
    if (m_server && !m_lost && !database().isOpen())
        m_lost = true;
    return m_lost;
}

void Connection::reconnectIfLost()
{
    if (!m_lost)
        return;
    QString reason;
    if (!replaceLogin(m_address.user, m_password, &reason))
        throw EngineError(QStringLiteral("Нет связи с сервером базы данных «%1» (%2). Ничего не изменено; "
                                         "повторите действие, когда сервер снова будет доступен.")
                              .arg(m_shown, reason));
    const QList<QPointer<RowSource>> readAgain = std::exchange(m_readAgain, {});
    for (RowSource *rs : readAgain) {
        if (rs && rs->isOpen())
            rs->open();
    }
}

void Connection::readAgainAfterReconnect(RowSource *rowSource)
{
    if (!m_readAgain.contains(rowSource))
        m_readAgain.append(rowSource);
}

QString Connection::failureText(const QString &what, const QSqlError &error) const
{
    const QString detail = error.text().trimmed();
    return detail.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, detail);
}

QString Connection::writeProblem() const
{
    if (m_server) {
        // The server's roles decide: a login that may not add results says so.
        QSqlQuery q(database());
        if (q.exec(QStringLiteral("SELECT has_table_privilege('result', 'INSERT')")) && q.next() && !q.value(0).toBool())
            return QStringLiteral("у пользователя сервера нет права записи в журнал результатов");
        return {};
    }
    const QFileInfo file(m_fileName);
    if (!file.isWritable())
        return QStringLiteral("файл базы данных доступен только для чтения");
    if (!QFileInfo(file.absolutePath()).isWritable())
        return QStringLiteral("папка базы данных «%1» доступна только для чтения")
            .arg(QDir::toNativeSeparators(file.absolutePath()));
    QSqlDatabase db = database();
    QSqlQuery q(db);
    // Asked without waiting: a write lock held elsewhere answers at once.
    q.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    QString problem;
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        problem = isLock(q.lastError()) ? QStringLiteral("другая программа сейчас изменяет базу данных")
                                        : QStringLiteral("запись невозможна (%1)").arg(q.lastError().text());
    } else {
        q.exec(QStringLiteral("ROLLBACK"));
    }
    q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(BusyTimeoutMs));
    return problem;
}

void Connection::close()
{
    m_password.fill(u'\0');
    m_password.clear();
    m_lost = false;
    m_readAgain.clear();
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
    : m_connection(connection), m_touched(touched)
{
    connection.reconnectIfLost();
    m_db = connection.database();
    if (!m_db.transaction())
        throw EngineError(QStringLiteral("Не удалось начать транзакцию: %1").arg(m_db.lastError().text()));
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    if (m_db.isOpen())
        m_db.rollback();
    // The server dropped what was not committed along with the connection;
    // the row sources are read again once it is back.
    if (m_connection.noteFailure()) {
        for (RowSource *rs : m_touched)
            m_connection.readAgainAfterReconnect(rs);
        return;
    }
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
