#pragma once

#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3_stmt;

// A whole table read straight through SQLite, without the driver's per-row
// cache: the values come out as the Qt driver gives them. Only possible when
// the driver runs on the very SQLite library the program links.
class SqliteRows
{
public:
    // Null when the fast path cannot be taken here (another driver, a driver
    // with its own SQLite inside, a statement SQLite refuses): the caller
    // then reads through QSqlQuery, which reports its own errors.
    static std::unique_ptr<SqliteRows> prepare(const QSqlDatabase &db, const QString &sql);
    ~SqliteRows();
    SqliteRows(const SqliteRows &) = delete;
    SqliteRows &operator=(const SqliteRows &) = delete;

    // False at the end and on failure; error() then tells which.
    bool next();
    QVariant value(int column) const;
    // For scans of many rows, without a QVariant per value: an integer
    // column (null as 0), and a text column as a view that lasts until next().
    qint64 integer(int column) const;
    QStringView text(int column) const;
    // A text or blob column's bytes as stored, in the database's own text
    // encoding (UTF-8 or UTF-16), neither converted nor copied; until next().
    // Two texts are equal exactly when their bytes are.
    QByteArrayView bytes(int column) const;
    QString error() const { return m_error; }
    // SQLite's extended result code of the failure; 0 while there is none.
    int errorCode() const { return m_errorCode; }

private:
    explicit SqliteRows(sqlite3_stmt *statement) : m_statement(statement) {}
    sqlite3_stmt *m_statement;
    QString m_error;
    int m_errorCode = 0;
};
