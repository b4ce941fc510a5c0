// The program on a classroom server, against bare Qt SQL on the same
// server in the same run: a hand-in against one prepared INSERT into the
// register, and the 100,000-word list read through its row source against
// one forward-only query over the same rows. Each benchmark times both
// sides in turn, iteration by iteration, and reports both means, their
// ratio and whether the program stays within twice the bare figure.
//
// The cluster is a throw-away one of the benchmark's own, started as the
// tests start theirs (tests/support/pgcluster.sh).
#include "app/setup.h"
#include "app/startup.h"
#include "benchapp.h"
#include "data/connection.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "support/testserver.h"
#include "ui/controls/messagebox.h"
#include "ui/main/unit1.h"

#include "benchdb.h"
#include "benchserver.h"

#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

constexpr int Words = 100000;
constexpr int Topics = 200;
constexpr int Questions = 100;
constexpr int RegisterRows = 100000;
constexpr double Target = 2.0;

BenchCluster g_cluster; // stopped at exit, also after benchFail()
QString g_database;

// The last figures of each benchmark, for the summary after the run.
struct Figures
{
    double program = 0;
    double bare = 0;
    const char *unit = "";
};
std::map<std::string, Figures> g_figures;

// The bare side runs on the program's own connection: the same server
// process answers both sides, so the difference is what the program adds.
QSqlDatabase programConnection()
{
    return DataModule2->ADOConnection1->database();
}

QString word(std::mt19937 &rng, const QStringList &syllables)
{
    std::uniform_int_distribution<int> count(2, 5);
    std::uniform_int_distribution<int> pick(0, int(syllables.size()) - 1);
    QString w;
    for (int i = count(rng); i > 0; --i)
        w += syllables[pick(rng)];
    return w;
}

// The questions, a long register and the word list, in rows of a thousand
// per statement.
void fill(QSqlDatabase db)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) SELECT g, 'Сұрақ ' || g || ': қай "
                             "сөз дұрыс жазылған?', 'Жауап 1', 'Жауап 2', 'Жауап 3', 'Жауап 4', 'Жауап 5', "
                             "substr('ABCDE', g % 5 + 1, 1) FROM generate_series(1, ?) g"));
    q.addBindValue(Questions);
    benchExec(q);
    q.prepare(QStringLiteral("INSERT INTO result (fio, data, kol, ocenka) SELECT 'Студент ' || g, DATE '2024-03-01', "
                             "20, 'B+' FROM generate_series(1, ?) g"));
    q.addBindValue(RegisterRows);
    benchExec(q);

    const QStringList kazakh = QString::fromUtf8("ақ,бал,ғы,да,ер,жа,қа,ла,мә,нө,ұл,үй,са,та,ің,һа,ші,ке,зы,ой").split(u',');
    const QStringList russian = QString::fromUtf8("ба,ве,го,до,ёж,жи,за,ки,ло,ма,но,по,ра,сё,ту,фи,хо,ца,чу,ша").split(u',');
    std::mt19937 rng(20240517);
    constexpr int Batch = 1000;
    QStringList marks;
    for (int i = 0; i < Batch; ++i)
        marks << QStringLiteral("(?, ?, ?)");
    q.prepare(QStringLiteral("INSERT INTO leksika (kaz, rus, tema) VALUES ") + marks.join(u','));
    db.transaction();
    for (int done = 0; done < Words; done += Batch) {
        for (int i = 0; i < Batch; ++i) {
            q.bindValue(3 * i, word(rng, kazakh));
            q.bindValue(3 * i + 1, word(rng, russian));
            q.bindValue(3 * i + 2, QStringLiteral("Тақырып %1").arg((done + i) % Topics + 1, 3, 10, QChar(u'0')));
        }
        benchExec(q);
    }
    db.commit();
    q.exec(QStringLiteral("ANALYZE"));
}

// A database of the cluster with the schema as the setup command makes it, filled.
void makeDatabase()
{
    g_database = TestServer::takeDatabase();
    try {
        Setup::ServerLogins logins;
        logins.computers = QStringLiteral("b") + g_database.mid(2, 16);
        logins.teacher = g_database + QStringLiteral("_t");
        logins.teacherPassword = QUuid::createUuid().toString(QUuid::Id128);
        Setup::createServerDatabase(TestServer::url(g_database), TestServer::cluster().password, {}, {}, logins);
    } catch (const PraktikaError &e) {
        benchFail(e.message());
    }
    const QString connection = QStringLiteral("bench-fill");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(TestServer::cluster().port);
        db.setDatabaseName(g_database);
        db.setUserName(TestServer::cluster().user);
        db.setPassword(TestServer::cluster().password);
        if (!db.open())
            benchFail(db.lastError().text());
        fill(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

// Both sides' means and their ratio as counters; the iteration's own time
// is the program's.
void report(benchmark::State &state, const char *name, double programSeconds, double bareSeconds, double scale,
            const char *unit)
{
    const double n = double(state.iterations());
    if (n == 0)
        return;
    const Figures f{programSeconds / n * scale, bareSeconds / n * scale, unit};
    g_figures[name] = f;
    state.counters[std::string("program_") + unit] = f.program;
    state.counters[std::string("bare_") + unit] = f.bare;
    state.counters["ratio"] = f.program / f.bare;
    state.counters["within_2x"] = f.program <= Target * f.bare ? 1 : 0;
}

// One hand-in: the bare INSERT, then the program's, each timed; what the
// student does before (typing the name) is not.
template <typename Before, typename HandIn>
void handIns(benchmark::State &state, const char *name, Before &&before, HandIn &&handIn)
{
    QSqlQuery bare(programConnection());
    if (!bare.prepare(QStringLiteral("INSERT INTO result (fio, data, kol, ocenka) VALUES (?, ?, ?, ?)")))
        benchFail(bare.lastError().text());
    // The register is read at its first use: before the clock starts.
    const int rowsBefore = DataModule2->tblResult->recordCount();
    double programSeconds = 0, bareSeconds = 0;
    QElapsedTimer timer;
    int n = 0;
    for (auto _ : state) {
        const QString fio = QStringLiteral("Студент %1").arg(++n);
        timer.start();
        bare.bindValue(0, fio);
        bare.bindValue(1, QDate::currentDate());
        bare.bindValue(2, 20);
        bare.bindValue(3, QStringLiteral("B+"));
        benchExec(bare);
        bareSeconds += double(timer.nsecsElapsed()) / 1e9;

        before(fio);
        timer.start();
        handIn(fio);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        programSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    if (DataModule2->tblResult->recordCount() != rowsBefore + n)
        state.SkipWithError("the register did not take every hand-in");
    report(state, name, programSeconds, bareSeconds, 1e6, "us");
}

// The register's write as the testing tab makes it: the row source's insert.
void BM_HandInRowSource(benchmark::State &state)
{
    RowSource *results = DataModule2->tblResult;
    handIns(
        state, "hand-in, the row source's insert into the register", [](const QString &) {},
        [results](const QString &fio) {
            results->insert();
            results->setValue(QStringLiteral("fio"), fio);
            results->setValue(QStringLiteral("data"), QDate::currentDate());
            results->setValue(QStringLiteral("kol"), QStringLiteral("20"));
            results->setValue(QStringLiteral("ocenka"), QStringLiteral("B+"));
            results->post();
        });
}
BENCHMARK(BM_HandInRowSource)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole step of "Сдать тест": scoring the seat's 20 rows, the results
// window, the register's write and the look at the outbox.
void BM_HandInButton(benchmark::State &state)
{
    auto *name = Form1->findChild<QLineEdit *>(QStringLiteral("Edit3"));
    handIns(
        state, "hand-in, the whole step of the button", [name](const QString &fio) { name->setText(fio); },
        [](const QString &) { Form1->Button9Click(); });
}
BENCHMARK(BM_HandInButton)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The word list opened and read whole, as the vocabulary tab reads it at
// its first topic; the bare query reads every value of the same rows.
void BM_OpenWordList(benchmark::State &state)
{
    RowSource *words = DataModule2->tblLeksika;
    QSqlDatabase db = programConnection();
    double programSeconds = 0, bareSeconds = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT id, kaz, rus, tema FROM leksika ORDER BY id")))
            benchFail(q.lastError().text());
        int rows = 0;
        while (q.next()) {
            for (int i = 0; i < 4; ++i) {
                QVariant v = q.value(i);
                benchmark::DoNotOptimize(v);
            }
            ++rows;
        }
        bareSeconds += double(timer.nsecsElapsed()) / 1e9;
        if (rows != Words)
            benchFail(QStringLiteral("the bare query read %1 words").arg(rows));

        // The rows of the last turn freed outside the clock, and glibc's
        // bins of freed blocks merged now rather than at the next malloc:
        // the tab reads the list once, in a process that freed nothing.
        words->close();
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        timer.start();
        words->open();
        words->ensureLoaded();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        programSeconds += seconds;
        state.SetIterationTime(seconds);
        if (words->recordCount() != Words)
            benchFail(QStringLiteral("the row source read %1 words").arg(words->recordCount()));
    }
    report(state, "the word list opened and read whole", programSeconds, bareSeconds, 1e3, "ms");
}
BENCHMARK(BM_OpenWordList)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    drawOffscreenByDefault();
    printOnlyFailures();
    prepareApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QString why;
    if (!g_cluster.start(QStringLiteral(PRAKTIKA_PGCLUSTER_SCRIPT), &why)) {
        std::fprintf(stderr, "bench_server: no PostgreSQL server to measure against: %s\n", qPrintable(why));
        return 1;
    }
    makeDatabase();

    // The program as a classroom's computer runs it: its settings name the server.
    QTemporaryDir home;
    Settings::useFilesForTests(home.filePath(QStringLiteral("system.ini")), home.filePath(QStringLiteral("user.ini")));
    {
        QSettings user(home.filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
        user.setValue(QStringLiteral("Database"), TestServer::url(g_database));
        user.setValue(QStringLiteral("DatabasePassword"), TestServer::cluster().password);
    }
    Outbox::useFolderForTests(home.filePath(QStringLiteral("outbox")));
    QString failure;
    MessageBox::setHook([&failure](const MessageBox::Shown &shown) {
        failure = shown.text;
        return false;
    });
    if (!createWindowSet())
        benchFail(QStringLiteral("start-up on the server failed: ") + failure);
    Form1->DrawNewTest();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!failure.isEmpty())
        std::fprintf(stderr, "the program showed: %s\n", qPrintable(failure));

    for (const auto &[name, f] : g_figures)
        std::printf("%s: %.1f %s through the program, %.1f %s bare, ratio %.2f: the %.0fx target is %s\n",
                    name.c_str(), f.program, f.unit, f.bare, f.unit, f.program / f.bare, Target,
                    f.program <= Target * f.bare ? "met" : "missed");
    destroyWindowSet();
    MessageBox::clearHook();
    return 0;
}
