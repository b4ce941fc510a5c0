#pragma once

#include <QString>

#include <optional>

// The program's settings. The administrator password comes from the
// system-wide file while one exists, so that a user's own file cannot
// replace it; the user's own file counts only on a computer without one.
class Settings
{
public:
    enum class Scope { User, System };

    // Where the administrator password stands.
    enum class PasswordState {
        Set,              // a hash to check against
        NotSet,           // neither file holds one
        SystemUnreadable, // the system-wide file exists but cannot be read
        SystemEmpty,      // the system-wide file exists but holds no password
    };

    // Tests point the scopes at files of their own; an empty name keeps that
    // scope's own file.
    static void useFilesForTests(const QString &systemFile, const QString &userFile);
    static void useDefaultFiles();

    // "AdminPassword": only its PBKDF2 hash is ever stored.
    static PasswordState adminPasswordState();
    // The hash that counts; none unless the state is Set.
    static std::optional<QString> adminPasswordHash();
    // False when the settings file of that scope could not be written.
    static bool setAdminPasswordHash(const QString &hash, Scope scope);
    static bool checkAdminPassword(const QString &typed);
    // "Database": the server's address; empty for the SQLite file in the
    // working folder. Like the password, from the system-wide file alone
    // while it exists, so that a user cannot lead the program elsewhere.
    static QString database();
    // "DatabasePassword": for a server engine; SQLite needs none. Read from
    // the same file as "Database".
    static QString databasePassword();
    // Both server settings written together, escaped as the file's format
    // needs; false when the file could not be written.
    static bool setDatabase(const QString &url, const QString &password, Scope scope);
    // "DatabaseComputer": the host name of the computer whose server login
    // "Database" names; a copy of the settings on another computer is told.
    static QString databaseComputer();
    // A computer's own login: the three server settings written together.
    static bool setComputerDatabase(const QString &url, const QString &password, const QString &computer, Scope scope);
    // "AdminIdleMinutes": the teacher's area closes after this long without
    // input; 20 when not set, 0 keeps it open. Fractions are allowed.
    static double adminIdleMinutes();
    static bool setAdminIdleMinutes(double minutes, Scope scope);
    // The system-wide file is at a fixed place that no environment variable
    // moves (/etc/xdg/praktika/praktika.ini on Linux).
    static QString fileName(Scope scope);
    // Something stands at the system-wide file's place, readable or not.
    static bool systemFileExists();
};
