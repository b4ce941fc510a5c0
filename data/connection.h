#pragma once

#include <QObject>
#include <QSqlDatabase>

class RowSource;
struct ServerAddress;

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
    // What the user is shown as the database: the file's name or the server.
    QString shownName() const { return m_shown; }
    void close();
    bool isOpen() const;
    // Why the database cannot take a write now (a read-only file or folder,
    // another program's write lock), in words for the user; empty when it can.
    QString writeProblem() const;
    QString connectionName() const { return m_name; }
    QSqlDatabase database() const;

private:
    QString m_name;
    QString m_fileName;
    bool m_server = false;
    QString m_shown;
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
    QSqlDatabase m_db;
    QList<RowSource *> m_touched;
    bool m_done = false;
};
