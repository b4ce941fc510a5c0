#include "learning/questionstats.h"

#include "data/casefold.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/scoring.h"
#include "data/sqlitereader.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <tuple>
#include <vector>

namespace QuestionStats {

namespace {

const QString What = QStringLiteral("Чтение статистики вопросов");

QDate dateOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    default:
        return QDate::fromString(value.toString().left(10), Qt::ISODate);
    }
}

QString nameKey(const QString &name)
{
    return searchKey(name.simplified());
}

// A letter as the scoring reads it: exactly one of "A" ... "E".
QString letterCode(const char *column)
{
    return QStringLiteral("CASE %1 WHEN 'A' THEN 1 WHEN 'B' THEN 2 WHEN 'C' THEN 3 WHEN 'D' THEN 4 WHEN 'E' THEN 5 "
                          "ELSE 0 END")
        .arg(QLatin1String(column));
}

// One register row and what the filter makes of it.
struct Registered
{
    int id = 0;
    QString fio;
    QDate date;
    bool inName = false;
    bool inFilter = false;
    bool hasAnswers = false;
    int correct = 0;
    QString login;
};

struct Register
{
    std::vector<Registered> rows;
    // Result id to its row; dense where the ids are.
    int minId = 0;
    std::vector<int> dense;
    QHash<int, int> sparse;

    int find(qint64 id) const
    {
        if (!dense.empty()) {
            const qint64 at = id - minId;
            return at >= 0 && at < qint64(dense.size()) ? dense[size_t(at)] : -1;
        }
        return sparse.value(int(id), -1);
    }
};

// Who handed in through the hand-in helper, by result: only a shared file
// records it, and only since the helper came.
QHash<int, QString> readLogins(Connection &connection)
{
    QHash<int, QString> out;
    if (connection.isServer())
        return out;
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    connection.prepare(q, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                                         "'ResultLogin'"),
                       What);
    connection.exec(q, Connection::Repeat::Safe, What);
    if (!q.next() || q.value(0).toInt() == 0)
        return out;
    connection.prepare(q, QStringLiteral("SELECT result_id, login FROM ResultLogin"), What);
    connection.exec(q, Connection::Repeat::Safe, What);
    while (q.next())
        out.insert(q.value(0).toInt(), q.value(1).toString());
    return out;
}

Register readRegister(Connection &connection, const Filter &filter)
{
    Register reg;
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    // A server keeps each hand-in's score beside it; the file's scan adds it up.
    const bool server = connection.isServer();
    connection.prepare(q,
                       server ? QStringLiteral("SELECT r.id, r.fio, r.data, s.correct FROM result r LEFT JOIN "
                                               "resultscore s ON s.result_id = r.id")
                              : QStringLiteral("SELECT id, fio, data FROM result"),
                       What);
    connection.exec(q, Connection::Repeat::Safe, What);
    const QString prefix = nameKey(filter.namePrefix);
    while (q.next()) {
        Registered r;
        r.id = q.value(0).toInt();
        r.fio = q.value(1).toString();
        r.date = dateOf(q.value(2));
        if (server && !q.value(3).isNull()) {
            r.hasAnswers = true;
            r.correct = q.value(3).toInt();
        }
        r.inName = prefix.isEmpty() || nameKey(r.fio).startsWith(prefix);
        r.inFilter = r.inName && (filter.from.isNull() || (r.date.isValid() && r.date >= filter.from))
                     && (filter.to.isNull() || (r.date.isValid() && r.date <= filter.to));
        reg.rows.push_back(std::move(r));
    }
    if (reg.rows.empty())
        return reg;
    const QHash<int, QString> byResult = readLogins(connection);
    const auto [lo, hi] = std::minmax_element(reg.rows.begin(), reg.rows.end(),
                                              [](const Registered &a, const Registered &b) { return a.id < b.id; });
    const qint64 span = qint64(hi->id) - lo->id + 1;
    if (span <= qint64(reg.rows.size()) * 8 + 4096) {
        reg.minId = lo->id;
        reg.dense.assign(size_t(span), -1);
        for (size_t i = 0; i < reg.rows.size(); ++i)
            reg.dense[size_t(reg.rows[i].id - reg.minId)] = int(i);
    } else {
        for (size_t i = 0; i < reg.rows.size(); ++i)
            reg.sparse.insert(reg.rows[i].id, int(i));
    }
    for (auto it = byResult.cbegin(); it != byResult.cend(); ++it)
        if (const int row = reg.find(it.key()); row >= 0)
            reg.rows[size_t(row)].login = it.value();
    return reg;
}

// The bank now: the first question in row order that carries each number,
// as the scoring finds it.
struct BankQuestion
{
    QString hash;
    int right = 0;
    QString text;
};

QHash<int, BankQuestion> readBank(Connection &connection)
{
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    connection.prepare(q, QStringLiteral("SELECT nom, vop, ot1, ot2, ot3, ot4, ot5, ot FROM test ORDER BY id"), What);
    connection.exec(q, Connection::Repeat::Safe, What);
    QHash<int, BankQuestion> bank;
    while (q.next()) {
        if (q.value(0).isNull())
            continue;
        const int nom = q.value(0).toInt();
        if (bank.contains(nom))
            continue;
        BankQuestion b;
        b.hash = Scoring::questionHash(q.value(1), {q.value(2), q.value(3), q.value(4), q.value(5), q.value(6)});
        b.right = Scoring::answerItem(q.value(7)) + 1;
        b.text = q.value(1).toString();
        bank.insert(nom, b);
    }
    return bank;
}

// What one row of the table adds up, before the figures are made of it.
struct Sums
{
    int nom = 0;
    QString hash;
    int right = 0;
    int handIns = 0;
    int drawn = 0;
    int correct = 0;
    std::array<int, 6> letters{};
    // Over the hand-ins: x the question's score, y the rest of the test.
    double sx = 0, sxx = 0, sy = 0, syy = 0, sxy = 0;
    QDate first, last;

    // weight hand-ins with these scores (a negative weight takes them out).
    void add(double x, double y, int weight = 1)
    {
        handIns += weight;
        sx += weight * x;
        sxx += weight * x * x;
        sy += weight * y;
        syy += weight * y * y;
        sxy += weight * x * y;
    }
    void takeDates(const QDate &from, const QDate &to)
    {
        if (from.isValid() && (!first.isValid() || from < first))
            first = from;
        if (to.isValid() && (!last.isValid() || to > last))
            last = to;
    }
};

std::optional<double> correlation(const Sums &s)
{
    const double n = s.handIns;
    if (n < 2)
        return std::nullopt;
    const double vx = n * s.sxx - s.sx * s.sx;
    const double vy = n * s.syy - s.sy * s.sy;
    // The sums are of small whole numbers and halves: a spread this small is none.
    if (vx <= 1e-9 || vy <= 1e-9)
        return std::nullopt;
    return (n * s.sxy - s.sx * s.sy) / std::sqrt(vx * vy);
}

Report finish(std::vector<Sums> sums, Register &reg, const QHash<int, BankQuestion> &bank)
{
    Report report;
    for (const Registered &r : reg.rows) {
        if (!r.inName)
            continue;
        if (!r.hasAnswers) {
            if (r.inFilter)
                ++report.withoutAnswers;
            continue;
        }
        report.handIns.append({r.id, r.fio, r.date, r.correct, r.inFilter, r.login});
        if (r.inFilter)
            ++report.handInsInFilter;
    }
    std::sort(report.handIns.begin(), report.handIns.end(), [](const HandIn &a, const HandIn &b) {
        return a.date != b.date ? a.date < b.date : a.id < b.id;
    });

    QHash<int, int> rowsOfNumber;
    for (const Sums &s : sums)
        ++rowsOfNumber[s.nom];
    for (const Sums &s : sums) {
        Question q;
        q.nom = s.nom;
        q.hash = s.hash;
        q.rightLetter = s.right;
        q.drawn = s.drawn;
        q.handIns = s.handIns;
        q.correct = s.correct;
        q.letters = s.letters;
        q.firstDate = s.first;
        q.lastDate = s.last;
        q.hasOtherEditions = rowsOfNumber.value(s.nom) > 1;
        const auto now = bank.constFind(s.nom);
        if (now != bank.cend())
            q.text = now->text;
        if (s.hash.isEmpty())
            q.edition = Edition::NotFound;
        else if (now == bank.cend())
            q.edition = Edition::Gone;
        else if (now->hash != s.hash)
            q.edition = Edition::Earlier;
        else if (now->right != s.right)
            q.edition = Edition::EarlierKey;
        else
            q.edition = Edition::Current;
        q.facility = s.drawn ? double(s.correct) / s.drawn : 0;
        q.discrimination = correlation(s);
        if (q.facility < TooHard)
            q.warnings << QStringLiteral("трудный: верно меньше 20 %");
        if (q.facility > TooEasy)
            q.warnings << QStringLiteral("лёгкий: верно больше 95 %");
        if (q.discrimination && *q.discrimination < -1e-9)
            q.warnings << QStringLiteral("дискриминация отрицательная: сильные отвечают хуже слабых");
        report.questions.append(std::move(q));
    }
    std::sort(report.questions.begin(), report.questions.end(), [](const Question &a, const Question &b) {
        if (a.nom != b.nom)
            return a.nom < b.nom;
        if (a.edition != b.edition)
            return a.edition < b.edition;
        if (a.lastDate != b.lastDate)
            return a.lastDate > b.lastDate;
        return std::tie(a.hash, a.rightLetter) < std::tie(b.hash, b.rightLetter);
    });
    return report;
}

// One position read from the answers, for the second, per hand-in pass.
struct Position
{
    int handIn;
    int row;
    int correct;
};

bool hasAnswerTable(Connection &connection)
{
    QSqlQuery q(connection.database());
    connection.prepare(q, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'ResultAnswer'"), What);
    connection.exec(q, Connection::Repeat::Safe, What);
    return q.next() && q.value(0).toInt() > 0;
}

// What one part of the scan adds up: its own rows of the table, the
// positions it read, the scores of the hand-ins it met.
struct Part
{
    struct Known
    {
        QByteArray hash; // as the file stores it, compared byte for byte
        int right;
        int row;
    };
    using Editions = QVarLengthArray<Known, 2>;

    std::vector<Editions> byNumber = std::vector<Editions>(1024);
    QHash<qint64, Editions> otherNumbers;
    std::vector<Sums> sums;
    std::vector<Position> positions;
    std::vector<int> correct;     // per register row
    std::vector<char> hasAnswers; // per register row
    QString error;

    Editions &editions(qint64 nom)
    {
        return nom >= 0 && nom < qint64(byNumber.size()) ? byNumber[size_t(nom)] : otherNumbers[nom];
    }
    // The row of an edition; a new one is made with makeHash() for its text.
    template <typename MakeHash>
    int row(qint64 nom, QByteArrayView hash, int right, MakeHash makeHash)
    {
        Editions &known = editions(nom);
        for (const Known &e : known)
            if (e.right == right && e.hash == hash)
                return e.row;
        const int row = int(sums.size());
        Sums s;
        s.nom = int(nom);
        s.hash = makeHash();
        s.right = right;
        sums.push_back(std::move(s));
        known.append({hash.toByteArray(), right, row});
        return row;
    }
};

// The answers from rowid first to last (both included; 0 and -1 for all).
QString scanStatement(qint64 first, qint64 last)
{
    // The letters and the mark in one number: every value asked of SQLite
    // costs a call, and a scan asks millions.
    QString sql = QStringLiteral("SELECT result_id, nom, vop_hash, %1 + 8 * %2 + 64 * (correct <> 0) FROM ResultAnswer")
                      .arg(letterCode("ot"), letterCode("otv"));
    if (first <= last)
        sql += QStringLiteral(" WHERE rowid BETWEEN %1 AND %2").arg(first).arg(last);
    return sql;
}

// The same rows through Qt's driver, where the file cannot be read directly.
class DriverRows
{
public:
    DriverRows(Connection &connection, const QString &sql) : m_query(connection.database())
    {
        m_query.setForwardOnly(true);
        connection.prepare(m_query, sql, What);
        connection.exec(m_query, Connection::Repeat::Safe, What);
    }
    bool next()
    {
        if (!m_query.next())
            return false;
        m_hash = m_query.value(2).toString();
        return true;
    }
    qint64 integer(int column) const { return m_query.value(column).toLongLong(); }
    QByteArrayView bytes(int) const
    {
        return QByteArrayView(reinterpret_cast<const char *>(m_hash.utf16()), m_hash.size() * qsizetype(sizeof(char16_t)));
    }
    QStringView text(int) const { return m_hash; }
    QString error() const { return m_query.lastError().isValid() ? m_query.lastError().text() : QString(); }

private:
    QSqlQuery m_query;
    QString m_hash;
};

template <typename Rows>
void scanPart(Rows &rows, const Register &reg, Part &part)
{
    part.correct.assign(reg.rows.size(), 0);
    part.hasAnswers.assign(reg.rows.size(), 0);
    while (rows.next()) {
        const int at = reg.find(rows.integer(0));
        if (at < 0)
            continue;
        const Registered &r = reg.rows[size_t(at)];
        if (!r.inName)
            continue;
        const int coded = int(rows.integer(3));
        const int correct = coded >> 6;
        part.hasAnswers[size_t(at)] = 1;
        part.correct[size_t(at)] += correct;
        if (!r.inFilter)
            continue;
        const qint64 nom = rows.integer(1);
        const int row = part.row(nom, rows.bytes(2), coded & 7, [&] { return rows.text(2).toString(); });
        Sums &s = part.sums[size_t(row)];
        ++s.drawn;
        s.correct += correct;
        ++s.letters[size_t((coded >> 3) & 7)];
        if (!s.first.isValid() || r.date < s.first)
            s.first = r.date;
        if (!s.last.isValid() || r.date > s.last)
            s.last = r.date;
        part.positions.push_back({at, row, correct});
    }
    part.error = rows.error();
}

int g_scanParts = 0; // 0: as many as the answers call for, -1: through the driver

// How many parts of the table are scanned side by side, each on a
// connection of its own: a few hundred thousand answers are one part.
int scanParts(qint64 answers)
{
    if (g_scanParts != 0)
        return std::max(g_scanParts, 1);
    return int(std::clamp<qint64>(answers / 400000, 1, std::clamp(QThread::idealThreadCount(), 1, 4)));
}

// The file read once from end to end and added up here: grouping millions of
// rows by a text key in SQLite takes seconds, a scan a fraction of one.
Report scanFile(Connection &connection, const Filter &filter)
{
    if (!hasAnswerTable(connection))
        throw EngineError(QStringLiteral("В этой базе данных ещё не хранятся ответы сданных тестов: таблицу для них "
                                         "программа добавит при запуске, когда файл базы данных будет доступен для "
                                         "записи."));
    QSqlDatabase db = connection.database();
    const bool direct = g_scanParts >= 0 && SqliteRows::prepare(db, scanStatement(0, -1));

    Register reg = readRegister(connection, filter);
    const QHash<int, BankQuestion> bank = readBank(connection);

    QSqlQuery span(db);
    // The ends of the rowids are looked up, not counted: a count reads every
    // row, and so do min() and max() in one select.
    connection.prepare(span,
                       QStringLiteral("SELECT (SELECT min(rowid) FROM ResultAnswer), (SELECT max(rowid) FROM "
                                      "ResultAnswer)"),
                       What);
    connection.exec(span, Connection::Repeat::Safe, What);
    span.next();
    const qint64 low = span.value(0).toLongLong(), high = span.value(1).toLongLong();
    const int n = direct ? scanParts(high - low + 1) : 1;

    std::vector<Part> parts(static_cast<size_t>(n));
    if (!direct) {
        DriverRows rows(connection, scanStatement(0, -1));
        scanPart(rows, reg, parts[0]);
    } else if (n == 1) {
        if (std::unique_ptr<SqliteRows> rows = SqliteRows::prepare(db, scanStatement(0, -1)))
            scanPart(*rows, reg, parts[0]);
        else
            parts[0].error = QStringLiteral("SQLite не принял чтение ответов");
    } else {
        // Each part reads its stretch of rowids on a read-only connection
        // of its own, made and ended in its thread.
        static std::atomic<int> serial{0};
        const QString base = db.connectionName();
        const qint64 step = (high - low) / n + 1;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int k = 0; k < n; ++k) {
            const QString name = QStringLiteral("questionstats-%1").arg(++serial);
            threads.emplace_back(QThread::create([&, k, name] {
                Part &part = parts[size_t(k)];
                {
                    QSqlDatabase mine = QSqlDatabase::cloneDatabase(base, name);
                    // Only read: the file's own address, read-only.
                    QString file = mine.databaseName();
                    if (file.endsWith(u"?mode=rw"))
                        mine.setDatabaseName(file.replace(file.size() - 2, 2, QStringLiteral("ro")));
                    std::unique_ptr<SqliteRows> rows;
                    if (!mine.open())
                        part.error = mine.lastError().text();
                    else if (!(rows = SqliteRows::prepare(mine, scanStatement(low + k * step, low + (k + 1) * step - 1))))
                        part.error = QStringLiteral("SQLite не принял чтение ответов");
                    else
                        scanPart(*rows, reg, part);
                    rows.reset();
                    mine.close();
                }
                QSqlDatabase::removeDatabase(name);
            }));
            threads.back()->start();
        }
        for (const std::unique_ptr<QThread> &t : threads)
            t->wait();
    }

    // The parts' rows as one table, their positions numbered by it.
    Part all;
    all.correct.assign(reg.rows.size(), 0);
    for (Part &part : parts) {
        if (!part.error.isEmpty())
            throw EngineError(connection.failureText(What, QSqlError(part.error, {}, QSqlError::StatementError)));
        std::vector<int> rowOf(part.sums.size());
        for (size_t i = 0; i < part.sums.size(); ++i) {
            Sums &from = part.sums[i];
            const QByteArray hash = [&] {
                for (const Part::Known &e : part.editions(from.nom))
                    if (e.row == int(i))
                        return e.hash;
                return QByteArray();
            }();
            const int row = all.row(from.nom, hash, from.right, [&] { return from.hash; });
            rowOf[i] = row;
            Sums &to = all.sums[size_t(row)];
            to.drawn += from.drawn;
            to.correct += from.correct;
            for (size_t l = 0; l < to.letters.size(); ++l)
                to.letters[l] += from.letters[l];
            to.takeDates(from.first, from.last);
        }
        for (Position p : part.positions) {
            p.row = rowOf[size_t(p.row)];
            all.positions.push_back(p);
        }
        part.positions = {};
        for (size_t h = 0; h < reg.rows.size(); ++h) {
            reg.rows[h].correct += part.correct[h];
            reg.rows[h].hasAnswers = reg.rows[h].hasAnswers || part.hasAnswers[h];
        }
    }
    std::vector<Sums> &sums = all.sums;

    // The positions of each hand-in together, whatever order the file kept them in.
    std::vector<int> start(reg.rows.size() + 1, 0);
    for (const Position &p : all.positions)
        ++start[size_t(p.handIn) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<Position> byHandIn(all.positions.size());
    {
        std::vector<int> next(start.begin(), start.end() - 1);
        for (const Position &p : all.positions)
            byHandIn[size_t(next[size_t(p.handIn)]++)] = p;
    }
    all.positions = {};
    for (size_t h = 0; h + 1 < start.size(); ++h) {
        auto begin = byHandIn.begin() + start[h], end = byHandIn.begin() + start[h + 1];
        if (begin == end)
            continue;
        std::sort(begin, end, [](const Position &a, const Position &b) { return a.row < b.row; });
        const int total = reg.rows[h].correct;
        for (auto p = begin; p != end;) {
            int m = 0, sc = 0;
            const int row = p->row;
            for (; p != end && p->row == row; ++p) {
                ++m;
                sc += p->correct;
            }
            sums[size_t(row)].add(double(sc) / m, total - sc);
        }
    }
    return finish(std::move(sums), reg, bank);
}

// A list of texts as one bound value: a PostgreSQL array, each element quoted.
QString textArray(const QStringList &texts)
{
    QStringList quoted;
    for (QString t : texts)
        quoted << u'"' + t.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")) + u'"';
    return u'{' + quoted.join(u',') + u'}';
}

// The right letter as the scoring reads it: exactly one of "A" ... "E".
int letterCodeOf(const QVariant &value)
{
    const QString text = value.toString();
    return text.size() == 1 && text[0] >= u'A' && text[0] <= u'E' ? text[0].unicode() - u'A' + 1 : 0;
}

// On a server: the answers added up in SQL per question as it was seen, as
// though each stood once in its test; the server keeps each hand-in's score
// and the questions drawn more than once in it, and those are set right here.
Report computeOnServer(Connection &connection, const Filter &filter)
{
    {
        // Asked before the reading starts: a refusal inside it would leave
        // the reading's statements to end in a broken transaction.
        QSqlQuery q(connection.database());
        connection.prepare(q, QStringLiteral("SELECT has_table_privilege('resultscore', 'SELECT')"), What);
        connection.exec(q, Connection::Repeat::Safe, What);
        if (!q.next() || !q.value(0).toBool())
            throw EngineError(QStringLiteral("Статистику вопросов на сервере читает только пользователь учителя."));
    }
    // One picture of the register for every statement: a hand-in that comes
    // meanwhile is in none of them.
    Transaction reading(connection, {});
    {
        QSqlQuery q(connection.database());
        connection.exec(q, Connection::Repeat::Safe, What,
                        QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        // Millions of answers: as many of the server's workers as it gives,
        // and the few thousand groups of the repeats sorted in memory.
        connection.exec(q, Connection::Repeat::Safe, What, QStringLiteral("SET LOCAL max_parallel_workers_per_gather = 8"));
        connection.exec(q, Connection::Repeat::Safe, What, QStringLiteral("SET LOCAL work_mem = '32MB'"));
    }
    Register reg = readRegister(connection, filter);
    const QHash<int, BankQuestion> bank = readBank(connection);

    // The filter's hand-ins: its dates bound as values, and the names the
    // register's search takes (letter case and ё/е alike) as they are written.
    QString names, where;
    QVariantList binds;
    if (!nameKey(filter.namePrefix).isEmpty()) {
        QStringList fios;
        QSet<QString> seen;
        for (const Registered &r : reg.rows)
            if (r.inName && !seen.contains(r.fio)) {
                seen.insert(r.fio);
                fios << r.fio;
            }
        names = QStringLiteral(" JOIN unnest(CAST(? AS text[])) AS n(fio) ON n.fio = s.fio");
        binds << textArray(fios);
    }
    if (!filter.from.isNull()) {
        where += QStringLiteral(" AND s.data >= ?");
        binds << filter.from;
    }
    if (!filter.to.isNull()) {
        where += QStringLiteral(" AND s.data <= ?");
        binds << filter.to;
    }
    const QString handIns = QStringLiteral("JOIN resultscore s ON s.result_id = %1.result_id%2 WHERE true%3");

    std::vector<Sums> sums;
    QHash<QString, int> rowOf;
    const auto row = [&](int nom, const QString &hash, int right) -> Sums & {
        const QString key = QString::number(nom) + u'/' + QString::number(right) + u'/' + hash;
        auto at = rowOf.constFind(key);
        if (at == rowOf.cend()) {
            Sums s;
            s.nom = nom;
            s.hash = hash;
            s.right = right;
            at = rowOf.insert(key, int(sums.size()));
            sums.push_back(std::move(s));
        }
        return sums[size_t(*at)];
    };

    // x the position's mark c, y the rest of its test T − c: the sums of x,
    // x², y, y² and xy follow from the counts and the sums of T, T² and T·c.
    QString letters;
    for (int l = 1; l <= 5; ++l)
        letters += QStringLiteral(", count(*) FILTER (WHERE a.otv = '%1')").arg(letter(l));
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    connection.prepare(q,
                       QStringLiteral("SELECT a.nom, a.vop_hash, a.ot, count(*), count(*) FILTER (WHERE a.correct)%1, "
                                      "sum(s.correct), sum(s.correct * s.correct), sum(s.correct) FILTER (WHERE "
                                      "a.correct), min(s.data), max(s.data) FROM resultanswer a ")
                               .arg(letters)
                           + handIns.arg(QStringLiteral("a")).arg(names, where) + QStringLiteral(" GROUP BY a.nom, a.vop_hash, a.ot"),
                       What);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    connection.exec(q, Connection::Repeat::Safe, What);
    while (q.next()) {
        Sums &s = row(q.value(0).toInt(), q.value(1).toString(), letterCodeOf(q.value(2)));
        const int n = q.value(3).toInt(), c = q.value(4).toInt();
        int chosen = 0;
        for (int l = 1; l <= 5; ++l) {
            s.letters[size_t(l)] += q.value(4 + l).toInt();
            chosen += q.value(4 + l).toInt();
        }
        s.letters[0] += n - chosen;
        s.drawn += n;
        s.correct += c;
        const double t = q.value(10).toDouble(), tt = q.value(11).toDouble(), tc = q.value(12).toDouble();
        s.handIns += n;
        s.sx += c;
        s.sxx += c;
        s.sy += t - c;
        s.syy += tt - 2 * tc + c;
        s.sxy += tc - c;
        s.takeDates(dateOf(q.value(13)), dateOf(q.value(14)));
    }

    // A question at m positions of one test, s of them right, is one hand-in
    // with the share s/m and the rest T − s, in place of its m positions.
    connection.prepare(q,
                       QStringLiteral("SELECT p.nom, p.vop_hash, p.right_letter, p.positions, p.correct, s.correct, "
                                      "count(*) FROM resultrepeat p ")
                           + handIns.arg(QStringLiteral("p")).arg(names, where) + QStringLiteral(" GROUP BY 1, 2, 3, 4, 5, 6"),
                       What);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    connection.exec(q, Connection::Repeat::Safe, What);
    while (q.next()) {
        Sums &s = row(q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt());
        const int m = q.value(3).toInt(), right = q.value(4).toInt(), total = q.value(5).toInt(), w = q.value(6).toInt();
        s.add(1, total - 1, -w * right);
        s.add(0, total, -w * (m - right));
        s.add(double(right) / m, total - right, w);
    }
    return finish(std::move(sums), reg, bank);
}

} // namespace

void setScanPartsForTests(int parts)
{
    g_scanParts = parts;
}

Report compute(Connection &connection, const Filter &filter)
{
    if (connection.isServer())
        return computeOnServer(connection, filter);
    return scanFile(connection, filter);
}

std::pair<QDate, QDate> dateSpan(Connection &connection)
{
    QSqlQuery q(connection.database());
    connection.prepare(q, QStringLiteral("SELECT min(data), max(data) FROM result"), What);
    connection.exec(q, Connection::Repeat::Safe, What);
    if (!q.next())
        return {};
    return {dateOf(q.value(0)), dateOf(q.value(1))};
}

std::array<int, 21> histogram(const Report &report)
{
    std::array<int, 21> counts{};
    for (const HandIn &h : report.handIns)
        if (h.inFilter)
            ++counts[size_t(std::clamp(h.correct, 0, 20))];
    return counts;
}

QStringList names(const Report &report)
{
    QHash<QString, QString> byKey;
    for (const HandIn &h : report.handIns) {
        const QString key = nameKey(h.fio);
        if (!byKey.contains(key))
            byKey.insert(key, h.fio.simplified());
    }
    QStringList keys = byKey.keys();
    std::sort(keys.begin(), keys.end());
    QStringList out;
    for (const QString &k : keys)
        out << byKey.value(k);
    return out;
}

QStringList logins(const QList<HandIn> &handIns)
{
    QStringList out;
    for (const HandIn &h : handIns)
        if (!h.login.isEmpty() && !out.contains(h.login))
            out << h.login;
    return out;
}

QList<HandIn> history(const Report &report, const QString &name)
{
    const QString key = nameKey(name);
    QList<HandIn> out;
    for (const HandIn &h : report.handIns)
        if (nameKey(h.fio) == key)
            out << h;
    return out;
}

QString letter(int code)
{
    return code >= 1 && code <= 5 ? QString(QChar(u'A' + (code - 1))) : QString();
}

QString editionText(const Question &q)
{
    const QString dates = q.firstDate == q.lastDate
                              ? q.firstDate.toString(u"dd.MM.yyyy")
                              : q.firstDate.toString(u"dd.MM.yyyy") + u'–' + q.lastDate.toString(u"dd.MM.yyyy");
    switch (q.edition) {
    case Edition::Current:
        return q.hasOtherEditions ? QStringLiteral("текущая (прежняя — отдельно)")
                                  : QStringLiteral("текущая");
    case Edition::Earlier:
        return QStringLiteral("прежняя, ответы %1: вопрос изменён после них").arg(dates);
    case Edition::EarlierKey:
        return QStringLiteral("прежняя, ответы %1: правильный ответ изменён после них").arg(dates);
    case Edition::Gone:
        return QStringLiteral("вопроса с этим номером больше нет");
    case Edition::NotFound:
        return QStringLiteral("вопроса с этим номером не было при сдаче");
    }
    return {};
}

Spreadsheet::Sheet sheet(const Report &report)
{
    using Spreadsheet::Kind;
    Spreadsheet::Sheet s;
    s.titles = QStringList{QStringLiteral("№"),
                           QStringLiteral("Вопрос"),
                           QStringLiteral("Редакция"),
                           QStringLiteral("Выпадал, раз"),
                           QStringLiteral("Сдач с вопросом"),
                           QStringLiteral("Индекс лёгкости, %"),
                           QStringLiteral("Индекс дискриминации"),
                           QStringLiteral("Правильный ответ")};
    s.kinds = {Kind::Number, Kind::Text, Kind::Text, Kind::Number, Kind::Number, Kind::Number, Kind::Number, Kind::Text};
    for (int l = 1; l <= 5; ++l) {
        s.titles << letter(l) + QStringLiteral(", %");
        s.kinds << Kind::Number;
    }
    s.titles << QStringLiteral("Нет ответа, %") << QStringLiteral("Замечания");
    s.kinds << Kind::Number << Kind::Text;
    const auto percent = [](int part, int whole) {
        return QVariant(whole ? std::round(1000.0 * part / whole) / 10 : 0.0);
    };
    for (const Question &q : report.questions) {
        QVariantList row{q.nom,
                         q.text,
                         editionText(q),
                         q.drawn,
                         q.handIns,
                         percent(q.correct, q.drawn),
                         q.discrimination ? QVariant(std::round(*q.discrimination * 100) / 100) : QVariant(),
                         letter(q.rightLetter)};
        for (int l = 1; l <= 5; ++l)
            row << percent(q.letters[size_t(l)], q.drawn);
        row << percent(q.letters[0], q.drawn) << q.warnings.join(QStringLiteral("; "));
        s.rows << row;
    }
    return s;
}

} // namespace QuestionStats
