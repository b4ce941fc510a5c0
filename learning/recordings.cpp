/*
 * Keeps at most one sound recording per word in a database table keyed by the word's three texts.
 * Reading, storing and deleting all begin by asking the database catalogue whether the table
 * exists, since a statement naming a missing table would fail. Without it, reading and deleting
 * have nothing to do, while storing creates it in a file and throws on a server. After that check
 * the same SQL serves both kinds of database.
 */
#include "learning/recordings.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/serverrecordings.h"

#include <QSqlQuery>
#include <QVariant>

namespace Recordings {

namespace {

bool tableExists(Connection &c)
{
    QSqlQuery q(c.database());
    const QString what = QStringLiteral("Чтение записей произношения");
    if (c.isServer()) {
        c.prepare(q, QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), what);
        // PostgreSQL folds unquoted names to lower case, and the other statements here put the
        // table name in unquoted.
        q.addBindValue(ServerRecordings::tableName().toLower());
    } else {
        c.prepare(q, QStringLiteral("SELECT count(*) > 0 FROM sqlite_master WHERE type = 'table' AND name = ?"), what);
        q.addBindValue(ServerRecordings::tableName());
    }
    c.exec(q, Connection::Repeat::Safe, what);
    return q.next() && q.value(0).toBool();
}

// Binds by position: it must run before other values are added, and the SQL must name kaz, rus,
// tema in this order. Going through Drill::stored in every caller keeps the key written by store
// equal to the one looked up later.
void bindKey(QSqlQuery &q, const Drill::Word &w)
{
    q.addBindValue(Drill::stored(w.kaz));
    q.addBindValue(Drill::stored(w.rus));
    q.addBindValue(Drill::stored(w.tema));
}

} // namespace

std::optional<QByteArray> find(Connection &c, const Drill::Word &word)
{
    if (!tableExists(c))
        return std::nullopt;
    const QString what = QStringLiteral("Чтение записи произношения");
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    c.prepare(q, QStringLiteral("SELECT content FROM %1 WHERE kaz = ? AND rus = ? AND tema = ?")
                     .arg(ServerRecordings::tableName()),
              what);
    bindKey(q, word);
    c.exec(q, Connection::Repeat::Safe, what);
    // The primary key allows one row at most, so a single step is enough. A stored empty blob
    // still comes back as a value, not as nullopt.
    if (!q.next())
        return std::nullopt;
    return q.value(0).toByteArray();
}

void store(Connection &c, const Drill::Word &word, const QByteArray &wav)
{
    // Refused before the database is touched. A recording of exactly MaximumSize passes both here
    // and in the table's CHECK.
    if (wav.size() > ServerRecordings::MaximumSize)
        throw ValueError(QStringLiteral("Запись слишком длинная: сохраняются записи до %1 МБ.")
                             .arg(ServerRecordings::MaximumSize / (1024 * 1024)));
    const QString what = QStringLiteral("Сохранение записи произношения");
    if (!tableExists(c)) {
        if (c.isServer())
            throw EngineError(QStringLiteral("На сервере класса нет таблицы записей произношения: его схема старше "
                                             "этой программы. Администратор сервера добавляет её при обновлении схемы."));
        QSqlQuery create(c.database());
        // The limit becomes part of the table. IF NOT EXISTS leaves an existing table as it is, so
        // raising MaximumSize later does not loosen the CHECK in files that already have one.
        c.exec(create, Connection::Repeat::Safe, what,
               QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                              " kaz TEXT NOT NULL,"
                              " rus TEXT NOT NULL,"
                              " tema TEXT NOT NULL,"
                              " content BLOB NOT NULL CHECK (length(content) <= %2),"
                              " PRIMARY KEY (kaz, rus, tema))")
                   .arg(ServerRecordings::tableName())
                   .arg(ServerRecordings::MaximumSize));
    }
    QSqlQuery q(c.database());
    // The upsert replaces the content of an existing key, so running it twice leaves the same
    // single row; Repeat::Safe relies on that.
    c.prepare(q, QStringLiteral("INSERT INTO %1 (kaz, rus, tema, content) VALUES (?, ?, ?, ?) "
                                "ON CONFLICT (kaz, rus, tema) DO UPDATE SET content = excluded.content")
                     .arg(ServerRecordings::tableName()),
              what);
    bindKey(q, word);
    q.addBindValue(wav);
    c.exec(q, Connection::Repeat::Safe, what);
}

void remove(Connection &c, const Drill::Word &word)
{
    if (!tableExists(c))
        return;
    const QString what = QStringLiteral("Удаление записи произношения");
    QSqlQuery q(c.database());
    c.prepare(q, QStringLiteral("DELETE FROM %1 WHERE kaz = ? AND rus = ? AND tema = ?")
                     .arg(ServerRecordings::tableName()),
              what);
    bindKey(q, word);
    c.exec(q, Connection::Repeat::Safe, what);
}

} // namespace Recordings
