#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Copies of the database beside it, "<file>.YYYY-MM-DD.bak", written while
// the database is open (SQLite's online backup). The last 7 daily copies
// and one copy for each of the 4 weeks before them are kept. A copy made
// before the setup command changes the database has a name of its own,
// "<file>.YYYY-MM-DD.before-<change>-HHMMSS.bak", so that it never takes a
// daily copy's place (the one being restored, say); the last 10 are kept.
namespace Backup {

QString copyName(const QString &databasePath, const QDate &day);
// The copies that lie beside the database, newest first.
QStringList copies(const QString &databasePath);

// Today's copy, written when the database changed since the newest copy and
// none was made today. Returns the copy written, or empty. Throws
// PraktikaError when it cannot be written.
QString makeDaily(QSqlDatabase db, const QString &databasePath, const QDate &today = QDate::currentDate());
// A copy now, as today's. Throws PraktikaError.
QString makeNow(QSqlDatabase db, const QString &databasePath, const QDate &today = QDate::currentDate());
// A copy now, before a change (a short Latin word: "restore", "import").
// Returns its path. Throws PraktikaError.
QString makeBeforeChange(QSqlDatabase db, const QString &databasePath, const QString &change,
                         const QDateTime &now = QDateTime::currentDateTime());
// The copies made before changes, newest first.
QStringList beforeChangeCopies(const QString &databasePath);
// Removes the copies beyond those kept.
void prune(const QString &databasePath);

// The whole of src copied into the file target, replaced at once, with the
// rights, owner and group of the file rightsOf (as far as this user may give
// them): a copy never lets in anyone the database keeps out. Throws.
void copyDatabase(QSqlDatabase src, const QString &target, const QString &rightsOf);
// Throws PraktikaError unless the file is an SQLite database that passes integrity_check.
void verify(const QString &file);

} // namespace Backup
