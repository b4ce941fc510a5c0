// The vocabulary tab on a large course: 50,000 words in 100 topics of 500.
// Choosing a topic and searching it go through the real handlers and the
// real grid of the started program; each step within a frame (16 ms).
#include "app/startup.h"
#include "benchapp.h"
#include "data/passwordhash.h"
#include "data/rowsource.h"
#include "data/schema.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/topictree.h"
#include "ui/main/unit1.h"

#include "verdict.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

constexpr int Topics = 100;
constexpr int WordsPerTopic = 500;

const QStringList &kazakhSyllables()
{
    static const QStringList s = QString::fromUtf8("ақ,бал,ғы,да,ер,жа,қа,ла,мә,нө,ұл,үй,са,та,ің,һа,ші,ке,зы,ой,ба,ту")
                                     .split(u',');
    return s;
}

const QStringList &russianSyllables()
{
    static const QStringList s = QString::fromUtf8("ба,ве,го,до,ёж,жи,за,ки,ло,ма,но,по,ра,сё,ту,фи,хо,ца,чу,ша,щи,эх,юр,ям")
                                     .split(u',');
    return s;
}

QString word(std::mt19937 &rng, const QStringList &syllables)
{
    std::uniform_int_distribution<int> count(2, 5);
    std::uniform_int_distribution<int> pick(0, int(syllables.size()) - 1);
    QString w;
    for (int i = count(rng); i > 0; --i)
        w += syllables[pick(rng)];
    if (rng() % 2)
        w[0] = w[0].toUpper();
    return w;
}

struct Course
{
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    QStringList topics;
    std::vector<QStringList> kazakh; // per topic
    std::vector<QStringList> russian;

    bool create()
    {
        if (!dir.isValid())
            return false;
        const QString name = QStringLiteral("bench-course");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QDir(dir.path()).filePath(TDataModule2::databaseFileName()));
            if (!db.open())
                return false;
            Schema::create(db);
            std::mt19937 rng(20240517);
            db.transaction();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES (?, ?, ?)"));
            kazakh.resize(Topics);
            russian.resize(Topics);
            for (int t = 0; t < Topics; ++t) {
                const QString topic = QStringLiteral("Тақырып %1").arg(t + 1, 3, 10, QChar(u'0'));
                topics << topic;
            }
            // Topics interleaved, as words added over years would be.
            for (int i = 0; i < WordsPerTopic; ++i) {
                for (int t = 0; t < Topics; ++t) {
                    const QString kaz = word(rng, kazakhSyllables());
                    const QString rus = word(rng, russianSyllables());
                    kazakh[size_t(t)] << kaz;
                    russian[size_t(t)] << rus;
                    q.bindValue(0, kaz);
                    q.bindValue(1, rus);
                    q.bindValue(2, topics[t]);
                    if (!q.exec())
                        return false;
                }
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        QDir::setCurrent(dir.path());
        return true;
    }

    ~Course() { QDir::setCurrent(previous); }
};

Course *g_course = nullptr;

template <typename T>
T *control(const char *name)
{
    return Form1->findChild<T *>(QString::fromLatin1(name));
}

void clickTopic(TopicTree *tree, int topic)
{
    tree->selectNode(topic);
    Form1->TreeView3Click();
}

// Choosing a topic: the filter over 50,000 words and the grid's refresh,
// with the events that follow (layout and painting of the grid).
void BM_ChooseTopic(benchmark::State &state)
{
    auto *tree = control<TopicTree>("TreeView3");
    int topic = 0;
    for (auto _ : state) {
        clickTopic(tree, topic);
        QCoreApplication::processEvents();
        topic = (topic + 37) % Topics;
    }
    state.counters["rows shown"] = double(DataModule2->tblLeksika->recordCount());
}
BENCHMARK(BM_ChooseTopic)->Unit(benchmark::kMillisecond);

// Searching the shown topic with "Рус" or "Каз": the typed text, the locate
// and the grid's move to the row found; half the texts begin a word, half
// begin none.
void search(benchmark::State &state, const char *button, const std::vector<QStringList> &words)
{
    auto *tree = control<TopicTree>("TreeView3");
    auto *edit = control<QLineEdit>("Edit1");
    auto *grid = control<DBGrid>("DBGrid1");
    const int topic = 42;
    clickTopic(tree, topic);
    QCoreApplication::processEvents();
    void (TForm1::*handler)() = qstrcmp(button, "rus") == 0 ? &TForm1::Button3Click : &TForm1::Button4Click;

    QStringList keys;
    std::mt19937 rng(7);
    const QStringList &list = words[size_t(topic)];
    for (int i = 0; i < 256; ++i) {
        const QString w = list[int(rng() % list.size())];
        keys << (i % 2 ? w.left(3).toLower() : w.left(2) + QStringLiteral("ъъ"));
    }
    (Form1->*handler)(); // the first search builds the topic's index
    size_t i = 0;
    for (auto _ : state) {
        edit->setText(keys[int(i++ % size_t(keys.size()))]);
        (Form1->*handler)();
    }
    if (grid->markedRow() != DataModule2->tblLeksika->recordNo())
        state.SkipWithError("the grid does not mark the current row");
}

void BM_SearchRus(benchmark::State &state)
{
    search(state, "rus", g_course->russian);
}
BENCHMARK(BM_SearchRus)->Unit(benchmark::kMicrosecond);

void BM_SearchKaz(benchmark::State &state)
{
    search(state, "kaz", g_course->kazakh);
}
BENCHMARK(BM_SearchKaz)->Unit(benchmark::kMicrosecond);

// The first search after a topic was chosen and the grid painted: the
// painting has pushed the word list out of the processor's caches, and the
// grid's first scroll after a paint moves pixels.
void BM_FirstSearchAfterChoosingATopic(benchmark::State &state)
{
    auto *tree = control<TopicTree>("TreeView3");
    auto *edit = control<QLineEdit>("Edit1");
    int topic = 0;
    for (auto _ : state) {
        clickTopic(tree, topic);
        QCoreApplication::processEvents();
        edit->setText(g_course->kazakh[size_t(topic)][250].left(3));
        topic = (topic + 37) % Topics;
        QElapsedTimer timer;
        timer.start();
        Form1->Button4Click();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_FirstSearchAfterChoosingATopic)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The teacher's "Лексика": logged in once, on that tab.
void enterTeachersVocabulary()
{
    static bool entered = false;
    if (entered)
        return;
    entered = true;
    control<QTabWidget>("PageControl1")->setCurrentIndex(4);
    const QString password = QStringLiteral("bench");
    Settings::setAdminPasswordHash(PasswordHash::make(password, 1000), Settings::Scope::User);
    control<QLineEdit>("Edit2")->setText(password);
    Form1->Button5Click();
    control<QTabWidget>("PageControl2")->setCurrentIndex(2);
    QCoreApplication::processEvents();
}

void BM_TeacherChoosesTopic(benchmark::State &state)
{
    enterTeachersVocabulary();
    auto *tree = control<TopicTree>("TreeView6");
    int topic = 0;
    for (auto _ : state) {
        tree->selectNode(topic);
        Form1->TreeView6Click();
        QCoreApplication::processEvents();
        topic = (topic + 37) % tree->nodeCount();
    }
    state.counters["rows shown"] = double(DataModule2->tblLeksika->recordCount());
}
BENCHMARK(BM_TeacherChoosesTopic)->Unit(benchmark::kMillisecond);

// Deleting a topic of 500 words: its words in one transaction, the topic
// list read again and the tree rebuilt. Between deletions the topic's words
// come back, so that every deletion meets 50,000 words.
void BM_TeacherDeletesTopic(benchmark::State &state)
{
    enterTeachersVocabulary();
    auto *tree = control<TopicTree>("TreeView6");
    const int topic = 42;
    for (auto _ : state) {
        state.PauseTiming();
        tree->selectNode(int(tree->nodeTexts().indexOf(g_course->topics[topic])));
        Form1->TreeView6Click();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        Form1->Button7Click();
        QCoreApplication::processEvents();

        state.PauseTiming();
        if (DataModule2->tblLeksika->isFiltered() && DataModule2->tblLeksika->recordCount() != 0)
            state.SkipWithError("the topic's words are still there");
        DataModule2->tblLeksika->setFiltered(false);
        for (int i = 0; i < WordsPerTopic; ++i) {
            DataModule2->tblLeksika->insert();
            DataModule2->tblLeksika->setValue(QStringLiteral("kaz"), g_course->kazakh[topic][i]);
            DataModule2->tblLeksika->setValue(QStringLiteral("rus"), g_course->russian[topic][i]);
            DataModule2->tblLeksika->setValue(QStringLiteral("tema"), g_course->topics[topic]);
            DataModule2->tblLeksika->post();
        }
        DataModule2->zapLeksika->close();
        DataModule2->zapLeksika->open();
        FillTreeFromColumn(tree, DataModule2->zapLeksika, QStringLiteral("tema"));
        state.ResumeTiming();
    }
    state.counters["words"] = double(DataModule2->tblLeksika->recordCount());
}
BENCHMARK(BM_TeacherDeletesTopic)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    drawOffscreenByDefault();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    prepareApplication();
    QApplication app(argc, argv);
    Course course;
    QTemporaryDir settings;
    Settings::useFilesForTests(QDir(settings.path()).filePath(QStringLiteral("system.ini")),
                               QDir(settings.path()).filePath(QStringLiteral("user.ini")));
    // The teacher's deletion of a topic asks first: the benchmark answers
    // yes. Any other box would stop the run: it is reported instead.
    MessageBox::setHook([](const MessageBox::Shown &shown) {
        if (shown.kind != MessageBox::Kind::Question) {
            std::fprintf(stderr, "the program showed: %s\n", qPrintable(shown.text));
            std::exit(1);
        }
        return true;
    });
    if (!course.create()) {
        std::fprintf(stderr, "cannot build the course database\n");
        return 1;
    }
    g_course = &course;
    if (!createWindowSet())
        return 1;
    Form1->resize(1024, 700);
    Form1->show();
    control<QTabWidget>("PageControl1")->setCurrentIndex(2); // as the user changes tab
    QCoreApplication::processEvents();

    benchmark::Initialize(&argc, argv);
    TargetReporter reporter({
        {"BM_ChooseTopic", QStringLiteral("a topic of 500 chosen among 50,000 words, the grid drawn"), 16.0, {}, 0},
        {"BM_SearchRus", QStringLiteral("a search by the beginning of a Russian word"), 16.0, {}, 0},
        {"BM_SearchKaz", QStringLiteral("a search by the beginning of a Kazakh word"), 16.0, {}, 0},
        {"BM_FirstSearchAfterChoosingATopic", QStringLiteral("the first search after a topic was chosen"), 16.0, {}, 0},
        {"BM_TeacherChoosesTopic", QStringLiteral("the teacher's choice of a topic of 500"), 16.0, {}, 0},
        {"BM_TeacherDeletesTopic", QStringLiteral("the teacher's deletion of a topic of 500 words"), 16.0, {}, 0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    destroyWindowSet();
    return 0;
}
