// A large course: 2,000 assignments, 2,000 texts, 500 topics.
//  - a change of tab (its three tree rebuilds read the row sources anew),
//    within a frame (16 ms);
//  - start-up to the main window shown, against a bare six-tab Qt window,
//    on an X display of the benchmark's own (the xcb platform a user has;
//    target: within 1.3x) and offscreen as a second figure; and the resident
//    memory once started (target: under 50 MB above the bare window's).
#include "app/startup.h"
#include "data/rowsource.h"
#include "data/schema.h"
#include "data/unit2.h"
#include "ui/controls/topictree.h"
#include "ui/main/unit1.h"

#include "benchapp.h"
#include "benchdb.h"
#include "verdict.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int Assignments = 2000;
constexpr int Texts = 2000;
constexpr int Topics = 500;
constexpr int WordsPerTopic = 10;

QTemporaryDir *courseFolder = nullptr;

void makeCourse(const QString &folder)
{
    makeBenchDatabase(folder, [](QSqlDatabase db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Teoria (nom, file, glava) VALUES (?, ?, ?)"));
        for (int i = 1; i <= Assignments; ++i) {
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("sabaq%1.htm").arg(i));
            q.addBindValue(QStringLiteral("Сабақ %1. Зат есімнің септелуі").arg(i));
            benchExec(q);
        }
        q.prepare(QStringLiteral("INSERT INTO Glava (nom, file, tema) VALUES (?, ?, ?)"));
        for (int i = 1; i <= Texts; ++i) {
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("matin%1.htm").arg(i));
            q.addBindValue(QStringLiteral("Мәтін %1. Қазақстанның қалалары").arg(i));
            benchExec(q);
        }
        q.prepare(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES (?, ?, ?)"));
        for (int t = 1; t <= Topics; ++t) {
            for (int w = 1; w <= WordsPerTopic; ++w) {
                q.addBindValue(QStringLiteral("сөз %1-%2").arg(t).arg(w));
                q.addBindValue(QStringLiteral("слово %1-%2").arg(t).arg(w));
                q.addBindValue(QStringLiteral("Тақырып %1").arg(t));
                benchExec(q);
            }
        }
    });
}

// The user's change of tab between "Тексты" and "Выход": the handler, and
// with range(0) also the repaint it causes.
void BM_ChangeOfTab(benchmark::State &state)
{
    const bool repaint = state.range(0) != 0;
    auto *tabs = Form1->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    int next = 5;
    for (auto _ : state) {
        tabs->setCurrentIndex(next);
        if (repaint)
            QCoreApplication::processEvents();
        next = next == 5 ? 1 : 5;
    }
    QCoreApplication::processEvents();
    auto *tree1 = Form1->findChild<TopicTree *>(QStringLiteral("TreeView1"));
    auto *tree2 = Form1->findChild<TopicTree *>(QStringLiteral("TreeView2"));
    if (tree1->nodeCount() != Assignments || tree2->nodeCount() != Texts)
        state.SkipWithError("the trees do not hold one node per row");
}

// The three rebuilds of a change of tab, each reading its row source anew.
void BM_ThreeTreeRebuilds(benchmark::State &state)
{
    auto *tree1 = Form1->findChild<TopicTree *>(QStringLiteral("TreeView1"));
    auto *tree2 = Form1->findChild<TopicTree *>(QStringLiteral("TreeView2"));
    auto *tree3 = Form1->findChild<TopicTree *>(QStringLiteral("TreeView3"));
    if (!tree1 || !tree2 || !tree3) {
        state.SkipWithError("a tree is missing");
        return;
    }
    for (auto _ : state) {
        FillTreeFromColumn(tree1, DataModule2->tblTeoria, QStringLiteral("glava"));
        FillTreeFromColumn(tree2, DataModule2->tblGlava, QStringLiteral("tema"));
        FillTreeFromColumn(tree3, DataModule2->zapLeksika, QStringLiteral("tema"));
    }
    if (tree3->nodeCount() != Topics)
        state.SkipWithError("the topics tree does not hold one node per topic");
}

// An X display of the benchmark's own, as a user's desktop has one: the
// program and the bare window start on the xcb platform there.
class OwnDisplay
{
public:
    OwnDisplay() = default;
    OwnDisplay(const OwnDisplay &) = delete;
    OwnDisplay &operator=(const OwnDisplay &) = delete;
    ~OwnDisplay()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }

    // The display's name (":3"); empty, with the reason in *why, when there
    // is none to be had here.
    QString start(QString *why)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            *why = QStringLiteral("Xvfb is not installed (package xvfb)");
            return {};
        }
        // The server picks a free display and writes its number to our pipe.
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-noreset")});
        while (m_server.waitForReadyRead(10000) || m_server.canReadLine()) {
            if (m_server.canReadLine())
                return QLatin1Char(':') + QString::fromLatin1(m_server.readLine().trimmed());
        }
        *why = QStringLiteral("Xvfb did not start: %1").arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
        return {};
    }

private:
    QProcess m_server;
};

std::unique_ptr<OwnDisplay> g_display;
QString g_displayName, g_noDisplay;

// The environment of a user's session on that platform; empty when it
// cannot be had (the reason in g_noDisplay).
std::optional<QProcessEnvironment> environmentFor(bool xcb)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!xcb) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    if (!g_display) {
        g_display = std::make_unique<OwnDisplay>();
        g_displayName = g_display->start(&g_noDisplay);
    }
    if (g_displayName.isEmpty())
        return std::nullopt;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), g_displayName);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// Milliseconds from starting the process to its window shown (the first
// paint event) and to the end of that first frame; with idleMemory, also
// its resident memory a second after that frame, in kB.
struct StartUpTimes
{
    double shown = 0;
    double drawn = 0;
    double residentKb = 0;
};

StartUpTimes startProbe(const QString &program, const QProcessEnvironment &env, bool idleMemory = false)
{
    QProcess process;
    process.setWorkingDirectory(courseFolder->path());
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, idleMemory ? QStringList{QStringLiteral("--idle-memory")} : QStringList{});
    StartUpTimes times;
    const auto nextLine = [&] {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(30000))
                benchFail(QStringLiteral("%1 did not show its window: %2")
                              .arg(program, QString::fromLocal8Bit(process.readAllStandardError())));
        }
        return process.readLine().trimmed();
    };
    for (double *mark : {&times.shown, &times.drawn}) {
        nextLine();
        *mark = double(timer.nsecsElapsed()) / 1e6;
    }
    if (idleMemory)
        times.residentKb = nextLine().mid(4).toDouble();
    process.waitForFinished(10000);
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

constexpr double StartUpTarget = 1.3;
constexpr double MemoryTargetMb = 50;

// Both programs alternately in one run, so that both see the same machine;
// range(0): on our own X display (1) or offscreen (0).
void BM_StartUpAgainstBareQt(benchmark::State &state)
{
    const bool xcb = state.range(0) != 0;
    const std::optional<QProcessEnvironment> env = environmentFor(xcb);
    if (!env) {
        state.SkipWithError(qPrintable(g_noDisplay));
        return;
    }
    const QString program = QStringLiteral(PRAKTIKA_STARTUP_PROBE);
    const QString bare = QStringLiteral(PRAKTIKA_BARE_PROBE);
    startProbe(program, *env); // warm the file cache for both
    startProbe(bare, *env);
    std::vector<double> programShown, bareShown, programDrawn, bareDrawn, pairs;
    for (auto _ : state) {
        const StartUpTimes p = startProbe(program, *env);
        const StartUpTimes b = startProbe(bare, *env);
        programShown.push_back(p.shown);
        bareShown.push_back(b.shown);
        programDrawn.push_back(p.drawn);
        bareDrawn.push_back(b.drawn);
        // Each pair ran back to back, so it saw the same machine: steadier
        // when the machine's load changes during the run.
        pairs.push_back(p.shown / b.shown);
        state.SetIterationTime(p.shown / 1000.0);
    }
    const double ratio = median(programShown) / median(bareShown);
    state.counters["program_ms"] = median(programShown);
    state.counters["bare_qt_ms"] = median(bareShown);
    state.counters["ratio"] = ratio;
    state.counters["paired_ratio"] = median(pairs);
    // The first frame complete: the title picture and the visible titles
    // drawn as well.
    state.counters["drawn_program_ms"] = median(programDrawn);
    state.counters["drawn_bare_qt_ms"] = median(bareDrawn);
    state.counters["drawn_ratio"] = median(programDrawn) / median(bareDrawn);
    const QString what = QStringLiteral("start-up to the first paint, %1")
                             .arg(xcb ? QStringLiteral("xcb on an X display") : QStringLiteral("offscreen"));
    const QString measured = QStringLiteral("%1, bare six-tab window %2, ratio %3 (paired %4)")
                                 .arg(millis(median(programShown)), millis(median(bareShown)))
                                 .arg(ratio, 0, 'f', 2)
                                 .arg(median(pairs), 0, 'f', 2);
    if (xcb)
        Verdicts::record(what, measured, QStringLiteral("within %1x").arg(StartUpTarget),
                         ratio <= StartUpTarget && median(pairs) <= StartUpTarget);
    else
        Verdicts::note(what, measured);
}

// Resident memory a second after the first frame, on our own X display.
void BM_IdleMemoryAgainstBareQt(benchmark::State &state)
{
    const std::optional<QProcessEnvironment> env = environmentFor(true);
    if (!env) {
        state.SkipWithError(qPrintable(g_noDisplay));
        return;
    }
    std::vector<double> program, bare;
    for (auto _ : state) {
        program.push_back(startProbe(QStringLiteral(PRAKTIKA_STARTUP_PROBE), *env, true).residentKb / 1024);
        bare.push_back(startProbe(QStringLiteral(PRAKTIKA_BARE_PROBE), *env, true).residentKb / 1024);
        state.SetIterationTime(1);
    }
    const double p = median(program), b = median(bare);
    state.counters["program_mb"] = p;
    state.counters["bare_qt_mb"] = b;
    Verdicts::record(QStringLiteral("resident memory idle after start-up, xcb on an X display"),
                     QStringLiteral("%1 MB, bare six-tab window %2 MB, %3 MB above it")
                         .arg(p, 0, 'f', 1)
                         .arg(b, 0, 'f', 1)
                         .arg(p - b, 0, 'f', 1),
                     QStringLiteral("under %1 MB above the bare window").arg(MemoryTargetMb), p - b < MemoryTargetMb);
}

} // namespace

BENCHMARK(BM_ChangeOfTab)->ArgName("repaint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeTreeRebuilds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpAgainstBareQt)
    ->ArgName("xcb")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(31);
BENCHMARK(BM_IdleMemoryAgainstBareQt)->UseManualTime()->Iterations(5);

int main(int argc, char **argv)
{
    drawOffscreenByDefault();
    prepareApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    courseFolder = &folder;
    makeCourse(folder.path());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    if (!createWindowSet())
        benchFail(QStringLiteral("start-up failed"));
    Form1->show();
    QCoreApplication::processEvents();
    // The user's first change of tab builds the tabs whose trees every
    // change refills; the benchmarks measure the changes after it.
    auto *tabs = Form1->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QElapsedTimer first;
    first.start();
    tabs->setCurrentIndex(1);
    QCoreApplication::processEvents();
    Verdicts::note(QStringLiteral("the first change of tab, with the tabs it builds"),
                   millis(double(first.nsecsElapsed()) / 1e6));
    tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    TargetReporter reporter({
        {"BM_ChangeOfTab/repaint:0", QStringLiteral("a change of tab over a large course, the handler"), 16.0, {}, 0},
        {"BM_ChangeOfTab/repaint:1", QStringLiteral("a change of tab over a large course, drawn"), 16.0, {}, 0},
        {"BM_ThreeTreeRebuilds", QStringLiteral("the three tree rebuilds of a change of tab"), 16.0, {}, 0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    destroyWindowSet();
    g_display.reset();
    QDir::setCurrent(previous);
    return 0;
}
