#pragma once

#include <QSqlError>
#include <QString>

// SQLite's failures in the user's words: a Russian sentence for SQLite's
// result code, SQLite's own English after it only as a detail.
namespace SqliteFailure {

// SQLite's result codes that the program tells apart (the numbers are
// SQLite's own, stable across its versions).
enum Code : int {
    Error = 1,
    Perm = 3,
    Busy = 5,
    Locked = 6,
    ReadOnly = 8,
    IoError = 10,
    Corrupt = 11,
    Full = 13,
    CantOpen = 14,
    Constraint = 19,
    Auth = 23,
    NotADatabase = 26,
    ReadOnlyDbMoved = 1032,
    ReadOnlyDirectory = 1544,
    CantOpenIsDir = 526,
};

// The result code of a failure that Qt's SQLite driver reports, extended
// where SQLite gave one; 0 when it carries none.
int code(const QSqlError &error);
inline int primary(int code)
{
    return code & 0xff;
}
// Another connection holds the file (SQLITE_BUSY, SQLITE_LOCKED).
inline bool isLock(int code)
{
    return primary(code) == Busy || primary(code) == Locked;
}

// Why, for a result code: a Russian sentence without its final stop.
QString reason(int code);
// What the user may do about it (try again), a sentence of its own; empty
// where trying again changes nothing.
QString advice(int code);
// SQLite's words of a failure, on one line, without Qt's own.
QString detail(const QSqlError &error);

// Whether the message ends with the advice: not when there is no next try
// (the program is closing).
enum class Advice { Given, Left };
// "What: why. Advice. Подробности: SQLite's words." What names the step not done.
QString text(const QString &what, int code, const QString &detail, Advice withAdvice = Advice::Given);
QString text(const QString &what, const QSqlError &error, Advice withAdvice = Advice::Given);
// Only why, the advice and the detail, for a message that names the step itself.
QString why(int code, const QString &detail, Advice withAdvice = Advice::Given);
QString why(const QSqlError &error, Advice withAdvice = Advice::Given);

} // namespace SqliteFailure
