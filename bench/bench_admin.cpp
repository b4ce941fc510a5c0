// The teacher's area: the password check at its gate, and the results
// register with 100,000 results in a grid with a navigator below it, as the
// data module's tblResult and DataSource7 show them.
//  - the password check: its one deliberate delay, reported without a target;
//  - the teacher's first opening of the register, its rows not read yet,
//    and a later opening once they are (target: under 16 ms, a frame);
//  - the navigator's step to the last row and back (each under 16 ms).
#include "app/startup.h"
#include "benchapp.h"
#include "data/datasource.h"
#include "data/passwordhash.h"
#include "data/rowsource.h"
#include "data/schema.h"
#include "data/unit2.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/dbnavigator.h"

#include "benchdb.h"
#include "verdict.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Results = 100000;
constexpr double FrameMs = 16.0;

TDataModule2 *g_data = nullptr;

void makeRegister(const QString &folder)
{
    makeBenchDatabase(folder, [](QSqlDatabase db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES (?, ?, ?, ?)"));
        const QStringList grades = {QStringLiteral("A"), QStringLiteral("B+"), QStringLiteral("C"),
                                    QStringLiteral("D"), QStringLiteral("F")};
        for (int i = 0; i < Results; ++i) {
            q.addBindValue(QStringLiteral("Студент %1 Әлібекұлы").arg(i + 1));
            q.addBindValue(QStringLiteral("2024-%1-%2").arg(i % 12 + 1, 2, 10, QChar(u'0')).arg(i % 28 + 1, 2, 10, QChar(u'0')));
            q.addBindValue(i % 21);
            q.addBindValue(grades[i % grades.size()]);
            benchExec(q);
        }
    });
}

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The register as the teacher's tab lays it out: the grid, and the
// navigator's five buttons below it.
struct RegisterWindow
{
    RegisterWindow()
    {
        auto *layout = new QVBoxLayout(&widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        grid = new DBGrid(&widget);
        navigator = new DBNavigator(&widget);
        navigator->setFixedHeight(25);
        navigator->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next | DBNavigator::Last
                                     | DBNavigator::Delete);
        layout->addWidget(grid);
        layout->addWidget(navigator);
        painted = std::make_unique<PaintCounter>(grid->viewport());
        grid->setDataSource(g_data->DataSource7);
        navigator->setDataSource(g_data->DataSource7);
        widget.resize(1024, 700);
    }

    // Shown, and its events (layout, the first frame) handled.
    void show()
    {
        widget.show();
        QCoreApplication::processEvents();
    }

    bool shows(int row) const
    {
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        return grid->markedRow() == row && grid->viewport()->rect().contains(cell.center());
    }

    QWidget widget;
    DBGrid *grid = nullptr;
    DBNavigator *navigator = nullptr;
    std::unique_ptr<PaintCounter> painted;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void reportTarget(benchmark::State &state, const std::vector<double> &ms, const QString &what)
{
    const double m = median(ms);
    state.counters["median_ms"] = m;
    state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["target_ms"] = FrameMs;
    Verdicts::record(what, QStringLiteral("median %1, at most %2").arg(millis(m), millis(state.counters["max_ms"])),
                     QStringLiteral("median under %1").arg(millis(FrameMs)), m < FrameMs);
}

// One check of the administrator password against a hash of the default
// strength, as the gate makes it.
void BM_PasswordCheck(benchmark::State &state)
{
    const QString password = QStringLiteral("мұғалім-2024");
    const QString stored = PasswordHash::make(password);
    bool ok = true;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        ok = PasswordHash::verify(password, stored) && ok;
        benchmark::DoNotOptimize(ok);
    }
    const double each = double(timer.nsecsElapsed()) / 1e6 / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    if (!ok)
        state.SkipWithError("the password was not recognised");
    state.counters["iterations_of_pbkdf2"] = stored.section(u'$', 1, 1).toDouble();
    // Slow on purpose, against guessing: no target.
    Verdicts::note(QStringLiteral("one check of the administrator password"), millis(each));
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond);

// Opening the register: the grid and the navigator made, given the data
// source and shown, to their first frame. range(0) 1: the teacher's first
// opening, the rows not read yet, as after start-up; 0: an opening after
// that, the rows in memory.
void BM_OpenRegister(benchmark::State &state)
{
    const bool first = state.range(0) != 0;
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        if (first) {
            g_data->tblResult->close();
            g_data->tblResult->open();
        } else {
            g_data->tblResult->ensureLoaded();
            g_data->tblResult->first();
        }
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<RegisterWindow>();
        window->show();
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        ms.push_back(elapsed);
        if (window->painted->paints == 0 || !window->shows(0) || window->grid->model()->rowCount() != Results) {
            state.SkipWithError("the register was not drawn on its first row");
            return;
        }
        window.reset();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = g_data->DataSource7->rowCount();
    reportTarget(state, ms,
                 first ? QStringLiteral("the teacher's first opening of a register of 100,000 results")
                       : QStringLiteral("a later opening of the register, its rows read"));
}
BENCHMARK(BM_OpenRegister)->ArgName("first")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

// A click on the navigator's "last", or from the last row on "first": the
// row source's move, the grid's scroll and its frame.
void BM_NavigatorStep(benchmark::State &state, bool toLast)
{
    RegisterWindow window;
    window.show();
    QAbstractButton *there = window.navigator->button(toLast ? DBNavigator::Last : DBNavigator::First);
    QAbstractButton *back = window.navigator->button(toLast ? DBNavigator::First : DBNavigator::Last);
    const int target = toLast ? Results - 1 : 0;
    back->click();
    QCoreApplication::processEvents();

    std::vector<double> ms;
    for (auto _ : state) {
        const int paints = window.painted->paints;
        QElapsedTimer timer;
        timer.start();
        there->click();
        QCoreApplication::processEvents();
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1e3);
        ms.push_back(elapsed);
        if (window.painted->paints == paints || !window.shows(target)) {
            state.SkipWithError("the grid was not drawn on the row the navigator moved to");
            return;
        }
        back->click();
        QCoreApplication::processEvents();
    }
    reportTarget(state, ms,
                 toLast ? QStringLiteral("the navigator's step to the last of 100,000 results")
                        : QStringLiteral("the navigator's step back to the first of 100,000 results"));
}
BENCHMARK_CAPTURE(BM_NavigatorStep, to_last, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NavigatorStep, back_to_first, false)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    drawOffscreenByDefault();
    printOnlyFailures();
    prepareApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir folder;
    if (!folder.isValid())
        benchFail(QStringLiteral("no temporary folder"));
    makeRegister(folder.path());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    {
        TDataModule2 data;
        data.DataModuleCreate();
        g_data = &data;
        // The first read of the register from the file, apart from the targets.
        QElapsedTimer first;
        first.start();
        data.tblResult->ensureLoaded();
        Verdicts::note(QStringLiteral("the whole register read from the file, %1 rows").arg(data.tblResult->recordCount()),
                       millis(double(first.nsecsElapsed()) / 1e6));
        benchmark::RunSpecifiedBenchmarks();
        g_data = nullptr;
    }
    benchmark::Shutdown();
    Verdicts::print();
    QDir::setCurrent(previous);
    return 0;
}
