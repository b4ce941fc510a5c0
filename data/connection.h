#pragma once

#include "data/serveraddress.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

class RowSource;

// The database connection: the SQLite file, sought by a bare name in the
// current directory. Opening never creates the file.
class Connection : public QObject
{
    Q_OBJECT

public:
    explicit Connection(const QString &objectName, QObject *parent = nullptr);
    ~Connection() override;

    // Throws EngineError naming the file and the working directory.
    void open(const QString &fileName);
    // A PostgreSQL server through Qt's QPSQL driver. Throws EngineError
    // naming the server and the user, never the password.
    void openServer(const ServerAddress &address, const QString &password);
    bool isServer() const { return m_server; }
    // The server's login in use now; empty for the file.
    QString login() const { return m_server ? m_address.user : QString(); }
    // Logs in to the same server as another user. A refused login changes
    // nothing and returns false with the server's reason in *why; a server
    // that cannot be reached throws EngineError.
    bool switchLogin(const QString &user, const QString &password, QString *why = nullptr);

    // Closes the server connection now; the next step logs in as user.
    void dropLogin(const QString &user, const QString &password) noexcept;

    // After a failed statement on a server: whether the connection itself is
    // gone. It is then reopened once by the next step (reconnectIfLost).
    bool noteFailure();
    bool isLost() const { return m_lost; }
    // Before a step on a server: a connection that the server has ended (a
    // restart, a terminated session, a timeout) or that a failure left lost
    // is logged in again once, without waiting for a statement to fail on
    // it. Throws EngineError in the user's words, naming what (the step that
    // is not done), when the server cannot be reached, and inside a
    // transaction, which cannot go on on another connection.
    void reconnectIfLost(const QString &what = {});
    // Row sources to read again once the server is back: a transaction that
    // broke with the connection could not roll them back.
    void readAgainAfterReconnect(RowSource *rowSource);
    bool inTransaction() const { return m_transactions > 0; }
    // The program is closing: what a failed step leaves is dropped with the
    // row sources, so no message says that it is kept for another try, nor
    // that the user may try again.
    void setClosing() { m_closing = true; }

    // Whether a statement may be sent once more after the connection went
    // while it ran (outside a transaction only; inside one, nothing is).
    enum class Repeat {
        // It may have written: sent again only when the connection was found
        // gone before it went out.
        IfUnsent,
        // It writes nothing, or writes once however often it is sent (a
        // hand-in under its key): also when the connection went while it ran.
        Safe,
    };
    // Prepares query on this connection, logging in again first where the
    // connection is gone; preparing writes nothing, so a prepare that fails
    // with the connection is made once more after a new login.
    void prepare(QSqlQuery &query, const QString &sql, const QString &what);
    // Sends query (prepared, its values bound), or sql when given, as one
    // step. A query prepared on a connection that has since been replaced is
    // prepared again on the new one with the same values. Throws EngineError
    // with failureText(what, ...); query.lastError() keeps the server's error.
    void exec(QSqlQuery &query, Repeat repeat, const QString &what, const QString &sql = {});

    // What the user is shown as the database: the file's name or the server.
    QString shownName() const { return m_shown; }
    void close();
    bool isOpen() const;
    // Why the database cannot take a write now (a read-only file or folder,
    // another program's write lock), in words for the user; empty when it can.
    QString writeProblem() const;
    QString connectionName() const { return m_name; }
    QSqlDatabase database() const;

    // A failure of the database in Russian words for the user: what failed,
    // why, and the driver's own text only as a detail at the end. On the
    // file: what, then the driver's text.
    QString failureText(const QString &what, const QSqlError &error) const;

signals:
    // The connection is being replaced or closed: statements prepared on it end.
    void loginChanging();
    // A login has just been made (the first, another user's, or again after
    // a lost connection): what was set up on the old session is set up again.
    void loggedIn();

private:
    // Opens a connection as user beside this one and, once it stands, puts
    // it in this one's place. False with the server's reason when refused.
    bool replaceLogin(const QString &user, const QString &password, QString *reason);
    // The user's words for a step not done because the connection went.
    enum class Lost { Undone, MayHaveRun, LoginFailed };
    QString lostText(const QString &what, const QString &why, Lost lost, const QString &detail) const;

    friend class Transaction;

    QString m_name;
    QString m_fileName;
    bool m_server = false;
    QString m_shown;
    ServerAddress m_address;
    // Kept in memory for the session only, to log in again after a lost
    // connection; never written anywhere.
    QString m_password;
    bool m_lost = false;
    bool m_closing = false;
    int m_logins = 0;
    int m_transactions = 0;
    QList<QPointer<RowSource>> m_readAgain;
};

// Writes that belong together: committed whole, or rolled back with the
// row sources they touched read again, so memory never disagrees with the file.
class Transaction
{
public:
    Transaction(Connection &connection, std::initializer_list<RowSource *> touched);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Connection &m_connection;
    QSqlDatabase m_db;
    QList<RowSource *> m_touched;
    bool m_began = false;
    bool m_done = false;
};
