#pragma once

#include <QString>

#include <optional>

// A PostgreSQL server named by the "Database" setting:
// postgresql://host[:port]/database?user=name
// The password never stands in it: it is the "DatabasePassword" setting.
struct ServerAddress
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString sslMode; // libpq's sslmode; empty keeps libpq's default

    // Throws EngineError with a Russian message naming what is wrong; the
    // message never repeats a password that was put in the text.
    static ServerAddress parse(const QString &url);
    // host:port/database and the user, as the user may be shown it.
    QString shown() const;
};
