// The teacher's open register on a classroom server: the delay from a
// hand-in written into the register by another connection to the register
// showing it, through the server's notification, for registers of several
// sizes; and, beside it, what reading the register once costs, the part of
// the delay that grows with the register.
//
// The cluster is a throw-away one of the benchmark's own, started as the
// tests start theirs (tests/support/pgcluster.sh).
#include "app/setup.h"
#include "app/startup.h"
#include "benchapp.h"
#include "data/connection.h"
#include "data/datasource.h"
#include "data/errors.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "support/testserver.h"
#include "ui/controls/messagebox.h"
#include "ui/main/unit1.h"

#include "benchdb.h"
#include "benchserver.h"

#include "verdict.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

BenchCluster g_cluster; // stopped at exit, also after benchFail()
BenchCourse g_course;
int g_registerRows = 0;

struct Figures
{
    double meanMs = 0;
    double maxMs = 0;
    double readMs = 0;
};
std::map<int, Figures> g_figures; // by register size

// Another program of the classroom: the cluster's superuser stands in for
// the computers' hand-in function, which writes the same row.
QSqlDatabase other()
{
    return QSqlDatabase::database(QStringLiteral("bench-other"), false);
}

// The register grown to rows, outside any clock.
void growRegister(int rows)
{
    if (rows <= g_registerRows)
        return;
    QSqlQuery q(other());
    q.prepare(QStringLiteral("INSERT INTO result (fio, data, kol, ocenka) SELECT 'Студент ' || g, DATE '2024-03-01', "
                             "20, 'B+' FROM generate_series(1, ?) g"));
    q.addBindValue(rows - g_registerRows);
    benchExec(q);
    g_registerRows = rows;
}

QAbstractItemModel *registerGrid()
{
    auto *grid = Form1->findChild<QAbstractItemView *>(QStringLiteral("DBGrid3"));
    if (!grid || !grid->isVisible() || !grid->model())
        benchFail(QStringLiteral("the register is not on show"));
    return grid->model();
}

// Waits until the register shows rows; false after timeoutMs.
bool waitForRows(QAbstractItemModel *model, int rows, int timeoutMs)
{
    if (model->rowCount() == rows)
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(model, &QAbstractItemModel::modelReset, &loop, [&] {
        if (model->rowCount() == rows)
            loop.quit();
    });
    timeout.start(timeoutMs);
    loop.exec();
    return model->rowCount() == rows;
}

void BM_HandInToRegister(benchmark::State &state)
{
    growRegister(int(state.range(0)));
    // The teacher looks at the register again: it is read as it is now.
    auto *pages = Form1->findChild<QTabWidget *>(QStringLiteral("PageControl2"));
    pages->setCurrentIndex(0);
    pages->setCurrentIndex(4);
    QAbstractItemModel *model = registerGrid();
    if (!waitForRows(model, g_registerRows, 10000))
        benchFail(QStringLiteral("the register shows %1 rows of %2").arg(model->rowCount()).arg(g_registerRows));

    QSqlQuery handIn(other());
    if (!handIn.prepare(QStringLiteral("INSERT INTO result (fio, data, kol, ocenka) VALUES (?, current_date, 20, 'A')")))
        benchFail(handIn.lastError().text());
    std::vector<double> delays;
    QElapsedTimer timer;
    for (auto _ : state) {
        handIn.bindValue(0, QStringLiteral("Студент %1").arg(g_registerRows + 1));
        timer.start();
        benchExec(handIn);
        ++g_registerRows;
        if (!waitForRows(model, g_registerRows, 5000))
            benchFail(QStringLiteral("the register did not show the hand-in within 5 s"));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        delays.push_back(seconds * 1e3);
        state.SetIterationTime(seconds);
        // Apart from the next: one hand-in, not a burst.
        QEventLoop settle;
        QTimer::singleShot(50, &settle, &QEventLoop::quit);
        settle.exec();
    }

    // Reading the register once, as the re-read does, for the part that grows.
    RowSource *results = DataModule2->tblResult;
    QElapsedTimer read;
    read.start();
    results->open();
    results->ensureLoaded();
    const double readMs = double(read.nsecsElapsed()) / 1e6;

    Figures f;
    for (double d : delays)
        f.meanMs += d / double(delays.size());
    f.maxMs = *std::max_element(delays.begin(), delays.end());
    f.readMs = readMs;
    g_figures[int(state.range(0))] = f;
    state.counters["mean_ms"] = f.meanMs;
    state.counters["max_ms"] = f.maxMs;
    state.counters["read_ms"] = f.readMs;
    state.counters["within_1s"] = f.maxMs <= 1000 ? 1 : 0;
}
BENCHMARK(BM_HandInToRegister)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The program as the teacher's computer runs it, on the register.
void startTeachersProgram(const QTemporaryDir &home)
{
    const QString secret = QUuid::createUuid().toString(QUuid::Id128);
    Setup::ComputerLogin computer;
    try {
        computer = Setup::enrolComputer(g_course.teacherUrl(), g_course.logins.teacherPassword, QStringLiteral("bench"),
                                        secret, true);
    } catch (const PraktikaError &e) {
        benchFail(e.message());
    }
    Settings::useFilesForTests(home.filePath(QStringLiteral("system.ini")), home.filePath(QStringLiteral("user.ini")));
    {
        QSettings user(home.filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
        user.setValue(QStringLiteral("Database"), computer.setting);
        user.setValue(QStringLiteral("DatabasePassword"), secret);
    }
    Outbox::useFolderForTests(home.filePath(QStringLiteral("outbox")));
    if (!createWindowSet())
        benchFail(QStringLiteral("start-up on the server failed"));
    Form1->show();
    Form1->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(4);
    Form1->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(g_course.logins.teacherPassword);
    Form1->findChild<QPushButton *>(QStringLiteral("Button5"))->click();
    if (!DataModule2->isTeacherLoggedIn())
        benchFail(QStringLiteral("the teacher's login was refused"));
    Form1->findChild<QTabWidget *>(QStringLiteral("PageControl2"))->setCurrentIndex(4);
    registerGrid();
}

} // namespace

int main(int argc, char **argv)
{
    drawOffscreenByDefault();
    printOnlyFailures();
    prepareApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    g_course = startBenchCourse(g_cluster, QStringLiteral(PRAKTIKA_PGCLUSTER_SCRIPT), "bench_notify");
    g_course.openAsOwner(QStringLiteral("bench-other"));
    QString failure;
    MessageBox::setHook([&failure](const MessageBox::Shown &shown) {
        failure = shown.text;
        return false;
    });
    QTemporaryDir home;
    startTeachersProgram(home);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!failure.isEmpty())
        std::fprintf(stderr, "the program showed: %s\n", qPrintable(failure));
    for (const auto &[rows, f] : g_figures)
        Verdicts::record(QStringLiteral("a hand-in shown in the teacher's open register of %1 rows").arg(rows),
                         QStringLiteral("after %1 on average, %2 at most (the register itself read in %3)")
                             .arg(millis(f.meanMs), millis(f.maxMs), millis(f.readMs)),
                         QStringLiteral("at most 1 s"), f.maxMs <= 1000);
    Verdicts::print();
    destroyWindowSet();
    MessageBox::clearHook();
    QSqlDatabase::removeDatabase(QStringLiteral("bench-other"));
    return 0;
}
