#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace Schema {

// The statements that create the tables and the topic view of a new database.
QStringList statements();
// Creates the schema on an open, empty database; throws EngineError.
void create(QSqlDatabase db);
// The tables a newer program adds beside the original ones (each hand-in's
// answers, its key and the login that handed it in through the helper), made
// in a file that lacks them; false when the file
// cannot take them now (read-only, locked), which is tried again later.
bool addNewTables(QSqlDatabase db);

// The same tables, id columns and topic view on a PostgreSQL server. The
// names are written unquoted, so the server keeps them in lower case and
// unquoted SQL finds them there as in the file.
QStringList serverStatements();
// The version of the classroom server's schema this program needs; a server
// made by an older setup command is refused until it is upgraded.
inline constexpr int ServerSchemaVersion = 3;

// The roles of a classroom, as the server quotes them (quote_ident): the
// group of the computers' logins and the teacher's login; and where the
// schema lives: the database and the schema's name, also quoted.
struct ServerRoles
{
    QString computers;
    QString teacher;
    QString database;
    QString schema;
};
// The prefix of every computer's login: the group's name and "_".
QString computerLoginPrefix(const QString &computers);

// What version 2 adds to the tables of version 1: the server scores every
// hand-in and keeps its key, the computers' rights (none on the register or
// the right answers), row-level security on the test rows, the computers'
// enrolment, the course's documents and the notifications of changes.
QStringList serverVersion2(const ServerRoles &roles);
// What version 3 adds: each hand-in's score and the questions drawn more than
// once in it, kept beside its answers by the server whoever writes them, so
// that the question statistics add up the answers without grouping them by
// hand-in; an upgraded server gains them for the answers it holds.
QStringList serverVersion3(const ServerRoles &roles);
// The server's version of the schema; 1 for a server without the table that says it.
int serverVersion(QSqlDatabase db);

// The program's tables and view that the connected server's schema holds already.
QStringList existingOnServer(QSqlDatabase db);

} // namespace Schema
