/*
 * Keeps each student's drill progress in an SQLite file: a settings row per student, the current
 * state of each card answered, and a log of the answers. The constructor opens the file and
 * creates the tables, and the other methods fetch that connection again by its name. What states
 * returns is keyed by Drill::cardKey, as a session expects, and save writes back the Answer a
 * session's grade produced. Students are matched by studentKey, so spelling differences in case
 * and spacing lead to the same rows. Database failures end in a PraktikaError that names the file.
 */
#include "learning/drillstore.h"

#include "data/casefold.h"
#include "data/errors.h"
#include "data/sqlitefailure.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <QVariant>

#include <algorithm>

namespace {

// Shared by the whole process; empty means the real application data folder.
QString g_testFolder;

// Run on each opening, so every statement has to be harmless when its table is already there. An
// existing table is left as it is: a column changed here does not reach files made earlier. The
// card table holds one row per student, word and direction, while answer has no key and only
// grows.
const QStringList &schema()
{
    static const QStringList sql{
        QStringLiteral("CREATE TABLE IF NOT EXISTS student ("
                       " key TEXT PRIMARY KEY,"
                       " name TEXT NOT NULL,"
                       " new_per_day INTEGER NOT NULL DEFAULT 20,"
                       " last_used INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS card ("
                       " student TEXT NOT NULL,"
                       " tema TEXT NOT NULL,"
                       " kaz TEXT NOT NULL,"
                       " rus TEXT NOT NULL,"
                       " direction INTEGER NOT NULL,"
                       " phase INTEGER NOT NULL,"
                       " step INTEGER NOT NULL,"
                       " stability REAL NOT NULL,"
                       " difficulty REAL NOT NULL,"
                       " due INTEGER NOT NULL,"
                       " last_review INTEGER NOT NULL,"
                       " reps INTEGER NOT NULL,"
                       " lapses INTEGER NOT NULL,"
                       " PRIMARY KEY (student, tema, kaz, rus, direction))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS answer ("
                       " student TEXT NOT NULL,"
                       " tema TEXT NOT NULL,"
                       " kaz TEXT NOT NULL,"
                       " rus TEXT NOT NULL,"
                       " direction INTEGER NOT NULL,"
                       " at INTEGER NOT NULL,"
                       " grade INTEGER NOT NULL,"
                       " phase_before INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS answer_day ON answer (student, at)"),
    };
    return sql;
}

// Being noreturn, it lets callers carry on after the check without a return of their own.
[[noreturn]] void fail(const QString &what, const QSqlError &error, const QString &path)
{
    throw PraktikaError(SqliteFailure::text(QStringLiteral("%1 (файл «%2»)").arg(what, QDir::toNativeSeparators(path)),
                                            error));
}

} // namespace

QString DrillStore::defaultPath()
{
    const QString folder = g_testFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                               : g_testFolder;
    return QDir(folder).filePath(QStringLiteral("drill.sqlite"));
}

// Affects later calls of defaultPath only; a store already open keeps its path. An empty folder
// brings the usual one back.
void DrillStore::useFolderForTests(const QString &folder)
{
    g_testFolder = folder;
}

// The key for every lookup, while the name column keeps the spelling to show: "  Group  A " and
// "group a" are one student.
QString DrillStore::studentKey(const QString &name)
{
    return foldCase(name.simplified());
}

// The random part of the connection name keeps two stores in one process apart, because Qt
// replaces a connection when another is added under its name.
DrillStore::DrillStore(const QString &path)
    : m_path(path), m_connection(QStringLiteral("drill-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    const QString folder = QFileInfo(path).absolutePath();
    // SQLite creates a missing file but not its folders. An existing folder counts as success.
    if (!QDir().mkpath(folder))
        throw PraktikaError(QStringLiteral("Не удалось создать папку для прогресса тренировки «%1».")
                                .arg(QDir::toNativeSeparators(folder)));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    // Two windows of the program may write at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    if (!db.open())
        fail(QStringLiteral("Не удалось открыть прогресс тренировки"), db.lastError(), path);
    QSqlQuery q(db);
    for (const QString &sql : schema())
        if (!q.exec(sql))
            fail(QStringLiteral("Не удалось подготовить прогресс тренировки"), q.lastError(), path);
}

DrillStore::~DrillStore()
{
    {
        // The handle lives in its own block because Qt wants no QSqlDatabase object left on a
        // connection when it is removed. The false keeps the lookup from opening the database.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Rows with last_used 0 were made by setNewPerDay alone and do not count as used. Returns a null
// string when nobody is left.
QString DrillStore::lastStudent()
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    if (!q.exec(QStringLiteral("SELECT name FROM student WHERE last_used > 0 ORDER BY last_used DESC LIMIT 1")))
        fail(QStringLiteral("Не удалось прочитать прогресс тренировки"), q.lastError(), m_path);
    return q.next() ? q.value(0).toString() : QString();
}

// last_used is a counter, not a time: with 3 and 7 stored, the next use gets 8, so the order does
// not depend on the clock. A new row takes the column's default for new_per_day, and an existing
// one keeps its own limit. A blank name is ignored.
void DrillStore::setLastStudent(const QString &name)
{
    const QString key = studentKey(name);
    if (key.isEmpty())
        return;
    QSqlQuery q(QSqlDatabase::database(m_connection));
    // The latest use orders the names; one second apart is enough.
    q.prepare(QStringLiteral("INSERT INTO student (key, name, last_used) VALUES (?, ?, "
                             "(SELECT coalesce(max(last_used), 0) + 1 FROM student)) "
                             "ON CONFLICT (key) DO UPDATE SET name = excluded.name, last_used = excluded.last_used"));
    q.addBindValue(key);
    q.addBindValue(name.simplified());
    if (!q.exec())
        fail(QStringLiteral("Не удалось записать прогресс тренировки"), q.lastError(), m_path);
}

int DrillStore::newPerDay(const QString &student)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("SELECT new_per_day FROM student WHERE key = ?"));
    q.addBindValue(studentKey(student));
    if (!q.exec())
        fail(QStringLiteral("Не удалось прочитать прогресс тренировки"), q.lastError(), m_path);
    // The fallback serves a student without a row; a row made by setLastStudent already carries
    // the column's default.
    return q.next() ? q.value(0).toInt() : DefaultNewPerDay;
}

// For a known student only the limit changes, not the name or last_used. A new row gets last_used
// 0, so setting a limit does not make someone the last student.
void DrillStore::setNewPerDay(const QString &student, int count)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("INSERT INTO student (key, name, new_per_day) VALUES (?, ?, ?) "
                             "ON CONFLICT (key) DO UPDATE SET new_per_day = excluded.new_per_day"));
    q.addBindValue(studentKey(student));
    q.addBindValue(student.simplified());
    q.addBindValue(count);
    if (!q.exec())
        fail(QStringLiteral("Не удалось записать прогресс тренировки"), q.lastError(), m_path);
}

QHash<QString, Fsrs::CardState> DrillStore::states(const QString &student, const QStringList &topics)
{
    QHash<QString, Fsrs::CardState> out;
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.setForwardOnly(true);
    const QString columns = QStringLiteral("SELECT tema, kaz, rus, direction, phase, step, stability, difficulty, "
                                           "due, last_review, reps, lapses FROM card WHERE student = ?");
    // Runs the prepared query with whatever is bound and adds its rows to out, so both branches
    // below share it.
    const auto read = [&] {
        if (!q.exec())
            fail(QStringLiteral("Не удалось прочитать прогресс тренировки"), q.lastError(), m_path);
        while (q.next()) {
            // Word lists kaz, rus, tema, but the query selects tema first, hence the order 1, 2,
            // 0.
            const Drill::Word word{q.value(1).toString(), q.value(2).toString(), q.value(0).toString()};
            const auto direction = q.value(3).toInt() == 1 ? Drill::Direction::RusKaz : Drill::Direction::KazRus;
            Fsrs::CardState s;
            // Keeps a number outside the range from becoming an invalid phase: 7 is read as 3, -1
            // as 0.
            s.phase = Fsrs::Phase(std::clamp(q.value(4).toInt(), 0, 3));
            s.step = q.value(5).toInt();
            s.stability = q.value(6).toDouble();
            s.difficulty = q.value(7).toDouble();
            s.due = q.value(8).toLongLong();
            s.lastReview = q.value(9).toLongLong();
            s.reps = q.value(10).toInt();
            s.lapses = q.value(11).toInt();
            out.insert(Drill::cardKey(word, direction), s);
        }
    };
    if (topics.isEmpty()) {
        q.prepare(columns);
        q.addBindValue(studentKey(student));
        read();
    } else {
        q.prepare(columns + QStringLiteral(" AND tema = ?"));
        // Prepared once and run per topic. Binding by position overwrites the last topic's values,
        // where addBindValue would append more. A topic named twice just writes the same keys
        // again.
        for (const QString &topic : topics) {
            q.bindValue(0, studentKey(student));
            q.bindValue(1, topic);
            read();
        }
    }
    return out;
}

// Counts cards, not words, from the log: an answer counts if its card was in phase 0 before it.
// The moment since is itself included.
int DrillStore::newBegunSince(const QString &student, qint64 since)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("SELECT count(*) FROM answer WHERE student = ? AND at >= ? AND phase_before = 0"));
    q.addBindValue(studentKey(student));
    q.addBindValue(since);
    // count(*) yields a row even when nothing matches, so a missing row is treated as a failure
    // too.
    if (!q.exec() || !q.next())
        fail(QStringLiteral("Не удалось прочитать прогресс тренировки"), q.lastError(), m_path);
    return q.value(0).toInt();
}

// The card's new state and its log entry go into one transaction, so the count of new cards begun
// cannot drift from the cards themselves.
void DrillStore::save(const QString &student, const Drill::Answer &a)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    const QString key = studentKey(student);
    const int direction = a.direction == Drill::Direction::RusKaz ? 1 : 0;
    if (!db.transaction())
        fail(QStringLiteral("Не удалось записать прогресс тренировки"), db.lastError(), m_path);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO card (student, tema, kaz, rus, direction, phase, step, "
                             "stability, difficulty, due, last_review, reps, lapses) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The order must follow the column list above. Drill::stored matters here because a null
    // QString would be bound as NULL, which the NOT NULL columns refuse.
    for (const QVariant &v : {QVariant(key), QVariant(Drill::stored(a.word.tema)), QVariant(Drill::stored(a.word.kaz)),
                              QVariant(Drill::stored(a.word.rus)),
                              QVariant(direction), QVariant(int(a.after.phase)), QVariant(a.after.step),
                              QVariant(a.after.stability), QVariant(a.after.difficulty), QVariant(a.after.due),
                              QVariant(a.after.lastReview), QVariant(a.after.reps), QVariant(a.after.lapses)})
        q.addBindValue(v);
    // Copied at the point of failure, so that the message tells of the statement that failed and
    // not of the rollback after it.
    QSqlError error;
    if (!q.exec()) {
        error = q.lastError();
    } else {
        QSqlQuery log(db);
        log.prepare(QStringLiteral("INSERT INTO answer (student, tema, kaz, rus, direction, at, grade, phase_before) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant &v : {QVariant(key), QVariant(Drill::stored(a.word.tema)), QVariant(Drill::stored(a.word.kaz)),
                                  QVariant(Drill::stored(a.word.rus)), QVariant(direction), QVariant(a.at),
                                  QVariant(int(a.grade)), QVariant(int(a.before.phase))})
            log.addBindValue(v);
        if (!log.exec())
            error = log.lastError();
        else if (!db.commit())
            error = db.lastError();
        else
            return;
    }
    // Reached only after a failure, as a successful commit returns above. The rollback also takes
    // back the card row when just the log entry or the commit failed.
    db.rollback();
    fail(QStringLiteral("Не удалось записать прогресс тренировки"), error, m_path);
}
