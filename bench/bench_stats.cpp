// The question statistics over a register of 100,000 hand-ins with their
// 2,000,000 answers kept (target: under 1 s): the figures alone, the figures
// of one month and one name's beginning, the same through Qt's driver and
// through the SQL the server runs, and the teacher's window read anew
// through the real program.
#include "app/startup.h"
#include "benchapp.h"
#include "data/connection.h"
#include "data/passwordhash.h"
#include "data/scoring.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "learning/questionstats.h"
#include "ui/controls/messagebox.h"
#include "ui/main/unit1.h"
#include "ui/stats/questionstatswindow.h"

#include "benchdb.h"
#include "verdict.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

constexpr int HandIns = 100000;
constexpr int Questions = 300;
// An earlier text has its own hash and so its own line in the report: 300 questions and 30 edited
// ones give the 330 lines checkReport() expects.
constexpr int Edited = 30; // questions whose first 40,000 hand-ins saw an earlier text

// Writes the questions first, with both their hashes, then each hand-in followed by its answers.
// The random generator has a fixed seed, so every run measures the same register.
void makeRegister(const QString &folder)
{
    makeBenchDatabase(folder, [](QSqlDatabase db) {
        QSqlQuery q(db);
        const QVariantList answers{QStringLiteral("бір"), QStringLiteral("екі"), QStringLiteral("үш"),
                                   QStringLiteral("төрт"), QStringLiteral("бес")};
        q.prepare(QStringLiteral("INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) VALUES (?,?,?,?,?,?,?,?)"));
        QStringList hashes, earlier;
        for (int n = 1; n <= Questions; ++n) {
            const QString text = QStringLiteral("Сұрақ %1: дұрыс жауапты таңдаңыз.").arg(n);
            q.addBindValue(n);
            q.addBindValue(text);
            for (const QVariant &a : answers)
                q.addBindValue(a);
            // The right letter follows from the number alone: question 7 gives 7 % 5 = 2, the
            // letter C. The answers below use the same rule, so both places must change together.
            q.addBindValue(QStringLiteral("ABCDE").mid(n % 5, 1));
            benchExec(q);
            hashes << Scoring::questionHash(text, answers);
            earlier << Scoring::questionHash(text + QStringLiteral(" (бұрынғы)"), answers);
        }
        QSqlQuery result(db);
        // The id is bound here, so that the answers can name their hand-in by h without asking the
        // database for the last id.
        result.prepare(QStringLiteral("INSERT INTO Result (id, fio, data, kol, ocenka) VALUES (?, ?, ?, 20, 'C')"));
        // A hand-in's twenty answers in one statement.
        QString sql = QStringLiteral("INSERT INTO ResultAnswer (result_id, pos, nom, vop_hash, otv, ot, correct) VALUES ");
        for (int p = 0; p < TestLength; ++p)
            sql += (p ? QStringLiteral(", ") : QString()) + QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
        QSqlQuery answer(db);
        answer.prepare(sql);
        QRandomGenerator random(2024);
        const QDate first(2020, 9, 1);
        for (int h = 1; h <= HandIns; ++h) {
            result.addBindValue(h);
            result.addBindValue(QStringLiteral("Ученик %1").arg(h % 1500));
            // Sixty hand-ins a day: the last falls 100000 / 60 = 1666 days after the first date,
            // on 25 March 2025.
            result.addBindValue(first.addDays(h / 60).toString(Qt::ISODate));
            benchExec(result);
            // The chance in percent of knowing the answer outright. Otherwise nine in ten guess a
            // letter, right one time in five, and one in ten leaves a blank: a skill of 50 gives
            // 50 + 50 * 0.9 * 0.2 = 59 % right.
            const int skill = int(random.bounded(100));
            for (int p = 1; p <= TestLength; ++p) {
                const int nom = 1 + int(random.bounded(Questions));
                const QString ot = QStringLiteral("ABCDE").mid(nom % 5, 1);
                QString otv;
                if (int(random.bounded(100)) < skill)
                    otv = ot;
                else if (random.bounded(10) > 0)
                    otv = QStringLiteral("ABCDE").mid(int(random.bounded(5)), 1);
                answer.addBindValue(h);
                answer.addBindValue(p);
                answer.addBindValue(nom);
                // Question 5 is stored with its earlier hash up to hand-in 40000 and with its
                // present one from 40001 on; both lists start at 0, hence nom - 1.
                answer.addBindValue(nom <= Edited && h <= 40000 ? earlier[nom - 1] : hashes[nom - 1]);
                // A blank is stored as NULL, not as an empty text; it counts as wrong below, since
                // ot is never empty.
                answer.addBindValue(otv.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(otv));
                answer.addBindValue(ot);
                answer.addBindValue(int(otv == ot));
            }
            benchExec(answer);
        }
    });
}

void checkReport(benchmark::State &state, const QuestionStats::Report &r, int handIns)
{
    if (r.handInsInFilter != handIns || r.questions.size() != Questions + Edited)
        state.SkipWithError("the figures are not those of the register");
}

void BM_Statistics(benchmark::State &state)
{
    QuestionStats::Report r;
    for (auto _ : state)
        r = QuestionStats::compute(*DataModule2->ADOConnection1, {});
    checkReport(state, r, HandIns);
}
BENCHMARK(BM_Statistics)->Unit(benchmark::kMillisecond)->Iterations(5);

// One month of hand-ins of the names beginning "Ученик 1".
void BM_StatisticsOfAMonthAndAName(benchmark::State &state)
{
    // January 2022 is days 487 to 517 after the first date, so hand-ins 29220 to 31079, 1,860
    // before the name narrows them. The name is given in lower case though stored with a capital:
    // a comparison that minded case would find none and fail the check below.
    QuestionStats::Report r;
    for (auto _ : state)
        r = QuestionStats::compute(*DataModule2->ADOConnection1,
                                   {QDate(2022, 1, 1), QDate(2022, 1, 31), QStringLiteral("ученик 1")});
    if (r.handInsInFilter == 0)
        state.SkipWithError("no hand-in in the month");
}
BENCHMARK(BM_StatisticsOfAMonthAndAName)->Unit(benchmark::kMillisecond)->Iterations(5);

// The rows through Qt's driver: where SQLite cannot be reached directly.
void BM_StatisticsThroughTheDriver(benchmark::State &state)
{
    QuestionStats::setScanPartsForTests(-1);
    QuestionStats::Report r;
    for (auto _ : state)
        r = QuestionStats::compute(*DataModule2->ADOConnection1, {});
    // The setting outlives this function, so it must go back to 0, or BM_WindowRefresh, which runs
    // later, would be measured with it too.
    QuestionStats::setScanPartsForTests(0);
    checkReport(state, r, HandIns);
}
BENCHMARK(BM_StatisticsThroughTheDriver)->Unit(benchmark::kMillisecond)->Iterations(2);

// What the teacher waits for: the figures, the table, both pictures.
void BM_WindowRefresh(benchmark::State &state)
{
    auto *window = Form1->findChild<QuestionStatsWindow *>(QStringLiteral("QuestionStats"));
    if (!window) {
        state.SkipWithError("the window is not open");
        return;
    }
    for (auto _ : state) {
        window->refresh();
        // Repaints that wait for the event loop are done here, inside the timed loop, so that they
        // count.
        QCoreApplication::processEvents();
    }
    checkReport(state, window->report(), HandIns);
}
BENCHMARK(BM_WindowRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);

template <typename T>
T *control(const char *name)
{
    T *w = Form1->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        benchFail(QStringLiteral("no control %1").arg(QString::fromLatin1(name)));
    return w;
}

// Logged in, in the register, the window opened from its menu.
void openStatistics()
{
    control<QTabWidget>("PageControl1")->setCurrentIndex(4);
    const QString password = QStringLiteral("bench");
    // The hash must be stored before Button5Click() logs in with the typed password. main() has
    // pointed Settings at temporary files, so the user's own password stays as it is.
    Settings::setAdminPasswordHash(PasswordHash::make(password, 1000), Settings::Scope::User);
    control<QLineEdit>("Edit2")->setText(password);
    Form1->Button5Click();
    control<QTabWidget>("PageControl2")->setCurrentIndex(4);
    control<QAction>("QuestionStats1")->trigger();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    drawOffscreenByDefault();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    prepareApplication();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    QTemporaryDir settings;
    Settings::useFilesForTests(QDir(settings.path()).filePath(QStringLiteral("system.ini")),
                               QDir(settings.path()).filePath(QStringLiteral("user.ini")));
    makeRegister(folder.path());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    // Nobody is there to close a message box, so one that appears goes to benchFail() with its
    // text.
    MessageBox::setHook([](const MessageBox::Shown &shown) -> bool { benchFail(shown.text); return false; });
    if (!createWindowSet())
        return 1;
    Form1->resize(1024, 700);
    Form1->show();
    QCoreApplication::processEvents();
    openStatistics();

    benchmark::Initialize(&argc, argv);
    // BM_StatisticsThroughTheDriver has no line here: it is timed, but held to no target.
    TargetReporter reporter({
        {"BM_Statistics", QStringLiteral("the question statistics of 100,000 hand-ins"), 1000.0, {}, 0},
        {"BM_StatisticsOfAMonthAndAName", QStringLiteral("the question statistics of a month and a name"), 1000.0, {}, 0},
        {"BM_WindowRefresh", QStringLiteral("the teacher's statistics window read anew"), 1000.0, {}, 0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The windows must go while the QApplication still lives; the hook stays until then, so a
    // message during closing is still caught.
    destroyWindowSet();
    MessageBox::clearHook();
    // The temporary folder is removed at the end of main(), and Windows does not delete a
    // process's current folder, so it is left first.
    QDir::setCurrent(previous);
    return 0;
}
