#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

class Connection;

// A fresh database with the program's schema: an SQLite file in a temporary
// folder, or a database of its own on the test cluster's server.
class TestDatabase
{
public:
    enum class Engine { SQLite, PostgreSQL };

    explicit TestDatabase(bool withSchema = true);
    explicit TestDatabase(Engine engine, bool withSchema = true);
    ~TestDatabase();

    Engine engine() const { return m_engine; }
    bool onServer() const { return m_engine == Engine::PostgreSQL; }
    QString folder() const { return m_dir.path(); }
    QString path() const;
    // The "Database" setting that names it on the server with the cluster's
    // superuser; empty for a file.
    QString url() const;
    // On the server, the schema comes with the roles a classroom has: the
    // program's settings name one computer's own login (and the teacher's,
    // whose password is the administrator password typed in the program).
    QString programUrl() const;
    // That computer's password, and its login.
    static QString studentPassword();
    static QString teacherPassword();
    QString studentLogin() const;
    QString teacherLogin() const;
    // The group of the computers' logins.
    QString computersGroup() const;
    // Another computer of the classroom, with a login of its own (a random
    // password unless one is given), made as the setup command makes it.
    struct Computer
    {
        QString url; // its "Database" setting
        QString password;
        QString login;
    };
    Computer enrolComputer(const QString &hostName, const QString &password = {}) const;
    // Opens a program connection on it, as the program would.
    void open(Connection &connection) const;
    bool hasTable(const QString &name);
    // The database refuses writes of one kind (INSERT, UPDATE or DELETE) to
    // a table where the condition on NEW or OLD holds (always when empty),
    // failing with message, as a full disk or a rule of its own would;
    // until allowWrites(name, table). A trigger on either engine.
    void refuseWrites(const QString &name, const QString &event, const QString &table, const QString &message,
                      const QString &condition = {});
    void allowWrites(const QString &name, const QString &table);
    // Runs one statement with bound values; fails the test on error.
    void exec(const QString &sql, const QVariantList &binds = {});
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    QSqlDatabase db() const;

private:
    QTemporaryDir m_dir;
    QString m_connection;
    Engine m_engine = Engine::SQLite;
    QString m_serverDatabase;
    QString m_programUrl;
};

// Changes the working directory for the life of the object.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const QString &path);
    ~WorkingDirectory();

private:
    QString m_previous;
};
