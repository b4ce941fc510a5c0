// The question statistics against a register small enough to work out by
// hand: five students, four questions, one position left unanswered, a
// question drawn twice in one test, a question edited between two hand-ins.
// Both ways of adding up (the scan of the file, the server's SQL) must agree.
#include "learning/questionstats.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/scoring.h"
#include "data/serveraddress.h"
#include "exchange/spreadsheet.h"
#include "support/guitest.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <cmath>
#include <functional>
#include <numeric>

using namespace QuestionStats;
using namespace Qt::StringLiterals;

namespace {

// These five texts go into each question's hash, so the Test rows have to carry the same ones in
// the same order. Otherwise an unedited question would no longer match its current edition.
const QVariantList Answers{u"бір"_s, u"екі"_s, u"үш"_s, u"төрт"_s, u"бес"_s};

// Only the question text varies between calls, so two texts under one number stand for two
// editions of that question.
QString hashOf(const QString &question)
{
    return Scoring::questionHash(question, Answers);
}

// One position of a hand-in: the question's number, the text the student
// saw, the right letter then, the letter chosen (empty: none).
struct Pos
{
    int nom;
    QString seen;
    QString ot;
    // An empty choice is written to the database as a null string, and an empty letter never
    // counts as right.
    QString otv;
};

using Way = std::function<Report(Connection &, const Filter &)>;

} // namespace

// One small register is built once and shared by the tests, so a test that adds hand-ins has to
// take them out again: the expected counts elsewhere rest on exactly five hand-ins with answers
// and one without. Most checks run the same filter through the functions that ways() lists and
// compare each report with figures worked out by hand. The last test builds a file and a server
// database of its own, fills them alike and compares the two reports with each other.
class TestQuestionStats : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Declared after the database so that it is destroyed first; cleanupTestCase keeps the same
    // order by hand.
    std::unique_ptr<Connection> m_connection;

    // Stores one result and its answers as the register would hold them and returns the new
    // result's id, which the tests use to delete it again. Positions are numbered from 1 in list
    // order. The 20 and the 'F' are fixed fillers: the score is expected to come from the answers,
    // not from them.
    int handIn(const QString &fio, QDate date, const QList<Pos> &positions)
    {
        // RETURNING hands back the id in the same statement, and the answers below need it as
        // their result_id.
        const int id = m_db->scalar(u"INSERT INTO Result (fio, data, kol, ocenka) VALUES (?, ?, 20, 'F') RETURNING id"_s,
                                    {fio, date.toString(Qt::ISODate)})
                           .toInt();
        int pos = 0;
        for (const Pos &p : positions) {
            // Correctness is worked out here from the two letters, so the expected figures don't
            // lean on the program's own scoring. An unanswered position is wrong even if the right
            // letter were empty too.
            const bool right = !p.otv.isEmpty() && p.otv == p.ot;
            // The missing letter is bound as a null that still has the string type. The last
            // column takes a boolean on the server and 0 or 1 on the file, hence the two forms of
            // the same value.
            m_db->exec(u"INSERT INTO ResultAnswer (result_id, pos, nom, vop_hash, otv, ot, correct) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                       {id, ++pos, p.nom, hashOf(p.seen), p.otv.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : p.otv,
                        p.ot, m_db->onServer() ? QVariant(right) : QVariant(int(right))});
        }
        // Written here by hand, not by the server's scoring: the summary is asked for.
        if (m_db->onServer())
            m_db->exec(u"SELECT praktika_sum_answers(ARRAY[?]::integer[])"_s, {id});
        return id;
    }

    // Pairs a label with a function, so that a failed check can say which way of adding up it came
    // from. The functions share one signature and are interchangeable in the loops.
    static QList<std::pair<QString, Way>> ways()
    {
        // On the file the scan, also in parts side by side; on a server its SQL, whatever the way.
        const auto inParts = [](Connection &c, const Filter &f) {
            // The setting outlives the call, so the guard puts it back to 0 after compute has
            // returned or thrown. Without it the next way would run with this one's setting.
            setScanPartsForTests(3);
            const auto back = qScopeGuard([] { setScanPartsForTests(0); });
            return compute(c, f);
        };
        const auto throughDriver = [](Connection &c, const Filter &f) {
            // Here -1 asks for the way through the driver, where a positive number asks for that
            // many parts.
            setScanPartsForTests(-1);
            const auto back = qScopeGuard([] { setScanPartsForTests(0); });
            return compute(c, f);
        };
        return {{u"compute"_s, &compute},
                {u"compute in three parts"_s, inParts},
                {u"compute through the driver"_s, throughDriver}};
    }

    // The pointer leads into the report's own list, so the report has to be kept in a variable
    // while it is used. The edition is part of the key because question 4 has two rows under one
    // number. Null means that the report has no such row.
    static const Question *find(const Report &r, int nom, Edition edition)
    {
        for (const Question &q : r.questions)
            if (q.nom == nom && q.edition == edition)
                return &q;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // The engine is the one chosen for this run, which is why the later tests ask onServer()
        // before they rely on something only one engine has.
        m_db = std::make_unique<TestDatabase>(ProgramFixture::defaultEngine());
        // The right letter follows the number: question 1 has A, question 3 has C, question 4 has
        // D. handComputed relies on this when it compares rightLetter with nom.
        for (int k = 1; k <= 4; ++k)
            m_db->exec(u"INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                       {k, u"Сұрақ %1"_s.arg(k), Answers[0], Answers[1], Answers[2], Answers[3], Answers[4],
                        QString(QChar(u'A' + (k - 1)))});
        const QString q1 = u"Сұрақ 1"_s, q2 = u"Сұрақ 2"_s, q3 = u"Сұрақ 3"_s, q4 = u"Сұрақ 4"_s;
        // Only the text differs from the current question 4; number, answers and right letter stay
        // the same. The hash alone separates the two editions.
        const QString q4old = u"Сұрақ 4, бірінші нұсқа"_s; // before the teacher edited it
        // The five hand-ins score 4, 1, 3, 2 and 1 in this order. These totals are behind the
        // histograms below and behind every y in the hand-worked correlations, so changing one
        // letter here changes several expected rows.
        handIn(u"Айгерим"_s, {2024, 3, 1}, {{1, q1, u"A"_s, u"A"_s}, {2, q2, u"B"_s, u"B"_s}, {3, q3, u"C"_s, u"C"_s},
                                            {4, q4old, u"D"_s, u"D"_s}});
        handIn(u"Болат"_s, {2024, 3, 2}, {{1, q1, u"A"_s, u"A"_s}, {2, q2, u"B"_s, u"C"_s}, {3, q3, u"C"_s, {}},
                                          {4, q4old, u"D"_s, u"A"_s}});
        // Question 2 appears at two positions, both right. That makes two draws but one hand-in,
        // and it adds 2 to the total of 3.
        handIn(u"Вера"_s, {2024, 3, 3}, {{1, q1, u"A"_s, u"B"_s}, {2, q2, u"B"_s, u"B"_s}, {2, q2, u"B"_s, u"B"_s},
                                         {4, q4, u"D"_s, u"D"_s}});
        // Question 3 appears twice with different outcomes, so its score in this hand-in is the
        // mean, one half.
        handIn(u"Гани"_s, {2024, 3, 4}, {{1, q1, u"A"_s, u"A"_s}, {3, q3, u"C"_s, u"C"_s}, {3, q3, u"C"_s, u"E"_s},
                                         {4, q4, u"D"_s, u"E"_s}});
        handIn(u"Дана"_s, {2024, 3, 5}, {{1, q1, u"A"_s, u"C"_s}, {2, q2, u"B"_s, u"A"_s}, {3, q3, u"C"_s, u"D"_s},
                                         {4, q4, u"D"_s, u"D"_s}});
        // Handed in before the answers were kept.
        m_db->exec(u"INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Ержан', '2024-03-06', 20, 'B')"_s);
        // The statistics read through a connection of their own, opened once the register has been
        // filled.
        m_connection = std::make_unique<Connection>(u"stats"_s);
        m_db->open(*m_connection);
    }

    void cleanupTestCase()
    {
        // The connection has to be closed before the database it is open on goes away.
        m_connection.reset();
        m_db.reset();
    }

    // Worked out by hand. x: the question's score in a hand-in, y: the rest of that test.
    void handComputed_data()
    {
        QTest::addColumn<int>("nom");
        QTest::addColumn<int>("edition");
        // Counts positions, so a question met twice in one test counts twice here.
        QTest::addColumn<int>("drawn");
        // Counts tests, each once: question 2 has 5 draws but 4 hand-ins, because one test held it
        // twice.
        QTest::addColumn<int>("handIns");
        QTest::addColumn<QList<int>>("letters"); // none, A ... E
        // The share of right answers among the draws, not among the hand-ins. Question 2 gives 3 /
        // 5 = 0.6, where averaging over its four hand-ins would give 0.5. An unanswered draw stays
        // in the divisor: question 3 is 2 / 5 = 0.4.
        QTest::addColumn<double>("facility");
        // The correlation (n·Σxy − Σx·Σy) / √((n·Σx² − (Σx)²)·(n·Σy² − (Σy)²)). For question 1, n
        // = 5, Σxy = 4, Σx = 3 and Σy = 8, which gives 20 − 24 = −4 on top; below stand 15 − 9 = 6
        // and 100 − 64 = 36. The result is about −0.272. The question's own points are left out of
        // y, or it would correlate with itself.
        QTest::addColumn<QVariant>("discrimination");
        // In these rows a negative correlation is the one reason for a warning; no facility here
        // lies beyond the limits for hard or easy.
        QTest::addColumn<bool>("flagged");
        // x 1 1 0 1 0, y 3 0 3 1 1: r = (5·4 − 3·8) / √(6·36)
        QTest::newRow("question 1") << 1 << int(Edition::Current) << 5 << 5 << QList<int>{0, 3, 1, 1, 0, 0} << 0.6
                                    << QVariant(-4 / std::sqrt(216.0)) << true;
        // Drawn twice by Вера, both right: one hand-in, x 1, y 3 − 2.
        // x 1 0 1 0, y 3 1 1 1: r = 4 / √(4·12)
        QTest::newRow("question 2, twice in one test") << 2 << int(Edition::Current) << 5 << 4
                                                       << QList<int>{0, 1, 3, 1, 0, 0} << 0.6
                                                       << QVariant(4 / std::sqrt(48.0)) << false;
        // Болат left it unanswered; Гани drew it twice, one right: x ½, y 2 − 1.
        // x 1 0 ½ 0, y 3 1 1 1: r = 5 / √(2.75·12)
        QTest::newRow("question 3, unanswered and half right") << 3 << int(Edition::Current) << 5 << 4
                                                               << QList<int>{1, 0, 0, 2, 1, 1} << 0.4
                                                               << QVariant(5 / std::sqrt(33.0)) << false;
        // The first two hand-ins saw the question before its edit.
        QTest::newRow("question 4 before the edit") << 4 << int(Edition::Earlier) << 2 << 2
                                                    << QList<int>{0, 1, 0, 0, 1, 0} << 0.5 << QVariant(1.0) << false;
        // x 1 0 1, y 2 2 0: r = −2 / √(2·8)
        QTest::newRow("question 4 as it is now") << 4 << int(Edition::Current) << 3 << 3
                                                 << QList<int>{0, 0, 0, 0, 2, 1} << 2 / 3.0 << QVariant(-0.5) << true;
    }

    // Each row of the table is checked against each way of adding up, so a difference between the
    // ways shows as a failure that names the way.
    void handComputed()
    {
        QFETCH(int, nom);
        QFETCH(int, edition);
        QFETCH(int, drawn);
        QFETCH(int, handIns);
        QFETCH(QList<int>, letters);
        QFETCH(double, facility);
        QFETCH(QVariant, discrimination);
        QFETCH(bool, flagged);
        for (const auto &[way, run] : ways()) {
            const Report r = run(*m_connection, {});
            // Four current questions and the one earlier edition of question 4.
            QCOMPARE(r.questions.size(), 5);
            // The sixth result has no kept answers, so it is counted apart and doesn't enter the
            // number of hand-ins.
            QCOMPARE(r.handInsInFilter, 5);
            QCOMPARE(r.withoutAnswers, 1);
            const Question *q = find(r, nom, Edition(edition));
            QVERIFY2(q, qPrintable(way));
            QCOMPARE(q->drawn, drawn);
            QCOMPARE(q->handIns, handIns);
            QCOMPARE(QList<int>(q->letters.begin(), q->letters.end()), letters);
            // The right letter is a number from 1 for A, and slot 0 of letters holds the
            // unanswered draws, so the number indexes the array directly.
            QCOMPARE(q->correct, q->letters[size_t(q->rightLetter)]);
            QCOMPARE(q->rightLetter, nom);
            // The ways may add in a different order, so fractions are compared within a tolerance
            // and not bit for bit.
            QVERIFY2(std::abs(q->facility - facility) < 1e-9, qPrintable(way));
            QVERIFY2(q->discrimination.has_value(), qPrintable(way));
            QVERIFY2(std::abs(*q->discrimination - discrimination.toDouble()) < 1e-9,
                     qPrintable(u"%1: %2"_s.arg(way).arg(*q->discrimination)));
            QCOMPARE(!q->warnings.isEmpty(), flagged);
            if (flagged)
                QVERIFY(q->warnings.join(u' ').contains(u"отрицательная"_s));
            // The earlier edition of question 4 also shows the present text. The answers keep only
            // a hash of what the student saw, so the old wording can't be brought back from them.
            QCOMPARE(q->text, u"Сұрақ %1"_s.arg(nom));
            // Set on both rows of question 4, the current and the earlier one.
            QCOMPARE(q->hasOtherEditions, nom == 4);
        }
    }

    // The edited question's rows say which is which, and when its earlier answers were given.
    void editionsShown()
    {
        const Report r = compute(*m_connection, {});
        // The dates are those of the first and last answers given to that edition, here the
        // hand-ins of 1 and 2 March.
        QCOMPARE(editionText(*find(r, 4, Edition::Earlier)),
                 u"прежняя, ответы 01.03.2024–02.03.2024: вопрос изменён после них"_s);
        QCOMPARE(editionText(*find(r, 4, Edition::Current)), u"текущая (прежняя — отдельно)"_s);
        QCOMPARE(editionText(*find(r, 1, Edition::Current)), u"текущая"_s);
        // The current edition comes first under its number.
        QCOMPARE(r.questions[3].edition, Edition::Current);
        // Questions 1 to 3 have one row each, so the two editions of question 4 stand at indexes 3
        // and 4.
        QCOMPARE(r.questions[4].edition, Edition::Earlier);
    }

    void filters_data()
    {
        // A null date leaves that end of the range open.
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // Compared with the start of the name after outer spaces and letter case are evened out;
        // an empty prefix lets every name through.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("handIns");
        // The filter applies to results without answers too, so this is 0 when such a result falls
        // outside the dates or the name.
        QTest::addColumn<int>("withoutAnswers");
        QTest::addColumn<QList<int>>("histogram"); // counts of scores 0 ... 4
        QTest::addColumn<QStringList>("drawnAndWarnings"); // "nom:drawn:warnings" by row
        QTest::newRow("everything") << QDate() << QDate() << QString() << 5 << 1 << QList<int>{0, 2, 1, 1, 1}
                                    << QStringList{u"1:5:1"_s, u"2:5:0"_s, u"3:5:0"_s, u"4:3:1"_s, u"4:2:0"_s};
        // Both end dates belong to the range: 3, 4 and 5 March give the scores 3, 2 and 1. The
        // earlier edition of question 4 has no answers in these days and so gets no row. Question
        // 1 has x 0 1 0 against y 3 1 1, still negative, hence its warning.
        QTest::newRow("three days") << QDate(2024, 3, 3) << QDate(2024, 3, 5) << QString() << 3 << 0
                                    << QList<int>{0, 1, 1, 1, 0}
                                    << QStringList{u"1:3:1"_s, u"2:3:0"_s, u"3:3:0"_s, u"4:3:1"_s};
        // One student: everything right or everything wrong, too few to correlate.
        QTest::newRow("a name in other letter case with spaces") << QDate() << QDate() << u"  бОл"_s << 1 << 0
                                                               << QList<int>{0, 1, 0, 0, 0}
                                                               << QStringList{u"1:1:1"_s, u"2:1:1"_s, u"3:1:1"_s,
                                                                              u"4:1:1"_s};
        // The name matches a result, but one with no answers: it is counted in withoutAnswers
        // while the table stays empty.
        QTest::newRow("the one without answers") << QDate() << QDate() << u"Ер"_s << 0 << 1
                                                 << QList<int>{0, 0, 0, 0, 0} << QStringList{};
        // A reversed range matches nothing; the two dates are not swapped.
        QTest::newRow("dates the wrong way round") << QDate(2024, 3, 5) << QDate(2024, 3, 1) << QString() << 0 << 0
                                                   << QList<int>{0, 0, 0, 0, 0} << QStringList{};
        QTest::newRow("a name nobody has") << QDate() << QDate() << u"Я"_s << 0 << 0 << QList<int>{0, 0, 0, 0, 0}
                                           << QStringList{};
    }

    void filters()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, prefix);
        QFETCH(int, handIns);
        QFETCH(int, withoutAnswers);
        QFETCH(QList<int>, histogram);
        QFETCH(QStringList, drawnAndWarnings);
        for (const auto &[way, run] : ways()) {
            const Report r = run(*m_connection, {from, to, prefix});
            QCOMPARE(r.handInsInFilter, handIns);
            QCOMPARE(r.withoutAnswers, withoutAnswers);
            // One slot for each score from 0 to 20.
            const std::array<int, 21> h = QuestionStats::histogram(r);
            QCOMPARE(QList<int>(h.begin(), h.begin() + 5), histogram);
            // The first five slots are compared one by one. As the whole array adds up to the same
            // number of hand-ins, the slots above score 4 have to be empty.
            QCOMPARE(std::accumulate(h.begin(), h.end(), 0), handIns);
            QStringList got;
            // The rows are joined in report order, so the comparison also covers the sorting and
            // any row too many.
            for (const Question &q : r.questions)
                got << u"%1:%2:%3"_s.arg(q.nom).arg(q.drawn).arg(q.warnings.size());
            QCOMPARE(got, drawnAndWarnings);
        }
    }

    // All right or all wrong says so, with the thresholds' reasons.
    void hardAndEasyFlagged()
    {
        // With a single hand-in every question is at 0 % or 100 %, which is beyond one limit or
        // the other.
        const Report r = compute(*m_connection, {{}, {}, u"Дана"_s});
        QCOMPARE(find(r, 1, Edition::Current)->warnings, QStringList{u"трудный: верно меньше 20 %"_s});
        QCOMPARE(find(r, 4, Edition::Current)->warnings, QStringList{u"лёгкий: верно больше 95 %"_s});
        // One hand-in has no spread to correlate, so the value is absent and not zero, and no
        // warning about a negative one can appear.
        QVERIFY(!find(r, 4, Edition::Current)->discrimination);
    }

    // A student's history covers every date, whatever the filter's; a result
    // deleted in the register takes its kept answers along.
    void historyAndDeletion()
    {
        // Other letter case and outer spaces, yet it has to count as the same student as the
        // hand-in of 1 March.
        const int later = handIn(u" АЙГЕРИМ "_s, {2024, 4, 2}, {{1, u"Сұрақ 1"_s, u"A"_s, u"B"_s}});
        // A failed check leaves the function at once, and the guard still removes the extra
        // hand-in that would upset the other tests. After a full run it finds the row already gone
        // and deletes nothing.
        const auto remove = qScopeGuard([&] { m_db->exec(u"DELETE FROM Result WHERE id = ?"_s, {later}); });
        const Report r = compute(*m_connection, {QDate(2024, 3, 1), QDate(2024, 3, 1), {}});
        // The list holds the students outside the one-day filter as well, and the two spellings
        // give one entry. The student without kept answers is not in it.
        QCOMPARE(QuestionStats::names(r), (QStringList{u"Айгерим"_s, u"Болат"_s, u"Вера"_s, u"Гани"_s, u"Дана"_s}));
        const QList<HandIn> h = history(r, u"айгерим"_s);
        QCOMPARE(h.size(), 2);
        QCOMPARE(h[0].date, QDate(2024, 3, 1));
        QCOMPARE(h[0].correct, 4);
        QCOMPARE(h[1].date, QDate(2024, 4, 2));
        QCOMPARE(h[1].correct, 0);
        // The later hand-in is in the history but outside the filter, so the count stays at 1.
        QCOMPARE(r.handInsInFilter, 1);

        m_db->exec(u"DELETE FROM Result WHERE id = ?"_s, {later});
        // Only the Result row was deleted by hand; its answers have to go with it.
        QCOMPARE(m_db->scalar(u"SELECT count(*) FROM ResultAnswer WHERE result_id = ?"_s, {later}).toInt(), 0);
        QCOMPARE(history(compute(*m_connection, {}), u"Айгерим"_s).size(), 1);
    }

    // On a shared file the hand-in helper records the system's login beside
    // the typed name; every way of adding up carries it to the history.
    void loginsBesideNames()
    {
        if (m_db->onServer())
            QSKIP("a server knows its computers' logins, not the system's");
        const int viaHelper = handIn(u"Айгерим"_s, {2024, 4, 3}, {{1, u"Сұрақ 1"_s, u"A"_s, u"A"_s}});
        const int again = handIn(u"айгерим"_s, {2024, 4, 4}, {{2, u"Сұрақ 2"_s, u"B"_s, u"B"_s}});
        // Both hand-ins belong to the shared register's first student, so leaving them behind
        // would change the totals of other tests.
        const auto remove = qScopeGuard([&] { m_db->exec(u"DELETE FROM Result WHERE id IN (?, ?)"_s, {viaHelper, again}); });
        // Only the two new results get a login; the hand-in from March keeps none, which the first
        // check in the loop relies on.
        m_db->exec(u"INSERT INTO ResultLogin (result_id, login) VALUES (?, 'aigerim'), (?, 'guest')"_s, {viaHelper, again});
        for (const auto &[way, run] : ways()) {
            // The history runs by date: the hand-in of 1 March first, then those of 3 and 4 April,
            // whose logins are checked at indexes 1 and 2.
            const QList<HandIn> h = history(run(*m_connection, {}), u"Айгерим"_s);
            QCOMPARE(h.size(), 3);
            QVERIFY2(h[0].login.isEmpty(), qPrintable(way));
            QCOMPARE(h[1].login, u"aigerim"_s);
            QCOMPARE(h[2].login, u"guest"_s);
            // The hand-in without a login adds no empty entry to the list.
            QCOMPARE(logins(h), (QStringList{u"aigerim"_s, u"guest"_s}));
        }
        m_db->exec(u"DELETE FROM Result WHERE id = ?"_s, {viaHelper});
        QCOMPARE(m_db->scalar(u"SELECT count(*) FROM ResultLogin WHERE result_id = ?"_s, {viaHelper}).toInt(), 0);
    }

    // On a server only the teacher's login reads the answers.
    void onlyTheTeacherReads()
    {
        if (!m_db->onServer())
            QSKIP("a server's logins");
        Connection computer(u"computer"_s);
        computer.openServer(ServerAddress::parse(m_db->programUrl()), TestDatabase::studentPassword());
        // The connection itself opens with the student's password; it is reading the answers that
        // the server has to refuse.
        QVERIFY_THROWS_EXCEPTION(EngineError, compute(computer, {}));
        ServerAddress teacher = ServerAddress::parse(m_db->programUrl());
        // The same address with another user, so the login is the only thing that differs from the
        // refused attempt.
        teacher.user = m_db->teacherLogin();
        Connection teacherConnection(u"teacher"_s);
        teacherConnection.openServer(teacher, TestDatabase::teacherPassword());
        QCOMPARE(compute(teacherConnection, {}).questions.size(), 5);
    }

    // The table as exported: numbers as numbers, the right letter, the reasons.
    void exportedSheet()
    {
        const Spreadsheet::Sheet s = sheet(compute(*m_connection, {}));
        QCOMPARE(s.titles.size(), s.kinds.size());
        QCOMPARE(s.rows.size(), 5);
        const QVariantList &first = s.rows[0];
        // Each value is found by its column index, so a row has to be as long as the titles.
        QCOMPARE(first.size(), s.titles.size());
        QCOMPARE(first[0].toInt(), 1);
        QCOMPARE(first[1].toString(), u"Сұрақ 1"_s);
        QCOMPARE(first[3].toInt(), 5);
        // Shares are exported as percentages: the facility 0.6 of question 1 becomes 60.
        QCOMPARE(first[5].toDouble(), 60.0);
        // Rounded to two decimals: −4 / √216 is −0.2722 and is exported as −0.27.
        QCOMPARE(first[6].toDouble(), -0.27);
        QCOMPARE(first[7].toString(), u"A"_s);
        // The shares of A and B among five draws: A was chosen three times and B once, which gives
        // 60 and 20.
        QCOMPARE(first[8].toDouble(), 60.0);
        QCOMPARE(first[9].toDouble(), 20.0);
        QVERIFY(first.last().toString().contains(u"отрицательная"_s));
        // Writing the sheet and reading it back puts the titles in row 0, so question 1 is in row
        // 1.
        const Spreadsheet::Rows back = Spreadsheet::Csv::parse(Spreadsheet::Csv::write(s), u"csv"_s);
        QCOMPARE(back[0], s.titles);
        QCOMPARE(back[1][6], u"-0.27"_s);
    }

    // A register drawn at random, on the file and on the server: the file's
    // scan and the server's SQL add up the same, also once some answers and
    // results are deleted.
    void fileAndServerAgree()
    {
        if (!m_db->onServer())
            QSKIP("the run on the server compares it with a file");
        TestDatabase file(TestDatabase::Engine::SQLite), server(TestDatabase::Engine::PostgreSQL);
        const QList<TestDatabase *> both{&file, &server};
        // A fixed seed repeats the same register on every run, so a difference can be reproduced.
        QRandomGenerator random(7);
        for (TestDatabase *db : both)
            for (int k = 1; k <= 12; ++k)
                db->exec(u"INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) VALUES (?, ?, 'бір', 'екі', 'үш', "
                         "'төрт', 'бес', ?)"_s,
                         {k, u"Сұрақ %1"_s.arg(k), QString(QChar(u'A' + k % 5))});
        QStringList rows;
        // Twenty groups of seven placeholders; the values bound below have to come to 140 in the
        // same order.
        for (int p = 0; p < 20; ++p)
            rows << u"(?, ?, ?, ?, ?, ?, ?)"_s;
        for (int h = 1; h <= 300; ++h) {
            // 17 names and 40 dates, from 1 January to 9 February 2024, come round at different
            // paces, so the filters below cut across both.
            const QVariantList result{u"Ученик %1"_s.arg(h % 17), QDate(2024, 1, 1).addDays(h % 40).toString(Qt::ISODate)};
            // One hand-in's answers in one statement, as the server's scoring writes them.
            QVariantList values;
            for (int p = 1; p <= 20; ++p) {
                // Twenty positions drawn from twelve questions make repeats within a test certain.
                const int nom = 1 + int(random.bounded(12));
                // Questions 1 to 3 were seen with another text in the first 149 hand-ins, which
                // gives each of them two editions.
                const bool old = nom <= 3 && h < 150;
                const QString ot = QString(QChar(u'A' + nom % 5));
                // 0 to 4 become the letters A to E, and 5 leaves the position unanswered.
                const int l = int(random.bounded(6));
                const QString otv = l == 5 ? QString() : QString(QChar(u'A' + l));
                values << h << p << nom << hashOf(old ? u"Ескі %1"_s.arg(nom) : u"Сұрақ %1"_s.arg(nom))
                       << (otv.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : otv) << ot << (otv == ot);
            }
            for (TestDatabase *db : both) {
                db->exec(u"INSERT INTO Result (fio, data, kol, ocenka) VALUES (?, ?, 20, 'C')"_s, result);
                // Both number their results from 1: the same ids on both.
                QCOMPARE(db->scalar(u"SELECT max(id) FROM Result"_s).toInt(), h);
                // Each engine gets its own copy, because the file's version changes the values in
                // place.
                QVariantList bound = values;
                // Each answer takes seven values and the seventh says whether it is right, so
                // indexes 6, 13, 20 and so on turn from boolean to 0 or 1 for the file.
                if (!db->onServer())
                    for (qsizetype i = 6; i < bound.size(); i += 7)
                        bound[i] = int(bound[i].toBool());
                db->exec(u"INSERT INTO ResultAnswer (result_id, pos, nom, vop_hash, otv, ot, correct) VALUES "_s
                             + rows.join(u','),
                         bound);
                // h serves as the result's id, which the comparison after the insert has just
                // confirmed.
                if (db->onServer())
                    db->exec(u"SELECT praktika_sum_answers(ARRAY[?]::integer[])"_s, {h});
            }
        }
        Connection onFile(u"random-file"_s), onServer(u"random-server"_s);
        file.open(onFile);
        server.open(onServer);
        // A failed check inside this function only leaves the function, not the test. That is why
        // each call is followed by a look at currentTestFailed.
        const auto agree = [&](const Filter &f) {
            const Report a = compute(onFile, f), b = compute(onServer, f);
            // The sizes are compared first, because the loop below reads both lists with one
            // index.
            QCOMPARE(a.questions.size(), b.questions.size());
            QCOMPARE(a.handInsInFilter, b.handInsInFilter);
            QCOMPARE(a.withoutAnswers, b.withoutAnswers);
            for (qsizetype i = 0; i < a.questions.size(); ++i) {
                const Question &x = a.questions[i], &y = b.questions[i];
                QCOMPARE(x.nom, y.nom);
                QCOMPARE(x.hash, y.hash);
                QCOMPARE(x.rightLetter, y.rightLetter);
                QCOMPARE(x.edition, y.edition);
                QCOMPARE(x.drawn, y.drawn);
                QCOMPARE(x.handIns, y.handIns);
                QCOMPARE(x.correct, y.correct);
                QCOMPARE(x.letters, y.letters);
                QCOMPARE(x.firstDate, y.firstDate);
                QCOMPARE(x.lastDate, y.lastDate);
                // Both sides have to agree on when there is too little to correlate; only then are
                // the values compared.
                QCOMPARE(x.discrimination.has_value(), y.discrimination.has_value());
                if (x.discrimination)
                    QVERIFY2(std::abs(*x.discrimination - *y.discrimination) < 1e-9,
                             qPrintable(u"%1: %2 and %3"_s.arg(x.nom).arg(*x.discrimination).arg(*y.discrimination)));
                QCOMPARE(x.warnings, y.warnings);
            }
            QCOMPARE(a.handIns.size(), b.handIns.size());
            for (qsizetype i = 0; i < a.handIns.size(); ++i) {
                QCOMPARE(a.handIns[i].id, b.handIns[i].id);
                QCOMPARE(a.handIns[i].correct, b.handIns[i].correct);
                // The report also carries hand-ins outside the filter, marked as such, since a
                // student's history needs them.
                QCOMPARE(a.handIns[i].inFilter, b.handIns[i].inFilter);
            }
        };
        // No limits; both dates with a name prefix that fits "Ученик 1" and "Ученик 10" to "Ученик
        // 16"; an open end; an open start with an untidy prefix; and a name that nobody bears
        // until the renaming below.
        const QList<Filter> filters{Filter{},
                                    Filter{QDate(2024, 1, 10), QDate(2024, 1, 30), u"ученик 1"_s},
                                    Filter{QDate(2024, 1, 20), {}, {}},
                                    Filter{{}, QDate(2024, 1, 5), u" УЧЕНИК  "_s},
                                    Filter{QDate(2024, 2, 1), {}, u"ученица"_s}};
        for (const Filter &f : filters) {
            agree(f);
            if (QTest::currentTestFailed())
                return;
        }
        // A position taken out of a test, answers of one question gone
        // everywhere, results deleted with everything kept with them, dates
        // and names corrected in the register.
        for (TestDatabase *db : both) {
            // Results whose id is a multiple of five keep 19 answers with a gap at position 4, so
            // nothing may count on unbroken numbering. No summary is asked for after these
            // changes, so the server's figures have to follow them unprompted.
            db->exec(u"DELETE FROM ResultAnswer WHERE pos = 4 AND result_id % 5 = 0"_s);
            db->exec(u"DELETE FROM ResultAnswer WHERE nom = 7 AND result_id < 100"_s);
            db->exec(u"DELETE FROM Result WHERE id % 11 = 0"_s);
            // Moves results across the filters' limits. Result 13 was handed in on 14 January and
            // leaves the second filter's range, but enters the third's.
            db->exec(u"UPDATE Result SET data = '2024-02-20' WHERE id % 13 = 0"_s);
            // Gives the last filter its first matches: result 31, dated 1 February, is one of
            // them.
            db->exec(u"UPDATE Result SET fio = 'Ученица' WHERE id % 7 = 3"_s);
        }
        // The same filters and the same open connections as before, so totals remembered from the
        // first round would show up as a difference.
        for (const Filter &f : filters) {
            agree(f);
            if (QTest::currentTestFailed())
                return;
        }
    }
};

int main(int argc, char **argv)
{
    // Created before the test object and so destroyed after it; the databases and connections the
    // test holds need the application object to be there.
    QCoreApplication app(argc, argv);
    TestQuestionStats test;
    return runOnBothEngines(&test, argc, argv);
}
#include "tst_questionstats.moc"
