/*
 * Runs one SQL statement on the connection a QSqlDatabase already has open and walks its rows
 * through SQLite's C API. prepare() makes the reader, next() moves it to a row, and the column
 * readers look at that row, so they need a next() that returned true. Built without
 * PRAKTIKA_SQLITE_DIRECT, prepare() gives null and the caller reads another way.
 */
#include "data/sqlitereader.h"

#include <QSqlDriver>

#ifdef PRAKTIKA_SQLITE_DIRECT

#include <sqlite3.h>

std::unique_ptr<SqliteRows> SqliteRows::prepare(const QSqlDatabase &db, const QString &sql)
{
    if (db.driverName() != QLatin1String("QSQLITE") || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant holds the pointer itself, so its data is the address of a sqlite3*; the type
    // name checked above is what permits this cast.
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    if (!connection)
        return nullptr;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    // The length is in UTF-8 bytes, not characters: a Cyrillic letter counts as two.
    if (sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<SqliteRows>(new SqliteRows(statement));
}

SqliteRows::~SqliteRows()
{
    // Only the statement is owned here. The reader must go before the connection closes, since an
    // open statement keeps SQLite from closing it fully.
    sqlite3_finalize(m_statement);
}

bool SqliteRows::next()
{
    // Once this has returned false, don't call it again: SQLite would reset the statement and run
    // it from the start.
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        // Read at once, because the next call on the connection may replace the message and code.
        m_error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement)));
        m_errorCode = sqlite3_extended_errcode(sqlite3_db_handle(m_statement));
    }
    return false;
}

// As the Qt driver converts them (with its default, low-precision policy for
// floating point numbers).
QVariant SqliteRows::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    case SQLITE_NULL:
        // A null typed as a string: isNull() is true, yet isValid() is too.
        return QVariant(QMetaType::fromType<QString>());
    default: {
        const void *text = sqlite3_column_text16(m_statement, column);
        // The size is in bytes, two per UTF-16 unit: 6 bytes make 3 QChars. It is asked for after
        // the text, once the conversion is done.
        return QString(static_cast<const QChar *>(text), sqlite3_column_bytes16(m_statement, column) / 2);
    }
    }
}

qint64 SqliteRows::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QStringView SqliteRows::text(int column) const
{
    const void *text = sqlite3_column_text16(m_statement, column);
    if (!text)
        return {};
    return QStringView(static_cast<const QChar *>(text), sqlite3_column_bytes16(m_statement, column) / 2);
}

// For one column, call this before text() or value(): they convert a UTF-8 text to UTF-16 in
// place, which changes the bytes given here and invalidates an earlier view.
QByteArrayView SqliteRows::bytes(int column) const
{
    // Asked for a blob, SQLite hands a text over as it lies in the record.
    const void *data = sqlite3_column_blob(m_statement, column);
    // SQLite gives a null pointer for a zero-length blob as well as for a null, so the two look
    // alike here.
    return data ? QByteArrayView(static_cast<const char *>(data), sqlite3_column_bytes(m_statement, column))
                : QByteArrayView();
}

#else

std::unique_ptr<SqliteRows> SqliteRows::prepare(const QSqlDatabase &, const QString &)
{
    // No reader is ever made in this build; the methods below only satisfy the linker.
    return nullptr;
}

SqliteRows::~SqliteRows() = default;

bool SqliteRows::next()
{
    return false;
}

QVariant SqliteRows::value(int) const
{
    return {};
}

qint64 SqliteRows::integer(int) const
{
    return 0;
}

QStringView SqliteRows::text(int) const
{
    return {};
}

QByteArrayView SqliteRows::bytes(int) const
{
    return {};
}

#endif
