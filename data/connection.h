#pragma once

#include "data/serveraddress.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>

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
    // One attempt to log in again after a lost connection; throws
    // EngineError when the server still cannot be reached.
    void reconnectIfLost();
    // Row sources to read again once the server is back: a transaction that
    // broke with the connection could not roll them back.
    void readAgainAfterReconnect(RowSource *rowSource);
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
    // why, and the driver's own text only as a detail at the end.
    QString failureText(const QString &what, const QSqlError &error) const;

signals:
    // The connection is about to be reopened: statements prepared on it end.
    void loginChanging();
    // A login has just been made (the first, another user's, or again after
    // a lost connection): what was set up on the old session is set up again.
    void loggedIn();

private:
    // Opens a connection as user beside this one and, once it stands, puts
    // it in this one's place. False with the server's reason when refused.
    bool replaceLogin(const QString &user, const QString &password, QString *reason);

    QString m_name;
    QString m_fileName;
    bool m_server = false;
    QString m_shown;
    ServerAddress m_address;
    // Kept in memory for the session only, to log in again after a lost
    // connection; never written anywhere.
    QString m_password;
    bool m_lost = false;
    int m_logins = 0;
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
    bool m_done = false;
};
