// The memory model against reference steps: the state after each grade from
// a new card. The figures were worked out apart from this program, in plain
// double arithmetic from FSRS-5's published formulas and default weights;
// the first grades' figures are the weights themselves (S0 = w0..w3).
#include "learning/fsrs.h"

#include <QTest>

using namespace Fsrs;

namespace {

// Drives review() with chosen grades and times and compares the CardState it returns, feeding each
// result into the next call. One table checks stability, difficulty and day intervals with the
// short steps switched off; another checks the waits and phases with the default steps on. The
// remaining slots cover the forgetting curve, the interval's bounds and a lapse. Time comes in as
// an argument, so the clock is never read.
constexpr qint64 Day = 86400;
// Any moment would do: the checks look only at distances from it.
constexpr qint64 Start = 1'700'000'000;

// One review in a card's history; the last three fields are the state expected after it. Grades
// run from 1 (again) to 4 (easy).
struct Step
{
    int grade;
    int elapsedDays; // since the step before
    double stability;
    double difficulty;
    int intervalDays;
};

// With both lists empty each grade, Again too, puts the card straight into Review with an interval
// in whole days, which the reference rows rely on.
Parameters withoutSteps()
{
    Parameters p;
    p.learningSteps.clear();
    p.relearningSteps.clear();
    return p;
}

} // namespace

// Lets a test column carry the list. The macro has to stand outside any namespace and before the
// first addColumn of this type.
Q_DECLARE_METATYPE(QList<Step>)

class TestFsrs : public QObject
{
    Q_OBJECT

private slots:
    // At 90% retention the interval is the stability rounded to whole days, at least 1: 15.6911
    // gives 16, 0.4026 gives 1.
    void referenceSteps_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::newRow("again") << QList<Step>{{1, 0, 0.4026, 7.1949, 1}};
        QTest::newRow("hard") << QList<Step>{{2, 0, 1.1839, 6.4883, 1}};
        QTest::newRow("good") << QList<Step>{{3, 0, 3.1730, 5.2824, 3}};
        QTest::newRow("easy") << QList<Step>{{4, 0, 15.6911, 3.2245, 16}};
        QTest::newRow("good, good, good, forgotten, good")
            << QList<Step>{{3, 0, 3.1730, 5.2824, 3},
                           {3, 3, 10.7389, 5.2730, 11},
                           {3, 8, 28.5786, 5.2635, 29},
                           {1, 20, 3.2920, 6.7842, 3},
                           {3, 1, 5.2738, 6.7679, 5}};
        QTest::newRow("easy twice") << QList<Step>{{4, 0, 15.6911, 3.2245, 16}, {4, 15, 142.6851, 2.1301, 143}};
        // Zero elapsed days is a same-day review, which changes stability by its own rule: 1.1839
        // grows to 1.6666.
        QTest::newRow("same day, then the next")
            << QList<Step>{{2, 0, 1.1839, 6.4883, 1}, {3, 0, 1.6666, 6.4733, 2}, {3, 1, 3.9013, 6.4583, 4}};
        QTest::newRow("forgotten the same day") << QList<Step>{{3, 0, 3.1730, 5.2824, 3}, {1, 0, 1.5898, 6.7969, 2}};
        QTest::newRow("good, hard, easy")
            << QList<Step>{{3, 0, 3.1730, 5.2824, 3}, {2, 2, 4.3794, 6.0350, 4}, {4, 5, 35.2718, 5.3816, 35}};
    }

    void referenceSteps()
    {
        QFETCH(QList<Step>, steps);
        const Parameters p = withoutSteps();
        CardState card;
        qint64 now = Start;
        int n = 0;
        for (const Step &s : steps) {
            // The clock and the elapsed days passed below must move together.
            now += s.elapsedDays * Day;
            card = review(p, card, Grade(s.grade), now, s.elapsedDays);
            const QByteArray at = "step " + QByteArray::number(++n);
            // The expected figures have four decimals, so the tolerance leaves room for their
            // rounding.
            QVERIFY2(qAbs(card.stability - s.stability) < 5e-4, at + ": S " + QByteArray::number(card.stability));
            QVERIFY2(qAbs(card.difficulty - s.difficulty) < 5e-4, at + ": D " + QByteArray::number(card.difficulty));
            QCOMPARE(card.phase, Phase::Review);
            QCOMPARE(card.due, now + s.intervalDays * Day);
            QCOMPARE(card.lastReview, now);
            // A forgotten card keeps its count: reps grows with every grade.
            QCOMPARE(card.reps, n);
        }
    }

    // At the interval, recall has fallen to the wanted 90%.
    void intervalMeetsRetention()
    {
        const Parameters p;
        for (double s : {1.0, 3.173, 10.0, 100.0})
            QVERIFY(qAbs(retrievability(s, s) - 0.9) < 1e-12);
        // 0.3 would round to 0 days; the floor is 1. The next line tests the upper bound.
        QCOMPARE(nextIntervalDays(p, 0.3), 1);
        QCOMPARE(nextIntervalDays(p, 1e9), p.maximumInterval);
    }

    // The steps in minutes of a new and of a forgotten card, as the
    // reference scheduler takes them (1 and 10 minutes; 10 to relearn).
    void learningSteps_data()
    {
        QTest::addColumn<QList<int>>("grades");
        QTest::addColumn<QList<int>>("phases");
        QTest::addColumn<QList<qint64>>("waits"); // seconds until due
        // Phases are compared as numbers: 1 is learning, 2 is review.
        QTest::newRow("good through the steps") << QList<int>{3, 3} << QList<int>{1, 2} << QList<qint64>{600, 4 * Day};
        QTest::newRow("again stays on the first step") << QList<int>{1, 1, 3, 3} << QList<int>{1, 1, 1, 2}
                                                       << QList<qint64>{60, 60, 600, Day};
        // Hard on the first step waits the mean of both steps: (60 + 600) / 2 = 330 seconds.
        QTest::newRow("hard between the steps") << QList<int>{2} << QList<int>{1} << QList<qint64>{330};
        QTest::newRow("easy skips the steps") << QList<int>{4} << QList<int>{2} << QList<qint64>{16 * Day};
    }

    void learningSteps()
    {
        QFETCH(QList<int>, grades);
        QFETCH(QList<int>, phases);
        QFETCH(QList<qint64>, waits);
        const Parameters p;
        CardState card;
        for (qsizetype i = 0; i < grades.size(); ++i) {
            // The time stays at Start, so each wait is counted from there and every review is a
            // same-day one.
            card = review(p, card, Grade(grades[i]), Start, 0);
            QCOMPARE(int(card.phase), phases[i]);
            QCOMPARE(card.due - Start, waits[i]);
        }
    }

    void aLapseRelearnsAndCounts()
    {
        const Parameters p;
        CardState card = review(p, {}, Grade::Easy, Start, 0);
        QCOMPARE(card.phase, Phase::Review);
        const qint64 later = card.due;
        // Easy gave 16 days, so the card is reviewed exactly when due.
        card = review(p, card, Grade::Again, later, 16);
        QCOMPARE(card.phase, Phase::Relearning);
        QCOMPARE(card.lapses, 1);
        QCOMPARE(card.due, later + 600);
        // There is one relearning step, so a single Good returns the card to Review.
        card = review(p, card, Grade::Good, later + 600, 0);
        QCOMPARE(card.phase, Phase::Review);
        QCOMPARE(card.due, later + 600 + 4 * Day);
    }
};

QTEST_GUILESS_MAIN(TestFsrs)
#include "tst_fsrs.moc"
