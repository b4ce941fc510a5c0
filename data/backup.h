#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Copies of the database beside it, "<file>.YYYY-MM-DD.bak", written while
// the database is open (SQLite's online backup). The last 7 daily copies
// and one copy for each of the 4 weeks before them are kept.
namespace Backup {

QString copyName(const QString &databasePath, const QDate &day);
// The copies that lie beside the database, newest first.
QStringList copies(const QString &databasePath);

// Today's copy, written when the database changed since the newest copy and
// none was made today. Returns the copy written, or empty. Throws
// PraktikaError when it cannot be written.
QString makeDaily(QSqlDatabase db, const QString &databasePath, const QDate &today = QDate::currentDate());
// A copy now, as today's, before a change to the database. Throws PraktikaError.
QString makeNow(QSqlDatabase db, const QString &databasePath, const QDate &today = QDate::currentDate());
// Removes the copies beyond those kept.
void prune(const QString &databasePath);

// The whole of src copied into the file target, replaced at once. Throws.
void copyDatabase(QSqlDatabase src, const QString &target);
// Throws PraktikaError unless the file is an SQLite database that passes integrity_check.
void verify(const QString &file);

} // namespace Backup
