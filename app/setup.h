#pragma once

#include <QString>

#include <optional>

namespace Setup {

// The server's two logins for the program: the students' programs read the
// course, write their test rows and add results; the teacher's may change
// everything. The administrator password is the teacher's login's password.
struct ServerLogins
{
    QString student = QStringLiteral("praktika_student");
    QString studentPassword;
    QString teacher = QStringLiteral("praktika_teacher");
    QString teacherPassword;
};

// Creates a new database file with the schema, filled from the course folder
// when one is given. Refuses a file that exists already; a failure leaves no
// file behind. Throws EngineError.
void createDatabase(const QString &path, const QString &courseFolder = {});

// Creates the schema on a PostgreSQL server named as in the "Database"
// setting, filled from the course folder when one is given, in one
// transaction. Refuses a server whose schema holds the program's tables
// already. With logins, creates them (an existing one gets the given
// password, unless it has rights beyond the program's: then it is refused)
// and grants each its rights, in the same transaction. Throws EngineError,
// never naming a password.
void createServerDatabase(const QString &url, const QString &password, const QString &courseFolder = {},
                          const std::optional<ServerLogins> &logins = std::nullopt);
// Whether a students' computer reaches the server with these settings: the
// login is accepted and the program's tables are there. Throws EngineError.
void checkServerSetting(const QString &url, const QString &password);
// The "Database" setting of the students' computers for that server.
QString studentSetting(const QString &url, const ServerLogins &logins);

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
