// A drill's sitting and the progress kept for it: which card comes next,
// the day's limit of new words, the two directions, and the file that keeps
// it all across starts of the program.
#include "learning/drillsession.h"
#include "learning/drillstore.h"

#include "data/errors.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <numeric>

using namespace Drill;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 Day = 86400;

// Noon of a fixed day: far from midnight, whatever the time zone.
qint64 noon()
{
    return QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toSecsSinceEpoch();
}

QList<Word> someWords(int n, const QString &topic = u"Отбасы"_s)
{
    QList<Word> out;
    for (int i = 0; i < n; ++i)
        out.append({u"сөз%1"_s.arg(i), u"слово%1"_s.arg(i), topic});
    return out;
}

Fsrs::CardState reviewDue(qint64 due, double stability = 5)
{
    Fsrs::CardState s;
    s.phase = Fsrs::Phase::Review;
    s.stability = stability;
    s.difficulty = 5;
    s.due = due;
    s.lastReview = due - 5 * Day;
    s.reps = 3;
    return s;
}

// Answers every card shown with one grade until the sitting ends.
int answerAll(Session &s, Fsrs::Grade g, qint64 &now, QList<Answer> *answers = nullptr)
{
    int shown = 0;
    while (const std::optional<int> card = s.next(now)) {
        const Answer a = s.grade(*card, g, now);
        if (answers)
            answers->append(a);
        now += 30;
        if (++shown > 1000)
            break;
    }
    return shown;
}

} // namespace

class TestDrillSession : public QObject
{
    Q_OBJECT

private slots:
    void dueCardsComeFirstThenNewOnes()
    {
        const qint64 now = noon();
        QList<Word> words = someWords(5);
        QHash<QString, Fsrs::CardState> states;
        states.insert(cardKey(words[3], Direction::KazRus), reviewDue(now - 2 * Day));
        states.insert(cardKey(words[1], Direction::KazRus), reviewDue(now - 1 * Day));
        // Due later today: still today's.
        states.insert(cardKey(words[4], Direction::KazRus), reviewDue(now + 3600));
        Session s(words, Directions::KazRus, states, now, 20, 0);
        QCOMPARE(s.dueLeft(), 3);
        QCOMPARE(s.newLeft(), 2);
        QList<int> order;
        qint64 t = now;
        while (const auto c = s.next(t)) {
            order << s.card(*c).word;
            s.grade(*c, s.card(*c).state.phase == Fsrs::Phase::New ? Fsrs::Grade::Easy : Fsrs::Grade::Good, t);
        }
        QCOMPARE(order, (QList<int>{3, 1, 4, 0, 2}));
        QCOMPARE(s.answered(), 5);
    }

    void aCardInItsStepsComesBack()
    {
        qint64 now = noon();
        Session s(someWords(2), Directions::KazRus, {}, now, 20, 0);
        const int first = *s.next(now);
        s.grade(first, Fsrs::Grade::Again, now); // back in a minute
        // Another card is shown meanwhile, the forgotten one when its minute is up.
        const int second = *s.next(now);
        QVERIFY(second != first);
        s.grade(second, Fsrs::Grade::Good, now);
        QCOMPARE(*s.next(now + 61), first);
        // With nothing else left, a step comes a little early rather than never.
        QList<Answer> answers;
        const int shown = answerAll(s, Fsrs::Grade::Good, now, &answers);
        QCOMPARE(shown, 3); // first twice (1 → 10 min → review), second once more
        QCOMPARE(s.learningLeft(), 0);
        for (const Answer &a : answers)
            QCOMPARE(a.after.phase == Fsrs::Phase::Review, a.before.phase == Fsrs::Phase::Learning && a.before.step == 1);
    }

    void newWordsAreLimitedPerDay_data()
    {
        QTest::addColumn<int>("perDay");
        QTest::addColumn<int>("begunToday");
        QTest::addColumn<int>("offered");
        QTest::newRow("the day's first sitting") << 20 << 0 << 20;
        QTest::newRow("after some today") << 20 << 15 << 5;
        QTest::newRow("the day's limit reached") << 20 << 25 << 0;
        QTest::newRow("none wanted") << 0 << 0 << 0;
        QTest::newRow("fewer words than the limit") << 200 << 0 << 30;
    }

    void newWordsAreLimitedPerDay()
    {
        QFETCH(int, perDay);
        QFETCH(int, begunToday);
        QFETCH(int, offered);
        Session s(someWords(30), Directions::KazRus, {}, noon(), perDay, begunToday);
        QCOMPARE(s.newLeft(), offered);
    }

    // Both ways: a word is first recognised, then produced on a later day.
    void bothDirectionsRecogniseFirst()
    {
        const qint64 now = noon();
        const QList<Word> words = someWords(2);
        QHash<QString, Fsrs::CardState> states;
        Fsrs::CardState yesterday = reviewDue(now + 3 * Day);
        yesterday.lastReview = now - Day;
        states.insert(cardKey(words[0], Direction::KazRus), yesterday);
        Session s(words, Directions::Both, states, now, 20, 0);
        // word 0 ru→kk (its kk→ru was learnt yesterday), word 1 kk→ru only.
        QCOMPARE(s.newLeft(), 2);
        qint64 t = now;
        QList<Answer> answers;
        answerAll(s, Fsrs::Grade::Easy, t, &answers);
        QCOMPARE(answers.size(), 2);
        QCOMPARE(answers[0].word.kaz, words[0].kaz);
        QCOMPARE(answers[0].direction, Direction::RusKaz);
        QCOMPARE(answers[1].word.kaz, words[1].kaz);
        QCOMPARE(answers[1].direction, Direction::KazRus);
    }

    void theComingDaysAreCounted()
    {
        const qint64 now = noon();
        const QList<Word> words = someWords(6);
        QHash<QString, Fsrs::CardState> states;
        const qint64 dues[] = {now - 3 * Day, now + Day, now + Day + 600, now + 6 * Day, now + 7 * Day, now + 40 * Day};
        for (int i = 0; i < 6; ++i)
            states.insert(cardKey(words[i], Direction::KazRus), reviewDue(dues[i], i == 5 ? 40 : 5));
        Session s(words, Directions::KazRus, states, now, 20, 0);
        const std::vector<int> days = s.duePerDay(now, 30);
        QCOMPARE(days[0], 1); // overdue
        QCOMPARE(days[1], 2);
        QCOMPARE(days[6], 1);
        QCOMPARE(days[7], 1);
        QCOMPARE(std::accumulate(days.begin(), days.end(), 0), 5);
        QCOMPARE(s.dueTomorrow(now), 3);
        QCOMPARE(s.dueWithinWeek(now), 5);
        const auto standing = s.standingByTopic();
        QCOMPARE(standing.size(), 1);
        QCOMPARE(standing[0].second.known, 1);
        QCOMPARE(standing[0].second.learning, 5);
        QCOMPARE(standing[0].second.fresh, 0);
    }

    // The progress outlives the program, per student, matched without
    // regard to letter case; a word is its texts and topic.
    void progressIsKeptAcrossStarts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"drill.sqlite"_s);
        const QList<Word> words = someWords(3);
        qint64 now = noon();
        {
            DrillStore store(path);
            QCOMPARE(store.lastStudent(), QString());
            store.setLastStudent(u"  Айгүл   Серікова "_s);
            store.setNewPerDay(u"айгүл серікова"_s, 2);
            Session s(words, Directions::KazRus, store.states(u"Айгүл Серікова"_s), now,
                      store.newPerDay(u"Айгүл Серікова"_s), 0);
            QCOMPARE(s.newLeft(), 2);
            QList<Answer> answers;
            answerAll(s, Fsrs::Grade::Easy, now, &answers);
            for (const Answer &a : answers)
                store.save(u"Айгүл Серікова"_s, a);
        }
        DrillStore again(path);
        QCOMPARE(again.lastStudent(), u"Айгүл Серікова"_s);
        QCOMPARE(again.newPerDay(u"АЙГҮЛ СЕРІКОВА"_s), 2);
        QCOMPARE(again.newBegunSince(u"Айгүл Серікова"_s, startOfDay(now)), 2);
        QCOMPARE(again.newBegunSince(u"Айгүл Серікова"_s, startOfNextDay(now)), 0);
        const QHash<QString, Fsrs::CardState> kept = again.states(u"айгүл серікова"_s, {u"Отбасы"_s});
        QCOMPARE(kept.size(), 2);
        const Fsrs::CardState first = kept.value(cardKey(words[0], Direction::KazRus));
        QCOMPARE(first.phase, Fsrs::Phase::Review);
        QCOMPARE(first.reps, 1);
        QVERIFY(qAbs(first.stability - Fsrs::DefaultWeights[3]) < 1e-9);
        // Another student, another topic: nothing.
        QVERIFY(again.states(u"Ерлан"_s).isEmpty());
        QVERIFY(again.states(u"Айгүл Серікова"_s, {u"Мектеп"_s}).isEmpty());
        // The same day's limit holds in the next sitting.
        Session next(words, Directions::KazRus, kept, now, 2, again.newBegunSince(u"Айгүл Серікова"_s, startOfDay(now)));
        QCOMPARE(next.newLeft(), 0);
        QCOMPARE(next.dueLeft(), 0);
        // A changed word is another word.
        Word changed = words[0];
        changed.rus = u"слово"_s;
        QVERIFY(!kept.contains(cardKey(changed, Direction::KazRus)));
    }

    void aFileThatCannotBeWrittenIsTold()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(u"file"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        try {
            DrillStore store(dir.filePath(u"file/drill.sqlite"_s));
            QFAIL("opened below a file");
        } catch (const PraktikaError &e) {
            QVERIFY2(e.message().contains(u"прогресс"_s), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestDrillSession)
#include "tst_drillsession.moc"
