// The testing tab on a large course: drawing a test from a big question
// bank, and handing one in with a long results register (each within a
// frame, 16 ms).
#include "app/startup.h"
#include "benchapp.h"
#include "data/rowsource.h"
#include "data/schema.h"
#include "data/unit2.h"
#include "ui/controls/messagebox.h"
#include "ui/main/unit1.h"

#include "verdict.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A database with `questions` questions and `results` stored results, and
// the program's window set started on it.
class Course
{
public:
    Course(int questions, int results) : m_previous(QDir::currentPath())
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
            db.setDatabaseName(QDir(m_dir.path()).filePath(TDataModule2::databaseFileName()));
            db.open();
            Schema::create(db);
            db.transaction();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) VALUES (?,?,?,?,?,?,?,?)"));
            for (int n = 1; n <= questions; ++n) {
                q.addBindValue(n);
                q.addBindValue(QStringLiteral("Сұрақ %1: қай сөз дұрыс жазылған?").arg(n));
                for (int i = 1; i <= 5; ++i)
                    q.addBindValue(QStringLiteral("Жауап %1").arg(i));
                q.addBindValue(QStringLiteral("ABCDE").mid(n % 5, 1));
                q.exec();
            }
            q.prepare(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES (?, '2024-03-01', 20, 'B+')"));
            for (int r = 0; r < results; ++r) {
                q.addBindValue(QStringLiteral("Студент %1").arg(r));
                q.exec();
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
        QDir::setCurrent(m_dir.path());
        MessageBox::setHook([this](const MessageBox::Shown &shown) {
            failure = shown.text;
            return false;
        });
        started = createWindowSet();
    }

    ~Course()
    {
        destroyWindowSet();
        MessageBox::clearHook();
        QDir::setCurrent(m_previous);
    }

    bool started = false;
    QString failure;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

void BM_DrawNewTest(benchmark::State &state)
{
    Course course(int(state.range(0)), 0);
    if (!course.started) {
        state.SkipWithError("start-up failed");
        return;
    }
    for (auto _ : state)
        Form1->DrawNewTest();
    if (!course.failure.isEmpty())
        state.SkipWithError(course.failure.toUtf8().constData());
}
BENCHMARK(BM_DrawNewTest)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_HandIn(benchmark::State &state)
{
    Course course(5000, int(state.range(0)));
    if (!course.started) {
        state.SkipWithError("start-up failed");
        return;
    }
    Form1->DrawNewTest();
    for (auto _ : state)
        Form1->Button9Click();
    state.counters["register"] = DataModule2->tblResult->recordCount();
    if (!course.failure.isEmpty())
        state.SkipWithError(course.failure.toUtf8().constData());
}
BENCHMARK(BM_HandIn)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    drawOffscreenByDefault();
    printOnlyFailures();
    prepareApplication();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TargetReporter reporter({
        {"BM_DrawNewTest", QStringLiteral("a new test drawn from a bank of 5,000 questions"), 16.0, {}, 0},
        {"BM_HandIn", QStringLiteral("a hand-in with 100,000 results in the register"), 16.0, {}, 0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
