// The program on a classroom server, against bare Qt SQL on the same
// server in the same run: a hand-in through the server's scoring (the call
// alone, and the whole step of "Сдать тест" with its waiting file) against
// one prepared INSERT into the register, and the 100,000-word list read
// through its row source against one forward-only query over the same rows.
// Each benchmark times both sides in turn, iteration by iteration, and
// reports both means, their ratio and whether the program stays within
// twice the bare figure. Then a hundred seats, each on a computer login and
// a connection of its own, hand in at the same moment, ten times each: the
// median and the 99th percentile of one hand-in.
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

#include "verdict.h"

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

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Words = 100000;
constexpr int Topics = 200;
constexpr int Questions = 100;
constexpr int RegisterRows = 100000;
constexpr double Target = 2.0;
constexpr int Seats = 100;
constexpr int SeatRounds = 10;

BenchCluster g_cluster; // stopped at exit, also after benchFail()
BenchCourse g_course;

// The last figures of each benchmark, for the summary after the run.
struct Figures
{
    double program = 0;
    double bare = 0;
    const char *unit = "";
};
std::map<std::string, Figures> g_figures;

// The bare side of the word list runs on the program's own connection: the
// same server process answers both sides, so the difference is what the
// program adds.
QSqlDatabase programConnection()
{
    return DataModule2->ADOConnection1->database();
}

// A computer's login can write no register row: the bare INSERT runs as the
// schema's owner, on a connection of its own to the same server.
QSqlDatabase registerConnection()
{
    static const QString name = QStringLiteral("bench-register");
    if (!QSqlDatabase::contains(name))
        g_course.openAsOwner(name);
    return QSqlDatabase::database(name, false);
}

int registerRows()
{
    QSqlQuery q(registerConnection());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM result")) || !q.next())
        benchFail(q.lastError().text());
    return q.value(0).toInt();
}

// The server takes only a test it drew for the login and seat: question n
// at position n stands as drawn for this seat of login, written as the
// schema's owner, as the server keeps its draws.
void serverDrew(const QString &login)
{
    QSqlQuery q(registerConnection());
    q.prepare(QStringLiteral("INSERT INTO testdraw (owner, seat, nom1) SELECT ?, ?, array_agg(g ORDER BY g) FROM "
                             "generate_series(1, 20) g"));
    q.addBindValue(login);
    q.addBindValue(TDataModule2::seatKey());
    benchExec(q);
}

// A hand-in of this seat: question n at position n, a letter of its own each.
Outbox::HandIn handIn(const QString &fio, std::mt19937 &rng)
{
    Outbox::HandIn h{QUuid::createUuid(), TDataModule2::seatKey(), fio, QDate::currentDate(), {}, {}};
    std::uniform_int_distribution<int> letter(0, 5);
    for (int k = 1; k <= 20; ++k) {
        h.nom1 << k;
        const int l = letter(rng);
        h.otv << (l == 5 ? std::nullopt : std::optional<QString>(QString(QChar(u'A' + l))));
    }
    return h;
}

Setup::ComputerLogin enrol(const QString &host, const QString &password)
{
    try {
        return Setup::enrolComputer(g_course.teacherUrl(), g_course.logins.teacherPassword, host, password, true);
    } catch (const PraktikaError &e) {
        benchFail(e.message());
    }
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
    QSqlQuery bare(registerConnection());
    if (!bare.prepare(QStringLiteral("INSERT INTO result (fio, data, kol, ocenka) VALUES (?, ?, ?, ?)")))
        benchFail(bare.lastError().text());
    const int rowsBefore = registerRows();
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
    if (registerRows() != rowsBefore + 2 * n || Outbox::waiting() != 0)
        state.SkipWithError("the register did not take every hand-in");
    report(state, name, programSeconds, bareSeconds, 1e6, "us");
}

// The server's scoring alone: the call with the answers, one round trip.
void BM_HandInCall(benchmark::State &state)
{
    std::mt19937 rng(7);
    Outbox::HandIn h;
    handIns(
        state, "hand-in, the call of the server's scoring",
        [&h, &rng](const QString &fio) { h = handIn(fio, rng); },
        [&h](const QString &) { benchmark::DoNotOptimize(Outbox::send(*DataModule2, h)); });
}
BENCHMARK(BM_HandInCall)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole step of "Сдать тест": the seat's 20 rows, the hand-in written to
// the waiting file, the call, the file again and the results window.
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

// A hundred seats, each on a computer login and a connection of its own,
// hand in at the same moment, round after round: the time of each call.
void roomHandingIn()
{
    std::vector<Setup::ComputerLogin> logins;
    std::vector<QString> passwords;
    for (int n = 0; n < Seats; ++n) {
        passwords.push_back(QUuid::createUuid().toString(QUuid::Id128));
        logins.push_back(enrol(QStringLiteral("seat%1").arg(n + 1, 3, 10, QChar(u'0')), passwords.back()));
        serverDrew(logins.back().login);
    }
    const int rowsBefore = registerRows();
    std::vector<std::vector<double>> times(Seats);
    std::barrier start(Seats);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int n = 0; n < Seats; ++n)
        threads.emplace_back([&, n] {
            const QString name = QStringLiteral("bench-seat-%1").arg(n);
            {
                QSqlDatabase db = g_course.openAs(name, logins[size_t(n)].login, passwords[size_t(n)]);
                QSqlQuery q(db);
                if (!q.prepare(Outbox::handInCall()))
                    benchFail(q.lastError().text());
                std::mt19937 rng{unsigned(n)};
                QElapsedTimer timer;
                for (int r = 0; r < SeatRounds; ++r) {
                    const Outbox::HandIn h = handIn(QStringLiteral("Место %1-%2").arg(n).arg(r), rng);
                    start.arrive_and_wait(); // every seat at once, every round
                    timer.start();
                    Outbox::bindHandIn(q, h);
                    if (!q.exec() || !q.next())
                        ++failures;
                    times[size_t(n)].push_back(double(timer.nsecsElapsed()) / 1e6);
                    q.finish();
                }
                q = QSqlQuery();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
    for (std::thread &t : threads)
        t.join();
    std::vector<double> all;
    for (const std::vector<double> &t : times)
        all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    const auto at = [&all](double share) { return all[std::min(all.size() - 1, size_t(share * double(all.size())))]; };
    Verdicts::note(QStringLiteral("%1 seats handing in at once, %2 rounds").arg(Seats).arg(SeatRounds),
                   QStringLiteral("a hand-in takes %1 (median), %2 (99th percentile), %3 at most; %4 failed; the "
                                  "register took %5")
                       .arg(millis(at(0.5)), millis(at(0.99)), millis(all.back()))
                       .arg(failures.load())
                       .arg(registerRows() - rowsBefore));
}

} // namespace

int main(int argc, char **argv)
{
    drawOffscreenByDefault();
    printOnlyFailures();
    prepareApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    g_course = startBenchCourse(g_cluster, QStringLiteral(PRAKTIKA_PGCLUSTER_SCRIPT), "bench_server");
    g_course.fillAsOwner(fill);

    // The program as a classroom's computer runs it: its settings name the
    // server and the computer's own login.
    QTemporaryDir home;
    Settings::useFilesForTests(home.filePath(QStringLiteral("system.ini")), home.filePath(QStringLiteral("user.ini")));
    {
        const QString password = QUuid::createUuid().toString(QUuid::Id128);
        const Setup::ComputerLogin computer = enrol(QStringLiteral("bench"), password);
        serverDrew(computer.login);
        QSettings user(home.filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
        user.setValue(QStringLiteral("Database"), computer.setting);
        user.setValue(QStringLiteral("DatabasePassword"), password);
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
        Verdicts::record(QString::fromStdString(name),
                         QStringLiteral("%1 %2 through the program, %3 %2 bare, ratio %4")
                             .arg(f.program, 0, 'f', 1)
                             .arg(QLatin1String(f.unit))
                             .arg(f.bare, 0, 'f', 1)
                             .arg(f.program / f.bare, 0, 'f', 2),
                         QStringLiteral("within %1x").arg(Target), f.program <= Target * f.bare);
    destroyWindowSet();
    roomHandingIn();
    Verdicts::print();
    MessageBox::clearHook();
    return 0;
}
