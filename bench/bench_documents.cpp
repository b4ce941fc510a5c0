// Start-up of a classroom computer against a server that holds the sample
// course and its documents: with this computer's copy of the documents up
// to date (only the lists of SHA-256 compared), and with an empty copy (every
// document read from the server). Each start is the window set created as
// the program creates it, the copy brought up to date within it; the
// bringing up to date alone is timed beside it.
//
// The cluster is a throw-away one of the benchmark's own, started as the
// tests start theirs (tests/support/pgcluster.sh).
#include "app/setup.h"
#include "app/startup.h"
#include "benchapp.h"
#include "content/documentcache.h"
#include "data/connection.h"
#include "data/outbox.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "support/testserver.h"
#include "ui/controls/messagebox.h"

#include "benchdb.h"
#include "benchserver.h"

#include "verdict.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <map>
#include <string>

namespace {

BenchCluster g_cluster; // stopped at exit, also after benchFail()
QString g_cache;        // this computer's copy
QString g_failure;      // what the program showed, if anything
std::map<std::string, double> g_figures; // ms per iteration, by benchmark

void emptyCache()
{
    if (!QDir(g_cache).removeRecursively() || !QDir().mkpath(g_cache))
        benchFail(QStringLiteral("the copy cannot be emptied: ") + g_cache);
}

int cachedFiles()
{
    int n = 0;
    QDirIterator it(g_cache + QStringLiteral("/Glava"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

void startUp(benchmark::State &state, bool emptyFirst)
{
    for (auto _ : state) {
        state.PauseTiming();
        destroyWindowSet();
        if (emptyFirst)
            emptyCache();
        state.ResumeTiming();
        if (!createWindowSet())
            benchFail(QStringLiteral("start-up on the server failed: ") + g_failure);
    }
    state.counters["documents"] = cachedFiles();
}

void StartUpCacheUpToDate(benchmark::State &state)
{
    DocumentCache::syncDocuments();
    startUp(state, false);
}

void StartUpCacheEmpty(benchmark::State &state)
{
    startUp(state, true);
}

// The bringing up to date alone, on the running program's connection.
void sync(benchmark::State &state, bool emptyFirst)
{
    if (!DataModule2 && !createWindowSet())
        benchFail(QStringLiteral("start-up on the server failed: ") + g_failure);
    for (auto _ : state) {
        if (emptyFirst) {
            state.PauseTiming();
            emptyCache();
            state.ResumeTiming();
        }
        const DocumentCache::SyncResult r = DocumentCache::syncDocuments();
        if (!r.problem.isEmpty())
            benchFail(r.problem);
        benchmark::DoNotOptimize(r.downloaded.size());
    }
}

void SyncCacheUpToDate(benchmark::State &state)
{
    DocumentCache::syncDocuments();
    sync(state, false);
}

void SyncCacheEmpty(benchmark::State &state)
{
    sync(state, true);
}

BENCHMARK(StartUpCacheUpToDate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(StartUpCacheEmpty)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(SyncCacheUpToDate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(SyncCacheEmpty)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Keeps each benchmark's mean for the summary.
class Summary : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                g_figures[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    drawOffscreenByDefault();
    printOnlyFailures();
    prepareApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // The server as "praktika-setup --server URL --sample" makes it.
    const BenchCourse course =
        startBenchCourse(g_cluster, QStringLiteral(PRAKTIKA_PGCLUSTER_SCRIPT), "bench_documents",
                         QStringLiteral(PRAKTIKA_ASSETS_DIR "/course"), QStringLiteral(PRAKTIKA_ASSETS_DIR "/Glava"));
    QTemporaryDir home;
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    try {
        const Setup::ComputerLogin computer = Setup::enrolComputer(course.teacherUrl(), course.logins.teacherPassword,
                                                                   QStringLiteral("bench"), password, true);
        Settings::useFilesForTests(home.filePath(QStringLiteral("system.ini")), home.filePath(QStringLiteral("user.ini")));
        QSettings user(home.filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
        user.setValue(QStringLiteral("Database"), computer.setting);
        user.setValue(QStringLiteral("DatabasePassword"), password);
    } catch (const PraktikaError &e) {
        benchFail(e.message());
    }
    Outbox::useFolderForTests(home.filePath(QStringLiteral("outbox")));
    g_cache = home.filePath(QStringLiteral("documents"));
    DocumentCache::useFolderForTests(g_cache);
    MessageBox::setHook([](const MessageBox::Shown &shown) {
        g_failure = shown.text;
        return false;
    });

    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
    destroyWindowSet();
    MessageBox::clearHook();
    if (!g_failure.isEmpty())
        std::fprintf(stderr, "the program showed: %s\n", qPrintable(g_failure));

    auto figure = [](const char *name) {
        const auto it = g_figures.find(name);
        return it == g_figures.end() ? 0.0 : it->second;
    };
    // No target was set for a classroom computer's start-up: a figure.
    Verdicts::note(QStringLiteral("a classroom computer's start-up with the sample course's %1 documents")
                       .arg(cachedFiles()),
                   QStringLiteral("%1 with the copy up to date, %2 with an empty copy; bringing the copy up to date "
                                  "alone: %3 up to date, %4 from empty")
                       .arg(millis(figure("StartUpCacheUpToDate")), millis(figure("StartUpCacheEmpty")),
                            millis(figure("SyncCacheUpToDate")), millis(figure("SyncCacheEmpty"))));
    Verdicts::print();
    return 0;
}
