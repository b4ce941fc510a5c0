// The teacher's "Тесты": the question bank editor, driven by clicks and
// typed keys on a small bank of its own.
#include "admin_tab.h"
#include "testing_tab.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/controls/radiogroup.h"
#include "ui/controls/topictree.h"

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace AdminTab;

namespace {

// Stands for SQL NULL in the rows stored() returns, so that a NULL column and an empty string
// compare as different values.
const QString Null = QStringLiteral("<null>");

TopicTree *numbers()
{
    return named<TopicTree>("TreeView7");
}

// Memo1 holds the question and Memo2 to Memo6 hold answers 1 to 5, so answer n sits in memo(n +
// 1): answer 3, the column ot3, is memo(4).
QPlainTextEdit *memo(int i)
{
    return ProgramFixture::find<QPlainTextEdit>(QStringLiteral("Memo%1").arg(i));
}

// The order is that of texts() and fiveTexts(), question first, so the lists compare directly.
// Index 0 is memo(1).
QStringList boxes()
{
    QStringList out;
    for (int i = 1; i <= 6; ++i)
        out << memo(i)->toPlainText();
    return out;
}

RadioGroup *letters()
{
    return named<RadioGroup>("RadioGroup2");
}

QString label()
{
    return named<QLabel>("Label5")->text();
}

// k is the number as the list shows it, counted from 1, while clickNode() counts nodes from 0. It
// is a place in the list, not the stored nom: in a bank numbered 1, 2, 5, show(3) clicks the third
// node and not question 5.
void show(int k)
{
    clickNode(numbers(), k - 1);
}

void chooseLetter(int item)
{
    // A radio button reacts to clicks over its indicator and caption, not over its whole
    // rectangle. The click therefore goes 8 pixels from the left edge at half height; the centre
    // of a wide button with a short caption could miss.
    QRadioButton *b = letters()->button(item);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

// Key by key into a box; "\n" is the Enter key.
void typeInto(QPlainTextEdit *box, const QString &text)
{
    box->setFocus();
    for (QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(box, Qt::Key_Return);
        else
            TestingTab::type(box, QString(c));
    }
}

// Empties the box by keys, as a user would, before typing. The box must be writable by then, so
// callers click "Button11" or "Button10" first; a read-only box would ignore the Delete.
void retype(QPlainTextEdit *box, const QString &text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    typeInto(box, text);
}

// The texts of a question as the bank stores them: question, answers 1 ... 5.
QStringList texts(int k)
{
    QStringList out{QStringLiteral("Сұрақ %1").arg(k)};
    for (int i = 1; i <= 5; ++i)
        out << QStringLiteral("Жауап %1.%2").arg(k).arg(i);
    return out;
}

// Every question as stored, in row order: nom, vop, ot1 ... ot5, ot.
QList<QStringList> stored(TestDatabase &db)
{
    QSqlQuery q(db.db());
    // Ordering by id and not by nom keeps a row in its place when a test changes its number: in
    // the gap-numbered bank the question with nom 5 is still rows[2].
    if (!q.exec(QStringLiteral("SELECT nom, vop, ot1, ot2, ot3, ot4, ot5, ot FROM Test ORDER BY id")))
        return {{QStringLiteral("<failed>")}};
    QList<QStringList> rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < 8; ++i)
            row << (q.value(i).isNull() ? Null : q.value(i).toString());
        rows << row;
    }
    return rows;
}

// The same eight cells as a row of stored(): index 0 is nom, 1 is vop, 2 to 6 are ot1 to ot5 and 7
// is ot. Tests change single cells by these indexes.
QStringList storedQuestion(int k, const QString &letter)
{
    return QStringList{QString::number(k)} + texts(k) + QStringList{letter};
}

// Question k is stored with letter "ABCDE"[k % 5].
QString letterOf(int k)
{
    // Question 1 gets "B", 4 gets "E" and 5 wraps round to "A". Neighbours differ, so a letter
    // left over from the question shown before is noticed.
    return QStringLiteral("ABCDE").mid(k % 5, 1);
}

// Six texts in spite of the name: the question and its five answers. The wording differs from that
// of texts(), so a typed question cannot be taken for one the bank began with.
QStringList fiveTexts(const QString &tag)
{
    QStringList out{QStringLiteral("Вопрос %1").arg(tag)};
    for (int i = 1; i <= 5; ++i)
        out << QStringLiteral("Ответ %1.%2").arg(tag).arg(i);
    return out;
}

// Needs six texts and boxes that are writable and empty, as after "Button10": typeInto() adds to
// what a box holds and clears nothing.
void typeQuestion(const QStringList &t)
{
    for (int i = 0; i < 6; ++i)
        typeInto(memo(i + 1), t[i]);
}

} // namespace

// Each test calls open() first, which builds a program with a bank of known size, then works
// through the widgets and compares both what they show and what stored() reads back by its own
// query. db() and messages() reach into m_admin, so they may be used just between open() and
// cleanup().
class TestAdminQuestions : public QObject
{
    Q_OBJECT

    // The teacher on "Тесты" over a bank of `count` questions.
    void open(int count, const QStringList &sql = {})
    {
        m_admin = std::make_unique<Admin>();
        // The order of the statements matters: the fixture's own questions go first, then the
        // numbered ones come in, and the test's sql is last so that it can update the new rows by
        // nom. All are queued before start().
        m_admin->extraSql << QStringLiteral("DELETE FROM Test");
        for (int k = 1; k <= count; ++k) {
            const QStringList t = texts(k);
            // k fills %1, then the seven strings fill %2 to %8 in one pass. They are put between
            // quotes as they are, which works because texts() produces no apostrophes.
            m_admin->extraSql << QStringLiteral("INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) "
                                                "VALUES (%1, '%2', '%3', '%4', '%5', '%6', '%7', '%8')")
                                     .arg(k)
                                     .arg(t[0], t[1], t[2], t[3], t[4], t[5], letterOf(k));
        }
        m_admin->extraSql << sql;
        QVERIFY(m_admin->start());
        m_admin->logIn();
        clickTab("PageControl2", 3);
    }

    TestDatabase &db() { return m_admin->program.database; }
    MessageRecorder &messages() { return m_admin->program.messages; }

    std::unique_ptr<Admin> m_admin;

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one, so
    // the next open() never meets a program left from before.
    void cleanup() { m_admin.reset(); }

    void emptyBankGetsQuestionOne()
    {
        open(0);
        QCOMPARE(numbers()->nodeCount(), 0);
        click("Button10");
        QCOMPARE(label(), QStringLiteral("Вопрос №1"));
        typeQuestion(fiveTexts(QStringLiteral("1")));
        // Items count from 0, so item 1 is stored as "B".
        chooseLetter(1);
        click("Button12");
        QCOMPARE(stored(db()), QList<QStringList>{QStringList{QStringLiteral("1")} + fiveTexts(QStringLiteral("1"))
                                                   + QStringList{QStringLiteral("B")}});
        QCOMPARE(numbers()->nodeTexts(), QStringList{QStringLiteral("1")});
        QCOMPARE(messages().shown.size(), 0);
    }

    // A second click on "Button10" must not begin another row or use up a number: two questions
    // and two clicks still give number 3 and three rows, not four.
    void addingTwiceStoresOneQuestion()
    {
        open(2);
        click("Button10");
        click("Button10");
        QCOMPARE(label(), QStringLiteral("Вопрос №3"));
        typeQuestion(fiveTexts(QStringLiteral("3")));
        click("Button12");
        const QList<QStringList> rows = stored(db());
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[2].mid(0, 2), (QStringList{QStringLiteral("3"), QStringLiteral("Вопрос 3")}));
        QCOMPARE(numbers()->nodeTexts(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    }

    void showingAQuestion()
    {
        open(5);
        show(4);
        QCOMPARE(label(), QStringLiteral("Вопрос №4"));
        QCOMPARE(boxes(), texts(4));
        // letterOf(4) is "ABCDE"[4], the last item.
        QCOMPARE(letters()->itemIndex(), 4); // "E"
        // Showing a question is not editing it: the boxes stay locked until "Button11" is clicked.
        for (int i = 1; i <= 6; ++i)
            QVERIFY2(memo(i)->isReadOnly(), qPrintable(memo(i)->objectName()));
        QVERIFY(enabled("Button11"));
    }

    void editKeepsTheQuestionsNumber()
    {
        open(5);
        show(3);
        click("Button11");
        QVERIFY(!enabled("Button10"));
        QVERIFY(enabled("Button12"));
        retype(memo(1), QStringLiteral("Жаңа сұрақ"));
        chooseLetter(0);
        click("Button12");

        // The expected bank is the untouched one with two cells replaced, so the comparison also
        // proves that the other rows, the other answers and the nom of question 3 stayed as they
        // were.
        QList<QStringList> expected;
        for (int k = 1; k <= 5; ++k)
            expected << storedQuestion(k, letterOf(k));
        // expected[2] is question 3. Its vop changes, and its letter goes from letterOf(3), "D",
        // to "A".
        expected[2][1] = QStringLiteral("Жаңа сұрақ");
        expected[2][7] = QStringLiteral("A");
        QCOMPARE(stored(db()), expected);
        QCOMPARE(numbers()->nodeTexts(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                      QStringLiteral("4"), QStringLiteral("5")}));
    }

    // A bank numbered 1, 2, 5 lists 1, 2, 3: "3" shows no question, so none
    // can be edited; an edit of one shown keeps that row's own number.
    void gapNumberedBank_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<bool>("edits");
        QTest::newRow("a number no question has") << 3 << false;
        QTest::newRow("a question before the gap") << 2 << true;
    }

    void gapNumberedBank()
    {
        QFETCH(int, node);
        QFETCH(bool, edits);
        open(3, {QStringLiteral("UPDATE Test SET nom = 5 WHERE nom = 3")});
        QCOMPARE(numbers()->nodeTexts(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        show(node);
        QCOMPARE(enabled("Button11"), edits);
        if (!edits) {
            QVERIFY(memo(1)->toPlainText().isEmpty());
            // The button is forced on to reach the click handler itself: even then no edit may
            // begin, which "Button12" staying disabled shows.
            named<QPushButton>("Button11")->setEnabled(true);
            click("Button11");
            QVERIFY(!enabled("Button12"));
        } else {
            QCOMPARE(boxes(), texts(node));
            click("Button11");
            retype(memo(1), QStringLiteral("Жаңа сұрақ"));
            click("Button12");
        }
        QList<QStringList> expected;
        for (int k = 1; k <= 3; ++k)
            expected << storedQuestion(k, letterOf(k));
        // The third row keeps the texts and the letter of question 3; its number alone was changed
        // by the UPDATE given to open().
        expected[2][0] = QStringLiteral("5");
        if (edits)
            expected[node - 1][1] = QStringLiteral("Жаңа сұрақ");
        QCOMPARE(stored(db()), expected);
    }

    // The keys move the shown question with the highlight.
    void keysShowTheQuestion()
    {
        open(3);
        show(1);
        numbers()->setFocus();
        QTest::keyClick(numbers(), Qt::Key_Down);
        QCOMPARE(label(), QStringLiteral("Вопрос №2"));
        QCOMPARE(boxes(), texts(2));
    }

    // The save leaves the bank on its first row; editing again still edits
    // the question the boxes show.
    void editingAgainAfterASave()
    {
        open(3);
        show(2);
        click("Button11");
        retype(memo(2), QStringLiteral("бірінші түзету"));
        click("Button12");
        QVERIFY(enabled("Button11"));
        // No number is chosen between the two edits. A second edit that went by the bank's current
        // row would write into question 1, which the check of rows[0] would catch.
        click("Button11");
        retype(memo(3), QStringLiteral("екінші түзету"));
        click("Button12");

        const QList<QStringList> rows = stored(db());
        QCOMPARE(rows[0], storedQuestion(1, letterOf(1)));
        // The first four cells are nom, vop, ot1 and ot2. memo(2) went to ot1 in the first save
        // and memo(3) to ot2 in the second, so the second save must not undo the first.
        QCOMPARE(rows[1].mid(0, 4), (QStringList{QStringLiteral("2"), texts(2)[0], QStringLiteral("бірінші түзету"),
                                                 QStringLiteral("екінші түзету")}));
    }

    void afterASave()
    {
        open(2);
        click("Button10");
        const QStringList typed = fiveTexts(QStringLiteral("3"));
        typeQuestion(typed);
        chooseLetter(2);
        click("Button12");
        QCOMPARE(boxes(), typed);
        for (int i = 1; i <= 6; ++i)
            QVERIFY2(memo(i)->isReadOnly(), qPrintable(memo(i)->objectName()));
        QCOMPARE(label(), QStringLiteral("Вопрос №3"));
        QCOMPARE(letters()->itemIndex(), 2);
        // The list is refilled by the save and selects nothing, though the label and the boxes
        // still show question 3.
        QVERIFY(!numbers()->selectedText());
        QVERIFY(!enabled("Button12"));
        QVERIFY(enabled("Button10"));
        // After an addition the saved question cannot be edited until its number is chosen. After
        // an edit the button stays enabled, as editingAgainAfterASave() requires.
        QVERIFY(!enabled("Button11"));
        // Record numbers count from 0, so this is the first row and not the one just added.
        QCOMPARE(DataModule2->tblTest->recordNo(), 0);
    }

    // The letters are SQL literals with their quotes, so that the last row can pass a bare NULL.
    // Just an exact capital letter chooses an item; nothing is trimmed or folded to upper case.
    void storedLetterChoosesAnItem_data()
    {
        QTest::addColumn<QString>("letter"); // as SQL
        QTest::addColumn<int>("item");
        QTest::newRow("A") << QStringLiteral("'A'") << 0;
        QTest::newRow("E") << QStringLiteral("'E'") << 4;
        QTest::newRow("lower case") << QStringLiteral("'c'") << -1;
        QTest::newRow("space before") << QStringLiteral("' C'") << -1;
        QTest::newRow("space after") << QStringLiteral("'C '") << -1;
        // This letter is U+0421, which looks like the Latin C but is another character, so it
        // matches no item.
        QTest::newRow("Cyrillic С") << QStringLiteral("'С'") << -1;
        QTest::newRow("two letters") << QStringLiteral("'AB'") << -1;
        QTest::newRow("empty") << QStringLiteral("''") << -1;
        QTest::newRow("null") << QStringLiteral("NULL") << -1;
    }

    void storedLetterChoosesAnItem()
    {
        QFETCH(QString, letter);
        QFETCH(int, item);
        open(2, {QStringLiteral("UPDATE Test SET ot = %1 WHERE nom = 2").arg(letter)});
        // Question 1 has "B" and sets item 1. Without this step an index of -1 could merely mean
        // that nothing had been chosen yet, not that the old choice was cleared.
        show(1); // a letter is chosen before
        show(2);
        QCOMPARE(letters()->itemIndex(), item);
    }

    void newQuestionWithoutALetter()
    {
        open(1);
        click("Button10");
        typeQuestion(fiveTexts(QStringLiteral("2")));
        click("Button12");
        const QString ot = stored(db()).value(1).value(7);
        // Either way of storing a missing letter is accepted here; what counts is that showing the
        // question then chooses nothing.
        QVERIFY2(ot == Null || ot.isEmpty(), qPrintable(ot));
        show(1);
        QCOMPARE(letters()->itemIndex(), 1);
        show(2);
        QCOMPARE(letters()->itemIndex(), -1);
    }

    void editWithoutTouchingTheLetterKeepsIt()
    {
        open(3);
        show(2);
        click("Button11");
        retype(memo(1), QStringLiteral("Басқа сұрақ"));
        // Set in code because a click cannot unselect a radio button. The save must then leave the
        // stored letter, "C" for question 2, in place.
        letters()->setItemIndex(-1); // nothing chosen when saving
        click("Button12");
        QCOMPARE(stored(db())[1][7], letterOf(2));
    }

    // box is the index in boxes(), from 0 for the question. The same cell in a row of stored() is
    // 1 + box, since nom comes first: ot3 has box 3 and cell 4.
    void nullTextShowsEmpty_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("box");
        QTest::newRow("question") << QStringLiteral("vop") << 0;
        QTest::newRow("answer 3") << QStringLiteral("ot3") << 3;
        QTest::newRow("answer 5") << QStringLiteral("ot5") << 5;
    }

    void nullTextShowsEmpty()
    {
        QFETCH(QString, column);
        QFETCH(int, box);
        open(2, {QStringLiteral("UPDATE Test SET %1 = NULL WHERE nom = 2").arg(column)});
        show(2);
        QStringList expected = texts(2);
        expected[box] = QString();
        QCOMPARE(boxes(), expected);
        QCOMPARE(messages().shown.size(), 0);
        QVERIFY(enabled("Button11"));
        // Moving to another question must not write the empty box back: the column is still NULL
        // here and becomes an empty string after a real save below.
        show(1);
        QCOMPARE(stored(db())[1][1 + box], Null);

        // Saved, it holds what the box held.
        show(2);
        click("Button11");
        click("Button12");
        QCOMPARE(stored(db())[1][1 + box], QString());
    }

    void droppedAdditionOrEdit_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("byArrival");
        QTest::newRow("addition, a number chosen") << false << false;
        QTest::newRow("edit, a number chosen") << true << false;
        QTest::newRow("addition, the tab entered again") << false << true;
        QTest::newRow("edit, the tab entered again") << true << true;
    }

    void droppedAdditionOrEdit()
    {
        QFETCH(bool, editing);
        QFETCH(bool, byArrival);
        open(3);
        show(2);
        click(editing ? "Button11" : "Button10");
        typeInto(memo(1), QStringLiteral(" өзгерді"));
        if (byArrival) {
            // Leaving for another tab and coming back is the arrival that drops the unfinished
            // work; no save is clicked and no message is expected.
            clickTab("PageControl2", 2);
            clickTab("PageControl2", 3);
        } else {
            show(1);
        }
        QCOMPARE(DataModule2->tblTest->state(), RowSource::State::Browse);
        QVERIFY(!enabled("Button12"));
        QVERIFY(enabled("Button10"));
        // Choosing a number shows question 1, which can be edited. Arriving on the tab shows none,
        // so the button is off.
        QCOMPARE(enabled("Button11"), !byArrival);
        QList<QStringList> unchanged;
        for (int k = 1; k <= 3; ++k)
            unchanged << storedQuestion(k, letterOf(k));
        QCOMPARE(stored(db()), unchanged);
        QCOMPARE(messages().shown.size(), 0);
    }

    // Arrival shows no question, so nothing can be edited until one is chosen.
    void arrivalDisablesEditing()
    {
        open(3);
        show(3);
        clickTab("PageControl2", 4);
        clickTab("PageControl2", 3);
        QVERIFY(!enabled("Button11"));
        QCOMPARE(boxes(), QStringList(6, QString()));
    }

    void clickBesideTheNumbersChangesNothing()
    {
        open(3);
        show(2);
        click("Button11");
        click("Button12"); // the list refilled, nothing selected
        // Record 2 is the third question, while the boxes still show question 2. The two differ on
        // purpose: a click beside the nodes that reloaded anything would change either the record
        // or the boxes.
        DataModule2->tblTest->moveTo(2);
        QVERIFY(!numbers()->selectedText());
        clickBesideNodes(numbers());
        QCOMPARE(DataModule2->tblTest->recordNo(), 2);
        QCOMPARE(boxes(), texts(2));
        QCOMPARE(label(), QStringLiteral("Вопрос №2"));
        QVERIFY(memo(1)->isReadOnly());
    }

    void clickInAnEmptyListChangesNothing()
    {
        open(0);
        clickBesideNodes(numbers());
        QCOMPARE(DataModule2->tblTest->recordCount(), 0);
        QCOMPARE(label(), QStringLiteral("Вопрос №1"));
        QVERIFY(!enabled("Button11"));
        QCOMPARE(messages().shown.size(), 0);
    }

    void textsAreStoredAsTheBoxesHoldThem()
    {
        open(0);
        click("Button10");
        // A line break, a no-break space and a tab must all survive. QPlainTextEdit::toPlainText()
        // turns U+00A0 into an ordinary space, so storing its result as it is would fail the
        // comparison below.
        const QString question = QStringLiteral("Бірінші жол\nекінші\u00a0жол\n\tүшінші");
        typeInto(memo(1), question);
        typeInto(memo(2), QStringLiteral("ә ғ қ ң ө ұ ү һ і"));
        click("Button12");
        const QList<QStringList> rows = stored(db());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][1], question);
        QCOMPARE(rows[0][2], QStringLiteral("ә ғ қ ң ө ұ ү һ і"));
        // A box left empty is stored as an empty string; a NULL would come back as "<null>".
        QCOMPARE(rows[0][3], QString());
    }

    // A refused text stays in the boxes; nothing is stored, and the teacher
    // can put it right or drop the question.
    void refusedTextKeepsWhatWasTyped_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("corrected");
        QTest::newRow("addition, corrected") << false << true;
        QTest::newRow("edit, corrected") << true << true;
        QTest::newRow("addition, a number chosen") << false << false;
        QTest::newRow("edit, a number chosen") << true << false;
    }

    void refusedTextKeepsWhatWasTyped()
    {
        QFETCH(bool, editing);
        QFETCH(bool, corrected);
        open(3);
        show(2);
        click(editing ? "Button11" : "Button10");
        // The database refuses the answer (as a full disk or a rule of its own would).
        for (const char *when : {"INSERT", "UPDATE"})
            db().refuseWrites(QStringLiteral("refuse_%1").arg(QString::fromLatin1(when)), QString::fromLatin1(when),
                              QStringLiteral("Test"), QStringLiteral("ot3 refused"),
                              QStringLiteral("NEW.ot3 LIKE '%!%'"));
        // A pasted control character is dropped, the rest of the paste kept.
        QApplication::clipboard()->setText(QStringLiteral("қоңырау!\u0007"));
        memo(4)->setFocus();
        memo(4)->selectAll();
        memo(4)->paste();
        // Taken after the paste and before the save, so it is the state the refused save must
        // leave in the boxes.
        const QStringList typed = boxes();
        QCOMPARE(typed[3], QStringLiteral("қоңырау!"));
        click("Button12");

        // One error, and its text comes from the database's refusal, which names ot3. memo(4) is
        // the box for ot3, and the "!" in it is what the rule objects to.
        QCOMPARE(messages().errors(), 1);
        QVERIFY2(messages().texts().value(0).contains(QStringLiteral("ot3")), qPrintable(messages().texts().value(0)));
        QCOMPARE(boxes(), typed);
        QVERIFY(!memo(4)->isReadOnly());
        QVERIFY(enabled("Button12"));
        QList<QStringList> unchanged;
        for (int k = 1; k <= 3; ++k)
            unchanged << storedQuestion(k, letterOf(k));
        QCOMPARE(stored(db()), unchanged);

        if (corrected) {
            // Without the "!" the rule no longer matches. The error count staying at 1 shows that
            // the second save went through.
            retype(memo(4), QStringLiteral("қоңырау"));
            click("Button12");
            QCOMPARE(messages().errors(), 1);
            const QList<QStringList> rows = stored(db());
            QCOMPARE(rows.size(), editing ? 3 : 4);
            // An edit changes question 2 in place, rows[1] of three; an addition is appended as
            // number 4, rows[3] of four. Cell 4 is ot3.
            const QStringList &saved = rows[editing ? 1 : 3];
            QCOMPARE(saved[0], editing ? QStringLiteral("2") : QStringLiteral("4"));
            QCOMPARE(saved[4], QStringLiteral("қоңырау"));
        } else {
            // Choosing another number drops the refused question without a second attempt to save
            // it, so no new error appears.
            show(1);
            QCOMPARE(messages().errors(), 1);
            QCOMPARE(stored(db()), unchanged);
            QVERIFY(!enabled("Button12"));
            QVERIFY(enabled("Button10"));
        }
    }

    void addedQuestionIsDrawnByTheStudentsTest()
    {
        open(0);
        click("Button10");
        const QStringList typed = fiveTexts(QStringLiteral("жаңа"));
        typeQuestion(typed);
        chooseLetter(3);
        click("Button12");

        clickTab("PageControl1", 3);
        // The bank holds one question and the test has 20 positions, so the same question has to
        // fill them all.
        QCOMPARE(TestingTab::list()->nodeCount(), 20);
        for (int position = 1; position <= 20; ++position) {
            TestingTab::show(position);
            QCOMPARE(TestingTab::memoTexts(), typed);
        }
        QCOMPARE(messages().shown.size(), 0);
    }
};

// The test object goes through runOnBothEngines() instead of QTEST_MAIN. The QApplication must
// exist before any widget is made.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestAdminQuestions test;
    return runOnBothEngines(&test, argc, argv);
}
#include "tst_admin_questions.moc"
