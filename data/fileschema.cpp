// The schema of the database file; apart from the server's, so that the
// hand-in helper links only this.
#include "data/schema.h"

#include "data/errors.h"
#include "data/sqlitefailure.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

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
        // Each hand-in's answers, one row per position, kept with its result.
        QStringLiteral("CREATE TABLE ResultAnswer ("
                       " result_id INTEGER NOT NULL,"
                       " pos INTEGER NOT NULL,"
                       " nom INTEGER,"
                       " vop_hash TEXT,"
                       " otv TEXT,"
                       " ot TEXT,"
                       " correct INTEGER NOT NULL,"
                       " PRIMARY KEY (result_id, pos))"),
        // A result deleted in the register takes its answers along, with or
        // without SQLite's foreign keys switched on.
        QStringLiteral("CREATE TRIGGER ResultAnswerGoes AFTER DELETE ON Result BEGIN"
                       " DELETE FROM ResultAnswer WHERE result_id = OLD.id; END"),
        // Each hand-in's key beside its result: a hand-in kept and written
        // too is written once.
        QStringLiteral("CREATE TABLE ResultKey ("
                       " result_id INTEGER PRIMARY KEY,"
                       " key TEXT NOT NULL UNIQUE,"
                       " correct INTEGER)"),
        QStringLiteral("CREATE TRIGGER ResultKeyGoes AFTER DELETE ON Result BEGIN"
                       " DELETE FROM ResultKey WHERE result_id = OLD.id; END"),
        // Whose login handed a result in through the hand-in helper, where
        // the user cannot write the file.
        QStringLiteral("CREATE TABLE ResultLogin ("
                       " result_id INTEGER PRIMARY KEY,"
                       " login TEXT NOT NULL)"),
        QStringLiteral("CREATE TRIGGER ResultLoginGoes AFTER DELETE ON Result BEGIN"
                       " DELETE FROM ResultLogin WHERE result_id = OLD.id; END"),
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
    const QString what = QStringLiteral("Не удалось создать схему базы данных");
    if (!q.exec(QStringLiteral("PRAGMA encoding = 'UTF-16le'")))
        throw EngineError(SqliteFailure::text(what, q.lastError()));
    for (const QString &sql : statements())
        if (!q.exec(sql))
            throw EngineError(SqliteFailure::text(what, q.lastError()));
}

bool addNewTables(QSqlDatabase db)
{
    // Each new table with what goes with it: the statements that name it.
    QStringList missing;
    QSqlQuery q(db);
    for (const QString &table :
         {QStringLiteral("ResultAnswer"), QStringLiteral("ResultKey"), QStringLiteral("ResultLogin")}) {
        q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
        q.addBindValue(table);
        if (!q.exec() || !q.next())
            return false;
        if (q.value(0).toInt() == 0)
            missing << table;
    }
    q.finish();
    if (missing.isEmpty())
        return true;
    if (!db.transaction())
        return false;
    for (const QString &sql : statements()) {
        if (std::none_of(missing.cbegin(), missing.cend(), [&sql](const QString &t) { return sql.contains(t); }))
            continue;
        if (!q.exec(sql)) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

} // namespace Schema
