#include "data/connection.h"

#include "data/errors.h"
#include "data/rowsource.h"
#include "data/serveraddress.h"
#include "data/sqlitefailure.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <utility>

#ifdef PRAKTIKA_LIBPQ
#include <QLibrary>
#include <libpq-fe.h>
#if __has_include(<poll.h>)
#include <poll.h>
#endif
#endif

namespace {

constexpr int BusyTimeoutMs = 5000;
// A server that does not answer within this is reported as unreachable.
constexpr int ConnectTimeoutS = 10;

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
    if (info.isDir())
        throw openFailure(fileName, QStringLiteral("это папка, а не файл базы данных."));
    if (!info.isFile() || !info.isReadable())
        throw openFailure(fileName, QStringLiteral("файл недоступен для чтения."));

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        // mode=rw: SQLite must never create a missing file behind our back.
        const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
        db.setDatabaseName(url.toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
        if (!db.open()) {
            const QString reason = SqliteFailure::why(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw openFailure(fileName, reason);
        }
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            const int code = SqliteFailure::code(probe.lastError());
            const QString detail = SqliteFailure::detail(probe.lastError());
            probe = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            if (SqliteFailure::isLock(code))
                throw openFailure(fileName, QStringLiteral("база данных занята другой программой, которая держит её "
                                                           "под исключительной блокировкой. Закройте ту программу "
                                                           "или повторите попытку позже. Подробности: %1")
                                                .arg(detail));
            throw openFailure(fileName, SqliteFailure::why(code, detail));
        }
    }
    m_fileName = info.absoluteFilePath();
    m_server = false;
    m_shown = fileName;
}

namespace {

// Logs db in as user; the password is not left in the connection's settings.
// The server's or the driver's reason when it is refused; empty on success.
QString logIn(QSqlDatabase &db, const QString &user, const QString &password)
{
    db.setUserName(user);
    db.setPassword(password);
    QString reason;
    if (!db.open()) {
        reason = db.lastError().databaseText().simplified();
        if (reason.isEmpty())
            reason = db.lastError().driverText().simplified();
    }
    db.setPassword(QString());
    return reason;
}

// What failed on the server: the error's SQLSTATE. Errors that end a
// session may reach the program without it (libpq drops it when the closed
// connection is what it reports), refused logins always do: those are
// known by the server's and libpq's own words.
QString codeOf(const QString &nativeCode, const QString &text)
{
    static const QRegularExpression sqlState(QStringLiteral("^[0-9A-Z]{5}$"));
    if (sqlState.match(nativeCode).hasMatch())
        return nativeCode;
    static const std::pair<const char *, const char *> known[] = {
        {"57P01", "due to administrator command"},
        {"57P02", "crash of another server process"},
        {"57P03", "the database system is shutting down"},
        {"57P03", "the database system is starting up"},
        {"57P03", "the database system is not yet accepting connections"},
        {"57P03", "the database system is in recovery mode"},
        {"25P03", "idle-in-transaction timeout"},
        {"53300", "too many clients"},
        {"53300", "too many connections"},
        {"53300", "remaining connection slots are reserved"},
        {"28P01", "password authentication failed"},
        {"42501", "permission denied"},
        {"refused", "Connection refused"},
        {"timeout", "timeout expired"},
    };
    for (const auto &[code, words] : known)
        if (text.contains(QLatin1StringView(words), Qt::CaseInsensitive))
            return QLatin1StringView(code);
    return {};
}

// Errors after which the server has ended the session.
bool endsSession(const QString &code)
{
    return code == u"57P01" || code == u"57P02" || code == u"25P03" || code.startsWith(u"08");
}

QString explanation(const QString &code, const QString &user)
{
    if (code == u"57014")
        return QStringLiteral("сервер прервал запрос, потому что он выполнялся дольше, чем разрешено. Повторите "
                              "действие немного позже");
    if (code == u"55P03")
        return QStringLiteral("нужные записи сейчас заблокированы другим пользователем, и сервер не дождался их "
                              "освобождения. Повторите действие через минуту");
    if (code == u"42501")
        return QStringLiteral("у пользователя сервера «%1» нет права на это действие").arg(user);
    if (code == u"23505")
        return QStringLiteral("на сервере уже есть запись с таким значением, а оно должно быть единственным");
    if (code == u"57P01")
        return QStringLiteral("сервер завершил сеанс программы (сервер перезапускают или сеанс закрыл администратор)");
    if (code == u"57P02")
        return QStringLiteral("сервер аварийно перезапускается");
    if (code == u"57P03")
        return QStringLiteral("сервер сейчас запускается или останавливается");
    if (code == u"25P03")
        return QStringLiteral("сервер завершил сеанс программы, потому что начатое изменение слишком долго не "
                              "продолжалось");
    if (code == u"53300")
        return QStringLiteral("на сервере сейчас слишком много подключений");
    if (code == u"28P01")
        return QStringLiteral("сервер не принял пароль пользователя «%1»").arg(user);
    if (code == u"refused")
        return QStringLiteral("сервер не запущен или недоступен с этого компьютера");
    if (code == u"timeout")
        return QStringLiteral("сервер не ответил вовремя");
    return {};
}

// The server's own words, on one line, for the end of a message.
QString detailOf(const QSqlError &error)
{
    QString detail = error.databaseText().simplified();
    if (detail.endsWith(QStringLiteral(" ()")))
        detail.chop(3);
    else if (detail.endsWith(QStringLiteral("()")))
        detail.chop(2);
    return detail.isEmpty() ? error.driverText().simplified() : detail;
}

// A step named as a sentence of its own.
QString sentence(const QString &what)
{
    QString s = what.trimmed();
    while (s.endsWith(u'.'))
        s.chop(1);
    return s.isEmpty() ? QStringLiteral("Действие не выполнено.") : s + u'.';
}

EngineError unreachable(const ServerAddress &address, const QString &user, const QString &why, const QString &detail)
{
    QString text = QStringLiteral("Не удалось подключиться к серверу базы данных «%1» (пользователь «%2»): %3. "
                                  "Проверьте, что сервер запущен и доступен с этого компьютера, и настройки "
                                  "«Database» и «DatabasePassword».")
                       .arg(address.shown(), user, why);
    if (!detail.isEmpty())
        text += QStringLiteral(" Подробности: ") + detail;
    return EngineError(text);
}

// A refused login in words for the user.
QString loginWhy(const QString &reason, const QString &user)
{
    const QString why = explanation(codeOf({}, reason), user);
    return why.isEmpty() ? QStringLiteral("сервер не принял подключение") : why;
}

#ifdef PRAKTIKA_LIBPQ
// The driver's libpq connection; Qt names its type as libpq's header
// declares it or as the structure behind it.
PGconn *libpqConnection(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// The calls of libpq the check makes, taken from the library Qt's driver has
// loaded (the same one, by its run-time name) once there is a server
// connection: the program is not linked to libpq, so a program on a file
// never loads it nor what it pulls in (TLS, Kerberos, LDAP). Null when the
// library or a call is not found; the check then knows nothing.
struct Libpq
{
    decltype(&PQsocket) socket = nullptr;
    decltype(&PQstatus) status = nullptr;
    decltype(&PQconsumeInput) consumeInput = nullptr;
};

const Libpq *libpq()
{
    static const Libpq calls = [] {
        Libpq c;
        QLibrary library(QStringLiteral(PRAKTIKA_LIBPQ_FILE));
        if (!library.load())
            return c;
        c.socket = reinterpret_cast<decltype(&PQsocket)>(library.resolve("PQsocket"));
        c.status = reinterpret_cast<decltype(&PQstatus)>(library.resolve("PQstatus"));
        c.consumeInput = reinterpret_cast<decltype(&PQconsumeInput)>(library.resolve("PQconsumeInput"));
        return c;
    }();
    return calls.socket && calls.status && calls.consumeInput ? &calls : nullptr;
}
#endif

// Whether the server has ended the session (a restart, a terminated
// session, a timeout): it has then closed its end of the connection. Asked
// without waiting and, where the system tells a closed end from bytes that
// wait, without reading anything: notifications stay for the driver.
bool sessionEnded(const QSqlDatabase &db)
{
    // QPSQL counts a connection open while libpq holds it usable.
    if (!db.isOpen())
        return true;
#ifdef PRAKTIKA_LIBPQ
    PGconn *pg = libpqConnection(db);
    const Libpq *pq = pg ? libpq() : nullptr;
    if (!pq)
        return false;
    const int socket = pq->socket(pg);
    if (socket < 0)
        return true;
#ifdef POLLRDHUP
    pollfd polled{socket, short(POLLIN | POLLRDHUP), 0};
    if (poll(&polled, 1, 0) <= 0)
        return false;
    return (polled.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    // What waits is read: the server's last words, then the closed end.
    for (int i = 0; i < 3 && pq->status(pg) == CONNECTION_OK; ++i)
        if (!pq->consumeInput(pg))
            break;
    return pq->status(pg) != CONNECTION_OK;
#endif
#else
    return false;
#endif
}

} // namespace

void Connection::openServer(const ServerAddress &address, const QString &password)
{
    close();
    QString reason;
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        if (!db.isValid()) {
            why = QStringLiteral("в системе нет драйвера PostgreSQL для Qt (пакет libqt6sql6-psql)");
        } else {
            db.setHostName(address.host);
            db.setPort(address.port);
            db.setDatabaseName(address.database);
            QString options = QStringLiteral("connect_timeout=%1;application_name=praktika").arg(ConnectTimeoutS);
            if (!address.sslMode.isEmpty())
                options += QStringLiteral(";sslmode=") + address.sslMode;
            db.setConnectOptions(options);
            reason = logIn(db, address.user, password);
            if (!reason.isEmpty())
                why = loginWhy(reason, address.user);
        }
        if (!why.isEmpty()) {
            db.close();
            db = QSqlDatabase();
        }
    }
    if (!why.isEmpty()) {
        QSqlDatabase::removeDatabase(m_name);
        throw unreachable(address, address.user, why, reason);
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
    // The old connection goes before its statements: they end with it on the
    // server, and nothing is sent for them to a connection that may be dead.
    {
        QSqlDatabase old = database();
        old.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_name = name;
    emit loginChanging();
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
    // A server that answers this connection (again) refused the login itself.
    if (!m_lost && sessionEnded(database()))
        m_lost = true;
    if (m_lost) {
        try {
            reconnectIfLost();
        } catch (const EngineError &) {
            throw unreachable(m_address, user, loginWhy(reason, user), reason);
        }
    }
    QSqlQuery alive(database());
    if (database().isOpen() && alive.exec(QStringLiteral("SELECT 1"))) {
        if (why)
            *why = reason;
        return false;
    }
    m_lost = true;
    throw unreachable(m_address, user, loginWhy(reason, user), reason);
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
    // QPSQL counts a connection open while libpq holds it usable.
    if (m_server && !m_lost && !database().isOpen())
        m_lost = true;
    return m_lost;
}

void Connection::reconnectIfLost(const QString &what)
{
    if (!m_server)
        return;
    if (m_transactions > 0) {
        // What the transaction wrote went with the connection; the rest of
        // it must not run on another one.
        if (m_lost)
            throw EngineError(lostText(what, {}, Lost::Undone, {}));
        return;
    }
    if (!m_lost && sessionEnded(database()))
        m_lost = true;
    if (!m_lost)
        return;
    QString reason;
    if (!replaceLogin(m_address.user, m_password, &reason))
        throw EngineError(lostText(what, loginWhy(reason, m_address.user), Lost::LoginFailed, reason));
    QList<QPointer<RowSource>> readAgain = std::exchange(m_readAgain, {});
    while (!readAgain.isEmpty()) {
        RowSource *rs = readAgain.constFirst();
        try {
            if (rs)
                rs->readAgain();
        } catch (...) {
            m_readAgain = readAgain + m_readAgain;
            throw;
        }
        readAgain.removeFirst();
    }
}

void Connection::readAgainAfterReconnect(RowSource *rowSource)
{
    if (!m_readAgain.contains(rowSource))
        m_readAgain.append(rowSource);
}

void Connection::prepare(QSqlQuery &query, const QString &sql, const QString &what)
{
    reconnectIfLost(what);
    if (query.driver() != database().driver())
        query = QSqlQuery(database());
    if (query.prepare(sql))
        return;
    // Preparing writes nothing: on a connection found gone it is made again.
    if (noteFailure() && m_transactions == 0) {
        reconnectIfLost(what);
        query = QSqlQuery(database());
        if (query.prepare(sql))
            return;
        noteFailure();
    }
    throw EngineError(failureText(what, query.lastError()));
}

void Connection::exec(QSqlQuery &query, Repeat repeat, const QString &what, const QString &sql)
{
    const auto send = [&] { return sql.isEmpty() ? query.exec() : query.exec(sql); };
    // The same statement, with the same values, on the connection now in place.
    const auto again = [&] {
        if (query.driver() == database().driver())
            return;
        const bool forwardOnly = query.isForwardOnly();
        if (sql.isEmpty()) {
            const QString text = query.lastQuery();
            const QVariantList values = query.boundValues();
            QSqlQuery fresh(database());
            fresh.setForwardOnly(forwardOnly);
            prepare(fresh, text, what);
            for (qsizetype i = 0; i < values.size(); ++i)
                fresh.bindValue(int(i), values[i]);
            query = std::move(fresh);
        } else {
            query = QSqlQuery(database());
            query.setForwardOnly(forwardOnly);
        }
    };
    reconnectIfLost(what);
    again();
    if (send())
        return;
    if (noteFailure() && m_transactions == 0) {
        // Gone while it ran: the server may have done it before the reply.
        if (repeat == Repeat::IfUnsent) {
            const QString detail = detailOf(query.lastError());
            const QString code = codeOf(query.lastError().nativeErrorCode(), detail);
            throw EngineError(lostText(what, explanation(code, m_address.user), Lost::MayHaveRun, detail));
        }
        reconnectIfLost(what);
        again();
        if (send())
            return;
        noteFailure();
    }
    throw EngineError(failureText(what, query.lastError()));
}

QString Connection::lostText(const QString &what, const QString &why, Lost lost, const QString &detail) const
{
    QString text = QStringLiteral("Связь с сервером базы данных «%1» прервалась").arg(m_shown);
    if (lost == Lost::LoginFailed)
        text += QStringLiteral(", и подключиться снова не удалось: ") + why;
    else if (!why.isEmpty())
        text += QStringLiteral(": ") + why;
    text += QStringLiteral(". ") + sentence(what);
    if (m_transactions > 0)
        text += QStringLiteral(" Начатые изменения на сервере не сохранены.");
    else if (lost == Lost::MayHaveRun)
        text += QStringLiteral(" Ответ сервера не дошёл: возможно, сервер успел это сохранить.");
    if (!m_closing)
        text += lost == Lost::LoginFailed
                    ? QStringLiteral(" Введённое не пропало: повторите действие, когда сервер снова будет доступен.")
                    : QStringLiteral(" Введённое не пропало: при следующем действии программа подключится снова.");
    if (!detail.isEmpty())
        text += QStringLiteral(" Подробности: ") + detail;
    return text;
}

QString Connection::failureText(const QString &what, const QSqlError &error) const
{
    if (!m_server)
        return SqliteFailure::text(what, error, m_closing ? SqliteFailure::Advice::Left : SqliteFailure::Advice::Given);
    const QString detail = detailOf(error);
    const QString code = codeOf(error.nativeErrorCode(), detail);
    const QString why = explanation(code, m_address.user);
    if (m_lost || !database().isOpen() || endsSession(code))
        return lostText(what, why, Lost::Undone, detail);
    QString text = sentence(what);
    text.chop(1);
    text += QStringLiteral(": ") + (why.isEmpty() ? QStringLiteral("сервер базы данных отказал") : why) + u'.';
    if (!detail.isEmpty())
        text += QStringLiteral(" Подробности: ") + detail;
    return text;
}

QString Connection::writeProblem() const
{
    if (m_server) {
        // The server's roles decide: a computer's login writes no register
        // row itself, it hands in through the server's scoring.
        QSqlQuery q(database());
        if (q.exec(QStringLiteral("SELECT has_function_privilege('praktika_hand_in(uuid, text, text, date, "
                                  "integer[], text[])', 'EXECUTE')"))
            && q.next() && !q.value(0).toBool())
            return QStringLiteral("у пользователя сервера нет права сдавать тесты");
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
        const int code = SqliteFailure::code(q.lastError());
        problem = SqliteFailure::isLock(code) ? QStringLiteral("другая программа сейчас изменяет базу данных")
                                              : QStringLiteral("%1 (подробности: %2)")
                                                    .arg(SqliteFailure::reason(code), SqliteFailure::detail(q.lastError()));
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

namespace {

const QString BeginWhat = QStringLiteral("Изменения не начаты, на сервере ничего не изменено");
const QString CommitWhat = QStringLiteral("Изменения не сохранены");
// The reply to a commit was lost: the server may have stored it.
const QString CommitLostWhat = QStringLiteral("Неизвестно, успел ли сервер сохранить изменения: программа прочитает "
                                              "данные с сервера заново, когда подключится снова");

} // namespace

Transaction::Transaction(Connection &connection, std::initializer_list<RowSource *> touched)
    : m_connection(connection), m_touched(touched)
{
    connection.reconnectIfLost(BeginWhat);
    m_db = connection.database();
    if (!m_db.transaction()) {
        // BEGIN wrote nothing: on a connection found gone it is sent once
        // more after a new login.
        if (connection.m_transactions == 0 && connection.noteFailure()) {
            m_db = QSqlDatabase();
            connection.reconnectIfLost(BeginWhat);
            m_db = connection.database();
            if (m_db.transaction()) {
                m_began = true;
                ++connection.m_transactions;
                return;
            }
        }
        connection.noteFailure();
        if (!connection.isServer())
            throw EngineError(SqliteFailure::text(QStringLiteral("Изменения не начаты, в базе данных ничего не изменено"),
                                                  m_db.lastError()));
        throw EngineError(connection.failureText(BeginWhat, m_db.lastError()));
    }
    m_began = true;
    ++connection.m_transactions;
}

Transaction::~Transaction()
{
    if (m_began)
        --m_connection.m_transactions;
    if (m_done)
        return;
    if (m_db.isOpen())
        m_db.rollback();
    // The server dropped what was not committed along with the connection;
    // the row sources are read again once it is back. A change left pending
    // was the transaction's own: it goes with it, as the rollback drops it.
    if (m_connection.noteFailure()) {
        for (RowSource *rs : m_touched) {
            rs->cancel();
            m_connection.readAgainAfterReconnect(rs);
        }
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
    if (m_db.commit()) {
        m_done = true;
        return;
    }
    const QSqlError error = m_db.lastError();
    if (!m_connection.isServer())
        throw EngineError(SqliteFailure::text(QStringLiteral("Изменения не сохранены"), error));
    // Told as a step of its own: the transaction is over either way.
    if (m_began) {
        --m_connection.m_transactions;
        m_began = false;
    }
    const bool lost = m_connection.noteFailure();
    throw EngineError(m_connection.failureText(lost ? CommitLostWhat : CommitWhat, error));
}
