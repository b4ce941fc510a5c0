// The testing tab on a large course: drawing a test from a big question
// bank, the first entry into the tab after start-up (also while another
// process writes to the disk, and on a shared database, where the test goes
// into the user's own file), and handing one in with a long results
// register (each within a frame, 16 ms).
#include "app/startup.h"
#include "benchapp.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/schema.h"
#include "data/unit2.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/topictree.h"
#include "ui/main/unit1.h"

#include "verdict.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// A database with `questions` questions and `results` stored results, and
// the program's window set started on it.
class Course
{
public:
    Course(int questions, int results, bool startNow = true) : m_previous(QDir::currentPath())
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
        // The waiting results of the run, never the user's own.
        Outbox::useFolderForTests(QDir(m_dir.path()).filePath(QStringLiteral("outbox")));
        MessageBox::setHook([this](const MessageBox::Shown &shown) {
            failure = shown.text;
            return false;
        });
        if (startNow)
            start();
    }

    ~Course()
    {
        destroyWindowSet();
        MessageBox::clearHook();
        Outbox::useFolderForTests({});
        QDir::setCurrent(m_previous);
    }

    // The program started on it (again), its main window shown.
    void start()
    {
        started = createWindowSet();
        if (started)
            Form1->show();
    }
    void stop() { destroyWindowSet(); }
    QString folder() const { return m_dir.path(); }

    bool started = false;
    QString failure;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Another process writing to the same disk as the database, each write
// made durable, until it is stopped.
class DiskWriter
{
public:
    explicit DiskWriter(const QString &folder)
    {
        const QString file = QDir(folder).filePath(QStringLiteral("other-program.bin"));
        m_process.start(QStringLiteral("sh"),
                        {QStringLiteral("-c"), QStringLiteral("while :; do dd if=/dev/zero of='%1' bs=1M count=16 "
                                                              "conv=fdatasync status=none; done")
                                                   .arg(file)});
        m_process.waitForStarted();
        QThread::msleep(200); // under way before anything is timed
    }
    ~DiskWriter()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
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

// The first entry into "Тестирование" after start-up, as the student makes
// it: the tab built, the lists filled, the bank and the test rows read for
// the first time and a new test drawn in one transaction. Argument 1: while
// another process writes to the disk.
void BM_FirstEntry(benchmark::State &state)
{
    Course course(5000, 0, false);
    std::unique_ptr<DiskWriter> writer;
    if (state.range(0))
        writer = std::make_unique<DiskWriter>(course.folder());
    QElapsedTimer timer;
    for (auto _ : state) {
        course.start();
        if (!course.started) {
            state.SkipWithError("start-up failed");
            return;
        }
        auto *tabs = Form1->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        timer.start();
        tabs->setCurrentIndex(3);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        course.stop();
    }
    if (writer && !writer->running())
        state.SkipWithError("the other process stopped writing");
    if (!course.failure.isEmpty())
        state.SkipWithError(course.failure.toUtf8().constData());
}
BENCHMARK(BM_FirstEntry)->Arg(0)->Arg(1)->ArgName("disk_busy")->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The database folder not the user's own while it lives: another user's
// for root (who writes any file), else without write permission.
class NotOwnFolder
{
public:
    explicit NotOwnFolder(const QString &folder) : m_folder(folder)
    {
#ifdef Q_OS_UNIX
        if (::geteuid() == 0) {
            m_ok = ::chown(QFile::encodeName(folder).constData(), 65534, gid_t(-1)) == 0;
            return;
        }
#endif
        m_ok = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~NotOwnFolder()
    {
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#ifdef Q_OS_UNIX
        if (::chown(QFile::encodeName(m_folder).constData(), ::geteuid(), gid_t(-1)) != 0)
            std::fprintf(stderr, "%s keeps another owner\n", qPrintable(m_folder));
#endif
    }
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    bool m_ok = false;
};

// The first entry on a shared database: the user's test taken, the user's
// own test file read and the new test drawn into it.
void BM_FirstEntryShared(benchmark::State &state)
{
    Course course(5000, 0, false);
    const NotOwnFolder notOwn(course.folder());
    if (!notOwn.ok()) {
        state.SkipWithError("the folder could not be made another's");
        return;
    }
    QElapsedTimer timer;
    for (auto _ : state) {
        course.start();
        if (!course.started || !DataModule2->testInOwnFile()) {
            state.SkipWithError("start-up failed or the database is not shared");
            return;
        }
        course.failure.clear(); // a read-only file is told at the start
        auto *tabs = Form1->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        timer.start();
        tabs->setCurrentIndex(3);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (DataModule2->tblTesting->recordCount() != 20)
            state.SkipWithError("no test drawn");
        course.stop();
        if (!course.failure.isEmpty())
            break;
    }
    if (!course.failure.isEmpty())
        state.SkipWithError(course.failure.toUtf8().constData());
}
BENCHMARK(BM_FirstEntryShared)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The first question shown after that entry: the bank is read then, with
// the index of its numbers.
void BM_FirstQuestion(benchmark::State &state)
{
    Course course(5000, 0, false);
    QElapsedTimer timer;
    for (auto _ : state) {
        course.start();
        if (!course.started) {
            state.SkipWithError("start-up failed");
            return;
        }
        Form1->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(3);
        auto *list = Form1->findChild<TopicTree *>(QStringLiteral("TreeView8"));
        timer.start();
        list->selectNode(6);
        emit list->Click();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (Form1->findChild<QPlainTextEdit *>(QStringLiteral("Memo7"))->toPlainText().isEmpty())
            state.SkipWithError("no question shown");
        course.stop();
    }
    if (!course.failure.isEmpty())
        state.SkipWithError(course.failure.toUtf8().constData());
}
BENCHMARK(BM_FirstQuestion)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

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
        {"BM_FirstEntry/disk_busy:0", QStringLiteral("the first entry into the testing tab, 5,000 questions"), 16.0, {},
         0},
        {"BM_FirstEntry/disk_busy:1",
         QStringLiteral("the first entry into the testing tab, 5,000 questions, another process writing to the disk"),
         16.0, {}, 0},
        {"BM_FirstEntryShared",
         QStringLiteral("the first entry into the testing tab on a shared database, 5,000 questions"), 16.0, {}, 0},
        {"BM_FirstQuestion", QStringLiteral("the first question shown after that entry"), 16.0, {}, 0},
        {"BM_HandIn", QStringLiteral("a hand-in with 100,000 results in the register"), 16.0, {}, 0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
