#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace Schema {

// The statements that create the tables and the topic view of a new database.
QStringList statements();
// Creates the schema on an open, empty database; throws EngineError.
void create(QSqlDatabase db);

// The same tables, id columns and topic view on a PostgreSQL server. The
// names are written unquoted, so the server keeps them in lower case and
// unquoted SQL finds them there as in the file.
QStringList serverStatements();
// The rights of the two logins: the students' may read the course, keep
// their test rows and add results, never change or delete one; the
// teacher's may change everything. Names checked by the caller.
QStringList serverGrants(const QString &student, const QString &teacher);
// The program's tables and view that the connected server's schema holds already.
QStringList existingOnServer(QSqlDatabase db);

} // namespace Schema
