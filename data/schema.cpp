#include "data/schema.h"

#include "data/errors.h"

#include <QSqlError>
#include <QSqlQuery>

namespace Schema {

QStringList statements()
{
    return {
        QStringLiteral("CREATE TABLE Teoria ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " nom INTEGER,"
                       " file TEXT,"
                       " glava TEXT)"),
        QStringLiteral("CREATE TABLE Glava ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " nom INTEGER,"
                       " file TEXT,"
                       " tema TEXT)"),
        QStringLiteral("CREATE TABLE Leksika ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " kaz VARCHAR(50) CHECK (length(kaz) <= 50),"
                       " rus VARCHAR(50) CHECK (length(rus) <= 50),"
                       " tema VARCHAR(100) CHECK (length(tema) <= 100))"),
        QStringLiteral("CREATE TABLE Test ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " nom INTEGER,"
                       " vop TEXT,"
                       " ot1 TEXT, ot2 TEXT, ot3 TEXT, ot4 TEXT, ot5 TEXT,"
                       " ot TEXT)"),
        QStringLiteral("CREATE TABLE Testing ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " nom TEXT,"
                       " nom1 INTEGER,"
                       " otv TEXT)"),
        QStringLiteral("CREATE TABLE Result ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " fio VARCHAR(50) CHECK (length(fio) <= 50),"
                       " data DATE,"
                       " kol INTEGER,"
                       " ocenka VARCHAR(50) CHECK (length(ocenka) <= 50))"),
        // The topic list and a topic's words are read through this index,
        // not by a scan of every word.
        QStringLiteral("CREATE INDEX LeksikaTema ON Leksika (tema)"),
        // Topics once each; the row source orders them by Kazakh collation.
        QStringLiteral("CREATE VIEW zapLeksika AS SELECT DISTINCT tema FROM Leksika"),
    };
}

void create(QSqlDatabase db)
{
    QSqlQuery q(db);
    // Text is kept as the program holds it, so reading a table converts
    // nothing. Only a new, empty database takes it; any encoding still reads.
    if (!q.exec(QStringLiteral("PRAGMA encoding = 'UTF-16le'")))
        throw EngineError(QStringLiteral("Не удалось создать схему базы данных: %1").arg(q.lastError().text()));
    for (const QString &sql : statements())
        if (!q.exec(sql))
            throw EngineError(QStringLiteral("Не удалось создать схему базы данных: %1").arg(q.lastError().text()));
}

} // namespace Schema
