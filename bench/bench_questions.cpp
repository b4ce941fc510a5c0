// The teacher's question bank editor on a bank of 5,000 questions: showing a
// question chosen in the number list, also the first one right after a save
// (target: under 5 ms each), through the real handlers and the started
// program's widgets.
#include "app/startup.h"
#include "benchapp.h"
#include "data/passwordhash.h"
#include "data/rowsource.h"
#include "data/schema.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/topictree.h"
#include "ui/main/unit1.h"

#include "benchdb.h"
#include "verdict.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Questions = 5000;
constexpr double TargetMs = 5.0;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Questions with texts of a few lines, as a teacher writes them.
void makeBank(const QString &folder)
{
    makeBenchDatabase(folder, [](QSqlDatabase db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) VALUES (?,?,?,?,?,?,?,?)"));
        for (int n = 1; n <= Questions; ++n) {
            q.addBindValue(n);
            q.addBindValue(QStringLiteral("Сұрақ %1.\nҚай сөйлемде бастауыш пен баяндауыш дұрыс қиысқан?\n"
                                          "Дұрыс жауапты таңдаңыз.")
                               .arg(n));
            for (int i = 1; i <= 5; ++i)
                q.addBindValue(QStringLiteral("Жауап %1.%2: балалар мектепке барды, мұғалім сабақ түсіндірді").arg(n).arg(i));
            q.addBindValue(QStringLiteral("ABCDE").mid(n % 5, 1));
            benchExec(q);
        }
    });
}

template <typename T>
T *control(const char *name)
{
    T *w = Form1->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        benchFail(QStringLiteral("no control %1").arg(QString::fromLatin1(name)));
    return w;
}

// Logged in, on "Тесты", as the teacher gets there.
void enterQuestionBank()
{
    control<QTabWidget>("PageControl1")->setCurrentIndex(4);
    const QString password = QStringLiteral("bench");
    Settings::setAdminPasswordHash(PasswordHash::make(password, 1000), Settings::Scope::User);
    control<QLineEdit>("Edit2")->setText(password);
    Form1->Button5Click();
    control<QTabWidget>("PageControl2")->setCurrentIndex(3);
    QCoreApplication::processEvents();
    if (control<TopicTree>("TreeView7")->nodeCount() != Questions)
        benchFail(QStringLiteral("the number list is not filled"));
}

void checkShown(benchmark::State &state, int k)
{
    if (!control<QPlainTextEdit>("Memo1")->toPlainText().startsWith(QStringLiteral("Сұрақ %1.").arg(k)))
        state.SkipWithError("the question chosen is not shown");
}

// A number chosen and its question shown: the handler, then the events that
// follow (layout and painting of the boxes).
void BM_ShowQuestion(benchmark::State &state)
{
    auto *list = control<TopicTree>("TreeView7");
    int row = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list->selectNode(row);
        Form1->TreeView7Click();
        QCoreApplication::processEvents();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        row = (row + 1237) % Questions;
    }
    list->selectNode(41);
    Form1->TreeView7Click();
    checkShown(state, 42);
    const double m = median(ms);
    Verdicts::record(QStringLiteral("a question shown from a bank of 5,000"), QStringLiteral("median %1").arg(millis(m)),
                     QStringLiteral("under %1").arg(millis(TargetMs)), m < TargetMs);
}
BENCHMARK(BM_ShowQuestion)->Unit(benchmark::kMillisecond);

// The first question shown after a save: the save has changed the bank, so
// this locate finds the numbers afresh.
void BM_ShowQuestionAfterASave(benchmark::State &state)
{
    auto *list = control<TopicTree>("TreeView7");
    int row = 0;
    std::vector<double> ms, saves;
    for (auto _ : state) {
        state.PauseTiming();
        list->selectNode(row);
        Form1->TreeView7Click();
        Form1->Button11Click();
        QElapsedTimer save;
        save.start();
        Form1->Button12Click(); // the list refilled, the bank on its first row
        saves.push_back(double(save.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
        row = (row + 1237) % Questions;
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        list->selectNode(row);
        Form1->TreeView7Click();
        QCoreApplication::processEvents();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(ms.back() / 1e3);
    }
    checkShown(state, row + 1);
    const double m = median(ms);
    Verdicts::record(QStringLiteral("a question shown right after a save, bank of 5,000"),
                     QStringLiteral("median %1").arg(millis(m)), QStringLiteral("under %1").arg(millis(TargetMs)),
                     m < TargetMs);
    // The save itself, which readies the numbers for the next choice.
    Verdicts::note(QStringLiteral("the save of an edited question, bank of 5,000"),
                   QStringLiteral("median %1").arg(millis(median(saves))));
}
BENCHMARK(BM_ShowQuestionAfterASave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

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
    makeBank(folder.path());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    // Any error box would stop the run; it is reported instead.
    MessageBox::setHook([](const MessageBox::Shown &shown) -> bool { benchFail(shown.text); return false; });
    if (!createWindowSet())
        return 1;
    Form1->resize(1024, 700);
    Form1->show();
    QCoreApplication::processEvents();
    enterQuestionBank();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Verdicts::print();
    destroyWindowSet();
    MessageBox::clearHook();
    QDir::setCurrent(previous);
    return 0;
}
