#pragma once

#include <QString>

#include <optional>

// A PostgreSQL server named by the "Database" setting:
// postgresql://host[:port]/database?user=name[&teacher=name]
// The password never stands in it: it is the "DatabasePassword" setting.
struct ServerAddress
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    // The teacher's login on the same server: the administrator password is
    // its password, checked by the server. "teacher=" in the address.
    QString teacher = QStringLiteral("praktika_teacher");
    QString sslMode; // libpq's sslmode; empty keeps libpq's default

    // Throws EngineError with a Russian message naming what is wrong; the
    // message never repeats a password that was put in the text.
    // Without user= only where the login is named apart (a computer's setup).
    static ServerAddress parse(const QString &url, bool userRequired = true);
    // host:port/database and the user, as the user may be shown it.
    QString shown() const;
};
