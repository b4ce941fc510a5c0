// The word drill: the next card among 50,000 cards' states, the drill
// window opened on a topic of 500 words with a student's progress on them,
// and the time from "Произнести" to the first samples of the Kazakh voice.
#include "app/startup.h"
#include "benchapp.h"
#include "data/schema.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "learning/drillsession.h"
#include "learning/drillstore.h"
#include "speech/player.h"
#include "speech/pronouncer.h"
#include "speech/synthesizer.h"
#include "ui/drill/drilldialog.h"
#include "ui/main/unit1.h"

#include "verdict.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <random>

namespace {

constexpr int TopicWords = 500;
const QString Topic = QStringLiteral("Тақырып");
const QString Student = QStringLiteral("Айгүл");

qint64 noon()
{
    return QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toSecsSinceEpoch();
}

QList<Drill::Word> manyWords(int n)
{
    QList<Drill::Word> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append({QStringLiteral("сөз%1").arg(i), QStringLiteral("слово%1").arg(i),
                    QStringLiteral("Тақырып %1").arg(i / 500)});
    return out;
}

// A year of drilling: most cards in review, due over the coming months,
// some overdue, some in their steps, the rest new.
QHash<QString, Fsrs::CardState> someProgress(const QList<Drill::Word> &words, qint64 now)
{
    std::mt19937 rng(20260310);
    QHash<QString, Fsrs::CardState> states;
    for (int i = 0; i < words.size(); ++i) {
        const int kind = int(rng() % 10);
        if (kind == 9)
            continue; // new
        Fsrs::CardState s;
        s.phase = kind == 8 ? Fsrs::Phase::Learning : Fsrs::Phase::Review;
        s.stability = 1 + double(rng() % 2000) / 10;
        s.difficulty = 1 + double(rng() % 90) / 10;
        s.due = now + qint64(rng() % (120 * 86400)) - 10 * 86400;
        s.lastReview = s.due - qint64(s.stability * 86400);
        s.reps = 1 + int(rng() % 20);
        states.insert(Drill::cardKey(words[i], Drill::Direction::KazRus), s);
    }
    return states;
}

// The next card: the due cards' queue of a session over 50,000 states.
void BM_NextCard(benchmark::State &state)
{
    const qint64 now = noon();
    const QList<Drill::Word> words = manyWords(50000);
    Drill::Session session(words, Drill::Directions::KazRus, someProgress(words, now), now, 20, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(session.next(now));
    state.counters["cards"] = session.cardCount();
    state.counters["due"] = session.dueLeft();
}
BENCHMARK(BM_NextCard)->Unit(benchmark::kMicrosecond);

// A grade and the choice of the card after it, as a sitting goes on; a
// sitting done is made anew, outside the time.
void BM_GradeAndNextCard(benchmark::State &state)
{
    const qint64 now = noon();
    const QList<Drill::Word> words = manyWords(50000);
    const QHash<QString, Fsrs::CardState> progress = someProgress(words, now);
    auto session = std::make_unique<Drill::Session>(words, Drill::Directions::KazRus, progress, now, 20, 0);
    qint64 t = now;
    for (auto _ : state) {
        std::optional<int> card = session->next(t);
        if (!card) {
            state.PauseTiming();
            session = std::make_unique<Drill::Session>(words, Drill::Directions::KazRus, progress, now, 20, 0);
            t = now;
            card = session->next(t);
            state.ResumeTiming();
        }
        session->grade(*card, Fsrs::Grade::Good, t);
        t += 5;
    }
}
BENCHMARK(BM_GradeAndNextCard)->Unit(benchmark::kMicrosecond);

// Opening the drill window on a topic of 500 words: the words read, the
// student's progress on them read, the sitting made and the first card shown.
void BM_OpenDrillOnTopic(benchmark::State &state)
{
    DrillDialog *drill = DrillDialog::of(Form1);
    drill->openOn(Topic); // the window built once, as the first use builds it
    QCoreApplication::processEvents();
    for (auto _ : state) {
        drill->hide();
        QElapsedTimer timer;
        timer.start();
        drill->openOn(Topic);
        QCoreApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    if (!drill->session() || drill->session()->cardCount() != TopicWords)
        state.SkipWithError("the topic's words are not in the sitting");
    else
        state.counters["due"] = drill->session()->dueLeft();
}
BENCHMARK(BM_OpenDrillOnTopic)->UseManualTime()->Unit(benchmark::kMillisecond);

// From "Произнести" to the synthesizer's first samples of a Kazakh word, and
// to the sound handed to the player (the whole word made); each word new to
// the synthesizer, so nothing comes from the cache.
void BM_SayToFirstSample(benchmark::State &state)
{
    if (!Synthesizer::unavailableReason().isEmpty()) {
        state.SkipWithError(qPrintable(Synthesizer::unavailableReason()));
        return;
    }
    bool played = false;
    double seconds = 0;
    Player::setOutputForTests([&](const Audio &a) {
        played = true;
        seconds += a.milliseconds() / 1000.0;
    });
    const QStringList words = QString::fromUtf8("қала,әже,ғылым,өзен,ұлт,үй,һауа,іні,дәптер,мектеп,кітапхана,"
                                                "сәлеметсіз бе,қайырлы таң,рақмет,танысқаныма қуаныштымын")
                                  .split(u',');
    int n = 0;
    double first = 0, whole = 0;
    for (auto _ : state) {
        const Drill::Word w{words[n % words.size()] + QString(u' ').repeated(n / int(words.size())) +
                                QString::number(n),
                            QStringLiteral("слово"), Topic};
        ++n;
        played = false;
        QElapsedTimer timer;
        timer.start();
        Pronouncer::instance()->say(w, Pronouncer::Language::Kazakh, nullptr);
        while (!played && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(Pronouncer::instance()->latencyMs() / 1e3);
        first += Pronouncer::instance()->latencyMs();
        whole += ms;
    }
    state.counters["first samples ms"] = first / n;
    state.counters["whole word ms"] = whole / n;
    state.counters["speech s per word"] = seconds / n;
    Player::setOutputForTests({});
}
BENCHMARK(BM_SayToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

bool makeCourse(const QString &folder)
{
    const QString name = QStringLiteral("bench-drill-course");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(folder).filePath(TDataModule2::databaseFileName()));
        if (!db.open())
            return false;
        Schema::create(db);
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES (?, ?, ?)"));
        // The topic among 40 others of the same size.
        for (int t = 0; t < 40; ++t)
            for (int i = 0; i < TopicWords; ++i) {
                q.bindValue(0, QStringLiteral("сөз%1").arg(i));
                q.bindValue(1, QStringLiteral("слово%1").arg(i));
                q.bindValue(2, t == 17 ? Topic : QStringLiteral("Тақырып %1").arg(t));
                if (!q.exec())
                    return false;
            }
        db.commit();
    }
    QSqlDatabase::removeDatabase(name);
    return true;
}

// The student's progress on every word of the course.
void makeProgress()
{
    DrillStore store;
    store.setLastStudent(Student);
    const qint64 now = noon();
    std::mt19937 rng(3);
    for (int t = 0; t < 40; ++t)
        for (int i = 0; i < TopicWords; ++i) {
            Drill::Answer a;
            a.word = {QStringLiteral("сөз%1").arg(i), QStringLiteral("слово%1").arg(i),
                      t == 17 ? Topic : QStringLiteral("Тақырып %1").arg(t)};
            a.after.phase = Fsrs::Phase::Review;
            a.after.stability = 10;
            a.after.difficulty = 5;
            a.after.due = now + qint64(rng() % (30 * 86400)) - 5 * 86400;
            a.after.lastReview = a.after.due - 10 * 86400;
            a.after.reps = 3;
            a.at = a.after.lastReview;
            store.save(Student, a);
        }
}

} // namespace

int main(int argc, char **argv)
{
    drawOffscreenByDefault();
    printOnlyFailures();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    prepareApplication();
    QApplication app(argc, argv);
    QTemporaryDir folder, progress, settings;
    Settings::useFilesForTests(QDir(settings.path()).filePath(QStringLiteral("system.ini")),
                               QDir(settings.path()).filePath(QStringLiteral("user.ini")));
    DrillStore::useFolderForTests(progress.path());
    DrillDialog::setClockForTests([] { return noon(); });
    if (!makeCourse(folder.path())) {
        std::fprintf(stderr, "cannot build the course database\n");
        return 1;
    }
    makeProgress();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    if (!createWindowSet())
        return 1;
    Form1->show();

    benchmark::Initialize(&argc, argv);
    // No targets were set for the drill: its figures are reported as such.
    TargetReporter reporter({
        {"BM_NextCard", QStringLiteral("the next card among 50,000 cards' states"), 0, {}, 0},
        {"BM_GradeAndNextCard", QStringLiteral("a card graded and the next one chosen"), 0, {}, 0},
        {"BM_OpenDrillOnTopic", QStringLiteral("the drill window opened on a topic of 500 words"), 0, {}, 0},
        {"BM_SayToFirstSample", QStringLiteral("from a word's pronunciation asked to its first samples"), 0, {}, 0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    destroyWindowSet();
    QDir::setCurrent(previous);
    return 0;
}
