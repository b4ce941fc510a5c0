// The question statistics on a classroom server, through the teacher's login:
// 100,000 hand-ins with their 2,000,000 answers (target: under 1 s), on a
// throw-away PostgreSQL cluster of the benchmark's own.
#include "app/startup.h"
#include "benchapp.h"
#include "benchdb.h"
#include "benchserver.h"
#include "data/connection.h"
#include "data/serveraddress.h"
#include "learning/questionstats.h"
#include "support/testserver.h"
#include "verdict.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

constexpr int HandIns = 100000;
constexpr int Questions = 300;

BenchCluster g_cluster; // stopped at exit, also after benchFail()
// Filled in main() before the benchmarks run, since they take no arguments of their own to receive
// it.
BenchCourse g_course;

// The register filled by the server itself: answers drawn at random, each
// question's hash as the server's scoring makes it.
void fill(QSqlDatabase db)
{
    // The order matters. The answers use 1 to 100,000 as result ids, which needs a result table
    // that starts empty and numbers its rows from 1, and they join the questions for the right
    // letter and the hash. Twenty rows for each hand-in make 2,000,000, each with a letter drawn
    // from five, so about one in five is right and none is blank. ANALYZE comes last, to give the
    // planner the statistics of the full tables.
    const QStringList sql{
        QStringLiteral("INSERT INTO test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) SELECT g, 'Сұрақ ' || g, 'бір', 'екі', "
                       "'үш', 'төрт', 'бес', substr('ABCDE', g % 5 + 1, 1) FROM generate_series(1, %1) g")
            .arg(Questions),
        QStringLiteral("INSERT INTO result (fio, data, kol, ocenka) SELECT 'Ученик ' || (g % 1500), date '2020-09-01' "
                       "+ g / 60, 20, 'C' FROM generate_series(1, %1) g")
            .arg(HandIns),
        QStringLiteral(
            "INSERT INTO resultanswer (result_id, pos, nom, vop_hash, otv, ot, correct) SELECT x.r, x.p, t.nom, "
            "encode(sha256(convert_to(concat_ws(E'\\x1f', t.vop, t.ot1, t.ot2, t.ot3, t.ot4, t.ot5), 'UTF8')), "
            "'hex'), x.otv, t.ot, x.otv = t.ot FROM (SELECT r, p, 1 + floor(random() * %1)::int AS n, "
            "substr('ABCDE', 1 + floor(random() * 5)::int, 1) AS otv FROM generate_series(1, %2) r, "
            "generate_series(1, 20) p) x JOIN test t ON t.nom = x.n")
            .arg(Questions)
            .arg(HandIns),
        // Written here, not by the server's scoring: the summaries are asked for.
        QStringLiteral("SELECT praktika_sum_answers(ARRAY(SELECT id FROM result))"),
        QStringLiteral("ANALYZE"),
    };
    QSqlQuery q(db);
    for (const QString &s : sql)
        if (!q.exec(s))
            benchFail(q.lastError().text());
}

// Connects on the first call and hands out the same connection while it stays open, so g_course
// must be filled before.
Connection &teacher()
{
    static Connection connection(QStringLiteral("bench-teacher"));
    if (!connection.isOpen())
        connection.openServer(ServerAddress::parse(TestServer::url(g_course.database, g_course.logins.teacher)),
                              g_course.logins.teacherPassword);
    return connection;
}

// Each iteration's time, and the slowest of them against the target.
template <typename Compute>
QuestionStats::Report timed(benchmark::State &state, const QString &what, Compute &&compute)
{
    // The slowest time, not the mean, decides: 700, 800 and 1100 ms miss the target though their
    // mean is under 1000. The report returned is that of the last iteration.
    QuestionStats::Report r;
    double slowest = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        r = compute();
        slowest = std::max(slowest, double(timer.nsecsElapsed()) / 1e6);
    }
    Verdicts::record(what, QStringLiteral("%1 ms at most").arg(slowest, 0, 'f', 0), QStringLiteral("under 1000 ms"),
                     slowest < 1000);
    return r;
}

void BM_StatisticsOnServer(benchmark::State &state)
{
    const QuestionStats::Report r =
        timed(state, QStringLiteral("question statistics of %1 hand-ins on a classroom server").arg(HandIns),
              [] { return QuestionStats::compute(teacher(), {}); });
    // fill() gives each question a single text, so the report has one line for each, 300 in all.
    if (r.handInsInFilter != HandIns || r.questions.size() != Questions)
        state.SkipWithError("the figures are not those of the register");
}
// With a fixed count the library calls the function once; left to find the count itself, it would
// call it several times and each call would record a verdict.
BENCHMARK(BM_StatisticsOnServer)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StatisticsOfAMonthOnServer(benchmark::State &state)
{
    // The month covers days 487 to 517 after 1 September 2020, at sixty hand-ins a day 1,860 in
    // all.
    const QuestionStats::Report r =
        timed(state, QStringLiteral("question statistics of a month on a classroom server"),
              [] { return QuestionStats::compute(teacher(), {QDate(2022, 1, 1), QDate(2022, 1, 31), {}}); });
    if (r.handInsInFilter == 0)
        state.SkipWithError("no hand-in in the month");
}
BENCHMARK(BM_StatisticsOfAMonthOnServer)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    printOnlyFailures();
    prepareApplication();
    QCoreApplication app(argc, argv);
    // The arguments are read first, so that --help ends the program before a cluster is started.
    benchmark::Initialize(&argc, argv);
    g_course = startBenchCourse(g_cluster, QStringLiteral(PRAKTIKA_PGCLUSTER_SCRIPT), "bench_stats_server");
    g_course.fillAsOwner(fill);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Verdicts::print();
    // PostgreSQL does not drop a database while a session is open in it, so the teacher's
    // connection closes before the database is released, and the cluster stops last.
    teacher().close();
    TestServer::releaseDatabase(g_course.database);
    g_cluster.stop();
    return 0;
}
