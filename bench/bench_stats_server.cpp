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

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

constexpr int HandIns = 100000;
constexpr int Questions = 300;

BenchCluster g_cluster; // stopped at exit, also after benchFail()
BenchCourse g_course;

// The register filled by the server itself: answers drawn at random, each
// question's hash as the server's scoring makes it.
void fill(QSqlDatabase db)
{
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
        QStringLiteral("ANALYZE"),
    };
    QSqlQuery q(db);
    for (const QString &s : sql)
        if (!q.exec(s))
            benchFail(q.lastError().text());
}

Connection &teacher()
{
    static Connection connection(QStringLiteral("bench-teacher"));
    if (!connection.isOpen())
        connection.openServer(ServerAddress::parse(TestServer::url(g_course.database, g_course.logins.teacher)),
                              g_course.logins.teacherPassword);
    return connection;
}

void BM_StatisticsOnServer(benchmark::State &state)
{
    QuestionStats::Report r;
    for (auto _ : state)
        r = QuestionStats::compute(teacher(), {});
    if (r.handInsInFilter != HandIns || r.questions.size() != Questions)
        state.SkipWithError("the figures are not those of the register");
}
BENCHMARK(BM_StatisticsOnServer)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StatisticsOfAMonthOnServer(benchmark::State &state)
{
    QuestionStats::Report r;
    for (auto _ : state)
        r = QuestionStats::compute(teacher(), {QDate(2022, 1, 1), QDate(2022, 1, 31), {}});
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
    benchmark::Initialize(&argc, argv);
    g_course = startBenchCourse(g_cluster, QStringLiteral(PRAKTIKA_PGCLUSTER_SCRIPT), "bench_stats_server");
    g_course.fillAsOwner(fill);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    teacher().close();
    TestServer::releaseDatabase(g_course.database);
    g_cluster.stop();
    return 0;
}
