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
// The program's tables and view that the connected server's schema holds already.
QStringList existingOnServer(QSqlDatabase db);

} // namespace Schema
