#pragma once

#include <QString>

#include <optional>

// The program's settings. The system-wide file is read first, so that a
// user's own file cannot replace the administrator password.
class Settings
{
public:
    enum class Scope { User, System };

    // Tests point both scopes at files of their own.
    static void useFilesForTests(const QString &systemFile, const QString &userFile);
    static void useDefaultFiles();

    // "AdminPassword": only its PBKDF2 hash is ever stored.
    static std::optional<QString> adminPasswordHash();
    // False when the settings file of that scope could not be written.
    static bool setAdminPasswordHash(const QString &hash, Scope scope);
    static bool checkAdminPassword(const QString &typed);
    // "DatabasePassword": for a server engine; SQLite needs none.
    static QString databasePassword();
    static QString fileName(Scope scope);
};
