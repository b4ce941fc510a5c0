// A large course: 2,000 assignments, 2,000 texts, 500 topics.
//  - a change of tab (its three tree rebuilds read the row sources anew);
//  - start-up to the main window shown, against a bare six-tab Qt window.
#include "app/startup.h"
#include "data/rowsource.h"
#include "data/schema.h"
#include "data/unit2.h"
#include "ui/controls/topictree.h"
#include "ui/main/unit1.h"

#include "benchdb.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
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

// Milliseconds from starting the process to its window shown (the first
// paint event) and to the end of that first frame.
struct StartUpTimes
{
    double shown = 0;
    double drawn = 0;
};

StartUpTimes timeToShown(const QString &program)
{
    QProcess process;
    process.setWorkingDirectory(courseFolder->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    StartUpTimes times;
    for (double *mark : {&times.shown, &times.drawn}) {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(30000))
                benchFail(QStringLiteral("%1 did not show its window: %2")
                         .arg(program, QString::fromLocal8Bit(process.readAllStandardError())));
        }
        *mark = double(timer.nsecsElapsed()) / 1e6;
        process.readLine();
    }
    process.waitForFinished(10000);
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Both programs alternately in one run, so that both see the same machine.
void BM_StartUpAgainstBareQt(benchmark::State &state)
{
    const QString program = QStringLiteral(PRAKTIKA_STARTUP_PROBE);
    const QString bare = QStringLiteral(PRAKTIKA_BARE_PROBE);
    timeToShown(program); // warm the file cache for both
    timeToShown(bare);
    std::vector<double> programShown, bareShown, programDrawn, bareDrawn, pairs;
    for (auto _ : state) {
        const StartUpTimes p = timeToShown(program);
        const StartUpTimes b = timeToShown(bare);
        programShown.push_back(p.shown);
        bareShown.push_back(b.shown);
        programDrawn.push_back(p.drawn);
        bareDrawn.push_back(b.drawn);
        // Each pair ran back to back, so it saw the same machine: steadier
        // when the machine's load changes during the run.
        pairs.push_back(p.shown / b.shown);
        state.SetIterationTime(p.shown / 1000.0);
    }
    state.counters["program_ms"] = median(programShown);
    state.counters["bare_qt_ms"] = median(bareShown);
    state.counters["ratio"] = median(programShown) / median(bareShown);
    state.counters["paired_ratio"] = median(pairs);
    // The first frame complete: the title picture and the visible titles
    // drawn as well.
    state.counters["drawn_program_ms"] = median(programDrawn);
    state.counters["drawn_bare_qt_ms"] = median(bareDrawn);
    state.counters["drawn_ratio"] = median(programDrawn) / median(bareDrawn);
}

} // namespace

BENCHMARK(BM_ChangeOfTab)->ArgName("repaint")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeTreeRebuilds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpAgainstBareQt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(31);

int main(int argc, char **argv)
{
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
    std::printf("First change of tab, with the tabs it builds: %.1f ms\n", double(first.nsecsElapsed()) / 1e6);
    tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyWindowSet();
    QDir::setCurrent(previous);
    return 0;
}
