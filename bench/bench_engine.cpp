// The row-source engine: locate (target: within 2x of a bare binary search),
// open (within 2x of a bare query over the same rows), tree fill (a frame).
#include "benchapp.h"
#include "data/connection.h"
#include "data/casefold.h"
#include "data/rowsource.h"
#include "data/schema.h"
#include "app/startup.h"
#include "ui/controls/topictree.h"

#include <QApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "verdict.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// Each letter here is a single UTF-16 unit, so indexing the string at random picks a whole letter.
const QString Letters = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяәғқңөұүһі");

// Makes a word of 4 to 13 letters: bounded(10) gives 0 to 9, added to 4. It draws from the
// caller's generator, so the words depend only on the seed and on the order of the calls.
QString word(QRandomGenerator &rng)
{
    QString w;
    const int len = 4 + int(rng.bounded(10));
    for (int i = 0; i < len; ++i)
        w += Letters[int(rng.bounded(Letters.size()))];
    // About one word in three starts with a capital, which gives the case-insensitive search
    // something to fold.
    if (rng.bounded(3) == 0)
        w[0] = w[0].toUpper();
    return w;
}

// One database of 100,000 words shared by the benchmarks.
struct Fixture
{
    // Declared before the connection and so destroyed after it: the folder is removed only once
    // the connection object is gone.
    QTemporaryDir dir;
    Connection connection{QStringLiteral("ADOConnection1")};
    QStringList words;

    Fixture()
    {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("praktika.db"));
        {
            // The inner block ends the life of db and its queries before removeDatabase below; Qt
            // warns of a connection still in use if a copy or query is left.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
            db.setDatabaseName(path);
            db.open();
            Schema::create(db);
            // A fixed seed gives the same table on each run, so results can be compared between
            // runs.
            QRandomGenerator rng(42);
            // One transaction round both fills; without it SQLite would commit each of the 105,000
            // inserts separately.
            db.transaction();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES (?, ?, ?)"));
            for (int i = 0; i < 100000; ++i) {
                const QString w = word(rng);
                // Kept as written, capitals included: keys() cuts its prefixes from this list and
                // the baseline folds and sorts a copy of it.
                words << w;
                q.bindValue(0, w);
                q.bindValue(1, word(rng));
                // 200 topics of 500 words each; rows 0, 200, 400 and so on share "Тема 0".
                q.bindValue(2, QStringLiteral("Тема %1").arg(i % 200));
                q.exec();
            }
            QSqlQuery t(db);
            t.prepare(QStringLiteral("INSERT INTO Teoria (nom, file, glava) VALUES (?, ?, ?)"));
            for (int i = 0; i < 5000; ++i) {
                t.bindValue(0, i + 1);
                t.bindValue(1, QStringLiteral("urok%1.htm").arg(i));
                t.bindValue(2, QStringLiteral("Сабақ %1. %2").arg(i + 1).arg(words[i]));
                t.exec();
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
        connection.open(path);
    }

    // The caller owns the row source. It reaches the database by the name of the fixture's
    // connection, so it works only while the fixture lives.
    std::unique_ptr<RowSource> open(const QString &table)
    {
        auto rs = std::make_unique<RowSource>(QStringLiteral("tbl") + table, table);
        rs->setConnectionName(connection.connectionName());
        rs->open();
        return rs;
    }

    // Prefixes of existing words, in a fixed random order.
    QStringList keys(int n) const
    {
        // A generator of its own, seeded afresh on each call, so the locate and its baseline look
        // for the same keys in the same order.
        QRandomGenerator rng(7);
        QStringList out;
        for (int i = 0; i < n; ++i) {
            const QString &w = words[int(rng.bounded(words.size()))];
            // Two to four letters, never more than a word has, since words start at four. Lower
            // case means that a key cut from a capitalised word matches it only through case
            // folding.
            out << w.left(2 + int(rng.bounded(3))).toLower();
        }
        return out;
    }
};

Fixture &fixture()
{
    // Built at the first call, from inside a benchmark, when main has already made the
    // QApplication.
    static Fixture f;
    return f;
}

void BM_LocatePartial(benchmark::State &state)
{
    auto rs = fixture().open(QStringLiteral("Leksika"));
    const QStringList keys = fixture().keys(1024);
    const QString column = QStringLiteral("kaz");
    rs->locate(column, keys[0], RowSource::CaseInsensitive | RowSource::PartialKey); // builds the index
    qsizetype i = 0;
    for (auto _ : state) {
        // The mask wraps the counter round the 1,024 keys, 1024 giving key 0 again; it works
        // because the count is a power of two.
        const bool found = rs->locate(column, keys[i++ & 1023], RowSource::CaseInsensitive | RowSource::PartialKey);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LocatePartial);

// The bare binary search over the same search keys, for the target: the
// locate within 2x of it.
void BM_LowerBoundBaseline(benchmark::State &state)
{
    std::vector<QString> folded;
    for (const QString &w : fixture().words)
        folded.push_back(searchKey(w));
    // lower_bound needs this order, and both compare with the same QString operator.
    std::sort(folded.begin(), folded.end());
    QStringList keys = fixture().keys(1024);
    // The keys are folded ahead of the loop, so the baseline times the search alone.
    for (QString &k : keys)
        k = searchKey(k);
    qsizetype i = 0;
    for (auto _ : state) {
        const QString &k = keys[i++ & 1023];
        auto it = std::lower_bound(folded.begin(), folded.end(), k);
        // lower_bound stops at the first word not less than k. Words starting with k sort from
        // there on, ahead of other larger words, so if this one lacks the prefix, none has it.
        bool found = it != folded.end() && it->startsWith(k);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LowerBoundBaseline);

void BM_OpenTable(benchmark::State &state)
{
    // One row source is reopened in each iteration, so making the object and naming its connection
    // stay outside the time.
    RowSource rs(QStringLiteral("tblLeksika"), QStringLiteral("Leksika"));
    rs.setConnectionName(fixture().connection.connectionName());
    for (auto _ : state) {
        rs.open();
        benchmark::DoNotOptimize(rs.recordCount());
    }
    // Turns the time into rows per second; 100000 must match the number of words the fixture
    // inserts.
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_OpenTable)->Unit(benchmark::kMillisecond);

void BM_OpenTableBareQuery(benchmark::State &state)
{
    for (auto _ : state) {
        QSqlQuery q(fixture().connection.database());
        // Forward-only spares the query from keeping rows already passed, so the baseline carries
        // no cache of its own.
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT rowid, \"id\", \"kaz\", \"rus\", \"tema\" FROM \"Leksika\" ORDER BY rowid"));
        qint64 n = 0;
        while (q.next()) {
            // Fetches each of the five selected columns; stepping through the rows alone would
            // leave out the cost of making the values.
            for (int c = 0; c < 5; ++c)
                benchmark::DoNotOptimize(q.value(c));
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_OpenTableBareQuery)->Unit(benchmark::kMillisecond);

void BM_FillTreeFromColumn5000(benchmark::State &state)
{
    auto rs = fixture().open(QStringLiteral("Teoria"));
    TopicTree tree;
    // The tree is given a size and shown before the loop, because Qt does not paint a hidden
    // widget.
    tree.resize(281, 600);
    tree.show();
    for (auto _ : state) {
        FillTreeFromColumn(&tree, rs.get(), QStringLiteral("glava"));
        QCoreApplication::processEvents(); // the tree's relayout and paint count too
    }
}
BENCHMARK(BM_FillTreeFromColumn5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Comes before the QApplication, since Qt chooses its platform plugin when that object is
    // built.
    drawOffscreenByDefault();
    prepareApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The first two entries name a baseline and a factor of 2; the tree fill has no baseline and
    // carries a limit of its own, 16.0.
    TargetReporter reporter({
        {"BM_LocatePartial", QStringLiteral("a partial, case-folded locate among 100,000 words"), 0,
         "BM_LowerBoundBaseline", 2.0},
        {"BM_OpenTable", QStringLiteral("100,000 words read into a row source"), 0, "BM_OpenTableBareQuery", 2.0},
        {"BM_FillTreeFromColumn5000", QStringLiteral("a tree of 5,000 titles filled and drawn"), 16.0, {}, 0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
