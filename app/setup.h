#pragma once

#include <QString>

namespace Setup {

// Creates a new database file with the schema, filled from the course folder
// when one is given. Refuses a file that exists already; a failure leaves no
// file behind. Throws EngineError.
void createDatabase(const QString &path, const QString &courseFolder = {});

// Creates the schema on a PostgreSQL server named as in the "Database"
// setting, filled from the course folder when one is given, in one
// transaction. Refuses a server whose schema holds the program's tables
// already. Throws EngineError, never naming the password.
void createServerDatabase(const QString &url, const QString &password, const QString &courseFolder = {});

// Before the setup command changes an existing database: today's copy
// beside it. Returns the copy's path. Throws PraktikaError.
QString backUpBeforeChange(const QString &path);

// Puts a copy back as the database at path. The copy must pass the integrity
// check and hold the program's tables; the database it replaces is copied
// first. The program must not be running on it. Throws PraktikaError.
void restoreDatabase(const QString &path, const QString &copy);

// The sample course that the build puts beside the program.
QString defaultCourseFolder();

} // namespace Setup
