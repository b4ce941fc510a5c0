#pragma once

#include <QString>

#include <optional>

namespace Setup {

// The roles of a classroom on the server: a group that every computer's own
// login belongs to (the computers read the course, keep their test rows and
// hand in through the server's scoring), and the teacher's login, which may
// change everything. The administrator password is the teacher's password.
struct ServerLogins
{
    QString computers = QStringLiteral("praktika_pc");
    QString teacher = QStringLiteral("praktika_teacher");
    QString teacherPassword;
};

// Creates a new database file with the schema, filled from the course folder
// when one is given. Refuses a file that exists already; a failure leaves no
// file behind. Throws EngineError.
void createDatabase(const QString &path, const QString &courseFolder = {});

// Creates the schema on a PostgreSQL server named as in the "Database"
// setting, filled from the course folder (and its documents from
// documentsFolder) when one is given, with the classroom's roles and rights,
// in one transaction. Refuses a server whose schema holds the program's
// tables already, and a user without the right to create roles. An existing
// teacher's login gets the given password, unless it has rights beyond the
// program's: then it is refused. Throws EngineError, never naming a password.
void createServerDatabase(const QString &url, const QString &password, const QString &courseFolder,
                          const QString &documentsFolder, const ServerLogins &logins);
// Brings a server made by an older setup command to the schema this program
// needs, in one transaction: from version 1 the old students' login loses its
// rights and the documents come from documentsFolder; from version 2 only the
// hand-ins' summaries are added. Returns the version the server had
// (Schema::ServerSchemaVersion: it was up to date, nothing changed). Throws
// EngineError.
int upgradeServerDatabase(const QString &url, const QString &password, const QString &documentsFolder,
                          const ServerLogins &logins, const QString &oldStudentLogin);

// A computer's own login on the server: made (or, when this computer holds
// it already, given a new password) by the teacher's login, named after the
// host name. Returns the "Database" setting for the computer. Throws
// EngineError: a host name that another computer holds is refused.
struct ComputerLogin
{
    QString setting;  // the "Database" setting
    QString login;
    QString computer; // the host name it was made for
};
ComputerLogin enrolComputer(const QString &url, const QString &teacherPassword, const QString &hostName,
                            const QString &computerPassword, bool renew);
// The login a computer of that host name gets in a group: the group's prefix
// and the host name in lower-case Latin letters, digits and "_".
QString computerLoginName(const QString &computers, const QString &hostName);
// Whether a computer reaches the server with these settings: the login is
// accepted and the program's tables are there. Throws EngineError.
void checkServerSetting(const QString &url, const QString &password);

// Before the setup command changes an existing database: a copy beside it
// under a name of its own (change: "restore", "import"). Returns the copy's
// path. Throws PraktikaError.
QString backUpBeforeChange(const QString &path, const QString &change);

// Puts a copy back as the database at path. The copy must pass the integrity
// check and hold the program's tables; the database it replaces is copied
// first, and that copy's path returned (empty when there was none). Refused
// while a program has the file open. Throws PraktikaError.
QString restoreDatabase(const QString &path, const QString &copy);

// The sample course that the build puts beside the program.
QString defaultCourseFolder();
// The documents beside the program (its Glava/).
QString defaultDocumentsFolder();

} // namespace Setup
