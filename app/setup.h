#pragma once

#include <QString>

namespace Setup {

// Creates a new database file with the schema, filled from the course folder
// when one is given. Refuses a file that exists already; a failure leaves no
// file behind. Throws EngineError.
void createDatabase(const QString &path, const QString &courseFolder = {});

// The sample course that the build puts beside the program.
QString defaultCourseFolder();

} // namespace Setup
