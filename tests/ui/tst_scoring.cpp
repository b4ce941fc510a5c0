// The widget-free parts of testing: the draw's generator, the answer
// letters, what counts as correct, the mark and the grade tables.
#include "testing_tables.h"
#include "data/scoring.h"

#include <QTest>

using namespace TestingTables;

// Qt Test runs each private slot as a test and calls a slot ending in _data first to fill the rows
// for its namesake. The generator's state is passed in by the caller, so every test starts from a
// state it sets itself and no order between tests matters.
class TestScoring : public QObject
{
    Q_OBJECT

private slots:
    void generator_data()
    {
        // The sizes in one row share a single generator state, and only the numbers of the last
        // test are compared.
        QTest::addColumn<QList<quint32>>("bankSizes"); // one test per size, drawn in turn
        QTest::addColumn<QList<int>>("lastTest");
        QTest::newRow("100 questions, first test") << QList<quint32>{100} << first100;
        // The first 100 only moves the state on, so second100 is what a second test draws without
        // reseeding.
        QTest::newRow("100 questions, second test") << QList<quint32>{100, 100} << second100;
        QTest::newRow("10 questions: repeats allowed") << QList<quint32>{10} << first10;
        QTest::newRow("one question") << QList<quint32>{1} << allOnes;
        // A bound of 0 must yield 0 and not divide or fail. With the 1 added in the loop it gives
        // the same list as a bank of one question.
        QTest::newRow("no question") << QList<quint32>{0} << allOnes;
        // Draws from an empty bank still advance the generator.
        QTest::newRow("no question, then 100") << QList<quint32>{0, 100} << second100;
    }

    void generator()
    {
        QFETCH(QList<quint32>, bankSizes);
        QFETCH(QList<int>, lastTest);
        // Declared outside the loop over the banks, as resetting it for each size would make the
        // second test repeat the first.
        std::uint32_t state = 0;
        QList<int> drawn;
        for (quint32 n : bankSizes) {
            // Drops the earlier test's numbers but leaves the state advanced.
            drawn.clear();
            for (int k = 0; k < TestLength; ++k)
                drawn << int(Scoring::randomBelow(state, n)) + 1;
        }
        QCOMPARE(drawn, lastTest);
    }

    void generatorStaysBelowItsBound()
    {
        std::uint32_t state = 0;
        QCOMPARE(Scoring::randomBelow(state, 0xFFFFFFFFu), 0u); // state 1: the first number is the least
        QCOMPARE(state, 1u);
        state = 0xFFFFFFFFu;
        // The state carries on from bound to bound. A bound of 1 allows only 0, and the two
        // largest do not fit a signed 32-bit int, so signed arithmetic would show here.
        for (std::uint32_t n : {1u, 2u, 7u, 5000u, 0x80000000u, 0xFFFFFFFFu}) {
            const std::uint32_t r = Scoring::randomBelow(state, n);
            QVERIFY2(r < n, qPrintable(QStringLiteral("%1 drawn below %2").arg(r).arg(n)));
        }
    }

    void answerLetters()
    {
        const QStringList letters = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                     QStringLiteral("E")};
        // Both directions are checked: 0 gives "A" and "A" gives 0, up to 4 and "E".
        for (int i = 0; i < letters.size(); ++i) {
            QCOMPARE(Scoring::answerLetter(i), letters[i]);
            QCOMPARE(Scoring::answerItem(letters[i]), i);
        }
        QCOMPARE(Scoring::answerLetter(-1), QString());
        QCOMPARE(Scoring::answerLetter(5), QString());
        // Matching is exact, with no trimming or change of case; whatever is not one of the five
        // letters gives -1, as do null and empty.
        for (const QVariant &v : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("a")),
                                  QVariant(QStringLiteral("A ")), QVariant(QStringLiteral("F"))})
            QCOMPARE(Scoring::answerItem(v), -1);
    }

    void correctness_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QVariant>("right");
        QTest::addColumn<bool>("correct");
        const QVariant a(QStringLiteral("A")), null;
        QTest::newRow("same letter") << a << a << true;
        QTest::newRow("other letter") << a << QVariant(QStringLiteral("B")) << false;
        QTest::newRow("small letter stored") << a << QVariant(QStringLiteral("a")) << false;
        QTest::newRow("blank after the stored letter") << a << QVariant(QStringLiteral("A ")) << false;
        QTest::newRow("no right answer stored") << a << null << false;
        QTest::newRow("unanswered, right answer stored") << null << a << false;
        // Two nulls are equal to each other, so a plain comparison would count an unanswered
        // question as correct.
        QTest::newRow("unanswered, no right answer stored") << null << null << false;
        QTest::newRow("unanswered, empty right answer") << null << QVariant(QString()) << false;
        QTest::newRow("empty answer, empty right answer") << QVariant(QString()) << QVariant(QString()) << false;
    }

    void correctness()
    {
        QFETCH(QVariant, answer);
        QFETCH(QVariant, right);
        QFETCH(bool, correct);
        QCOMPARE(Scoring::isCorrect(answer, right), correct);
    }

    void marksAndGrades_data()
    {
        QTest::addColumn<int>("correct");
        QTest::addColumn<double>("percentage");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("longGrade");
        QTest::addColumn<QString>("shortGrade");
        for (const Score &s : scores)
            QTest::addRow("%d correct", s.correct)
                << s.correct << s.percentage << QString::fromLatin1(s.mark) << QString::fromLatin1(s.longGrade)
                << QString::fromLatin1(s.shortGrade);
    }

    void marksAndGrades()
    {
        QFETCH(int, correct);
        QFETCH(double, percentage);
        QFETCH(QString, mark);
        QFETCH(QString, longGrade);
        QFETCH(QString, shortGrade);
        // The mark and grades are taken from the computed percentage, not the table's, so a
        // rounding error at a grade boundary would fail here.
        const double p = Scoring::percentage(correct);
        QCOMPARE(p, percentage);
        QCOMPARE(Scoring::mark(p), mark);
        QCOMPARE(Scoring::grade(p).longText, longGrade);
        QCOMPARE(Scoring::grade(p).shortText, shortGrade);
    }
};

// Makes a main without an application object, which suffices as no slot needs widgets or an event
// loop.
QTEST_APPLESS_MAIN(TestScoring)
#include "tst_scoring.moc"
