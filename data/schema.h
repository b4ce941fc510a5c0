#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace Schema {

// The statements that create the tables and the topic view of a new database.
QStringList statements();
// Creates the schema on an open, empty database; throws EngineError.
void create(QSqlDatabase db);

} // namespace Schema
