#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// A fresh database with the program's schema in a temporary folder.
class TestDatabase
{
public:
    explicit TestDatabase(bool withSchema = true);
    ~TestDatabase();

    QString folder() const { return m_dir.path(); }
    QString path() const;
    // Runs one statement with bound values; fails the test on error.
    void exec(const QString &sql, const QVariantList &binds = {});
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    QSqlDatabase db() const;

private:
    QTemporaryDir m_dir;
    QString m_connection;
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
