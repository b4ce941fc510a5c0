// The tab "Тестирование": its layout, drawing a test and answering it.
#include "app/startup.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "support/guitest.h"
#include "testing_tab.h"
#include "testing_tables.h"
#include "ui/controls/textrules.h"
#include "ui/main/unit1.h"

#include <QApplication>
#include <QFontInfo>
#include <QFrame>

using namespace TestingTab;

// Drives the testing tab through its controls and compares what it shows with the rows in the
// database. A test builds a ProgramFixture, fills the question bank where it needs one, starts the
// program and calls enter(), which has 20 positions drawn. show(k) then opens position k and
// choose(i) picks a letter, counted from 0. A chosen letter waits in tblTesting until the next
// move writes it, so tests move on before they read a stored answer. Expected draws come from
// TestingTables and depend on how many entries came before them since the start.
class TestTestingTab : public QObject
{
    Q_OBJECT

private slots:
    // Runs on an empty question bank: the 20 positions are listed and the controls are laid out
    // without a single question, so the label and memos can be checked in their blank state.
    void layout()
    {
        ProgramFixture program;
        QVERIFY(program.start());
        enter();
        // Waits for the group to become visible before anything is measured, since Qt settles the
        // geometry of a page's widgets only when the page is shown.
        QTRY_VERIFY(answers()->isVisible());

        auto *panel = control<QFrame>("Panel20");
        QCOMPARE(panel->width(), 81);
        QCOMPARE(panel->x(), 0);
        QCOMPARE(panel->height(), panel->parentWidget()->height());
        QCOMPARE(list()->parentWidget(), panel);
        // The list fills the panel inside its frame, so it is compared with contentsRect() and not
        // with the panel's whole rectangle.
        QCOMPARE(list()->geometry(), panel->contentsRect());
        QVERIFY(list()->nodeCount() == 20 && list()->indentation() == 19);
        QVERIFY(!list()->nodeIcon(0).isNull());

        QCOMPARE(questionLabel()->size(), QSize(265, 20));
        QCOMPARE(questionLabel()->text(), QString());
        const QList<QPlainTextEdit *> m = memos();
        QCOMPARE(m[0]->size(), QSize(720, 57));
        // bottom() is y + height - 1, the last row of pixels inside the widget, so "greater than"
        // lets the memo start directly under the label but not overlap it.
        QVERIFY(m[0]->y() > questionLabel()->geometry().bottom());
        RadioGroup *group = answers();
        QCOMPARE(group->size(), QSize(720, 425));
        QCOMPARE(group->title(), QStringLiteral("Варианты ответов:"));
        QCOMPARE(group->items(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                              QStringLiteral("D"), QStringLiteral("E")}));
        QCOMPARE(group->columns(), 1);
        QCOMPARE(group->itemIndex(), -1);
        QCOMPARE(group->font().pixelSize(), 13);
        QVERIFY(group->font().bold());
        QVERIFY(group->y() > m[0]->geometry().bottom());
        for (QPlainTextEdit *memo : m)
            QVERIFY2(memo->isReadOnly() && memo->toPlainText().isEmpty(), qPrintable(memo->objectName()));

        // Each answer's memo lies over the group beside its letter, level with it.
        for (int i = 0; i < 5; ++i) {
            QPlainTextEdit *memo = m[i + 1];
            QCOMPARE(memo->parentWidget(), group->parentWidget()); // the tab's, not the group's
            QCOMPARE(memo->size(), QSize(665, 60));
            // The memos start 25, 105, 185, 265 and 345 pixels below the group's top. At 60 pixels
            // high they leave gaps of 20, and the last ends at 405 of the group's 425.
            QCOMPARE(memo->y() - group->y(), 25 + 80 * i);
            QVERIFY(memo->geometry().right() <= group->geometry().right());
            QRadioButton *item = group->button(i);
            // The radio button is a child of the group while the memo is a sibling of the group.
            // The button's corner is mapped to their common parent, or the two rectangles could
            // not be compared.
            const QRect itemRect(item->mapTo(group->parentWidget(), QPoint(0, 0)), item->size());
            QVERIFY2(itemRect.right() < memo->x(), qPrintable(memo->objectName()));
            // Compares the centres, as button and memo differ in height, and allows two pixels for
            // rounding and for the style's own button height.
            QVERIFY2(qAbs(itemRect.center().y() - memo->geometry().center().y()) <= 2, qPrintable(memo->objectName()));
            // On top of the group, so its text is seen.
            QVERIFY(memo->isAncestorOf(memo->parentWidget()->childAt(memo->geometry().center())));
        }

        auto *nameLabel = control<QLabel>("Label4");
        QCOMPARE(nameLabel->text(), QStringLiteral("Введите ФИО:"));
        QVERIFY(nameLabel->font().bold());
        QCOMPARE(nameLabel->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(nameBox()->width(), 473);
        QVERIFY(qobject_cast<const TextRules *>(nameBox()->validator())); // 50 characters, never a split one
        QVERIFY(!nameBox()->isReadOnly() && nameBox()->text().isEmpty());
        QCOMPARE(handInButton()->text(), QStringLiteral("Сдать тест"));
        QCOMPARE(handInButton()->size(), QSize(111, 25));
        QVERIFY(handInButton()->isEnabled());
        // The bottom line, under the group: label, name, then the button at the right end.
        for (QWidget *w : {static_cast<QWidget *>(nameLabel), static_cast<QWidget *>(nameBox()),
                           static_cast<QWidget *>(handInButton())})
            QVERIFY2(w->y() > group->geometry().bottom(), qPrintable(w->objectName()));
        QCOMPARE(nameLabel->x(), group->x());
        // Measures the text's natural width from sizeHint() and not the label's actual width, so
        // the box may not start over the caption even if the label were squeezed.
        QVERIFY(nameBox()->x() > nameLabel->x() + nameLabel->sizeHint().width() - 1);
        QVERIFY(handInButton()->x() > nameBox()->geometry().right());
        QCOMPARE(handInButton()->geometry().right(), group->geometry().right());

        // The answer group and the name label are left out: the group was checked above with its
        // own bold font of 13 pixels, the label for its bold type and colour.
        for (QWidget *w : {static_cast<QWidget *>(questionLabel()), static_cast<QWidget *>(m[0]),
                           static_cast<QWidget *>(nameBox()), static_cast<QWidget *>(handInButton()),
                           static_cast<QWidget *>(list())}) {
            QCOMPARE(w->font().pixelSize(), 16);
            // The window definitions' "MS Sans Serif", as the font of nearest metrics installed.
            QCOMPARE(QFontInfo(w->font()).family(), QStringLiteral("Liberation Sans"));
        }
        QCOMPARE(nameBox()->palette().color(QPalette::Text), QColor(Qt::black));

        // Tab order: Memo7, the answers, Memo8 ... Memo12, the list, the button, the name.
        QStringList chain;
        QWidget *w = m[0];
        // Sixteen stops are enough: Memo7, five radio buttons, five answer memos, the list, the
        // button and the name box make 14. What follows them in the chain is cut off below.
        for (int i = 0; i < 16; ++i, w = w->nextInFocusChain()) {
            // Qt's focus chain links the widgets of the whole window, those on other pages
            // included. Widgets that take no focus or would not be visible in Form1 are passed
            // over, as the Tab key does.
            while (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(Form1))
                w = w->nextInFocusChain();
            QString name = w->objectName();
            // The radio buttons are separate links in the chain. They get the group's name here,
            // and the next check folds the run of five into one entry.
            if (qobject_cast<QRadioButton *>(w))
                name = QStringLiteral("RadioGroup3");
            if (chain.isEmpty() || chain.last() != name)
                chain << name;
        }
        chain = chain.mid(0, 10);
        QCOMPARE(chain, (QStringList{QStringLiteral("Memo7"), QStringLiteral("RadioGroup3"), QStringLiteral("Memo8"),
                                     QStringLiteral("Memo9"), QStringLiteral("Memo10"), QStringLiteral("Memo11"),
                                     QStringLiteral("Memo12"), QStringLiteral("TreeView8"), QStringLiteral("Button9"),
                                     QStringLiteral("Edit3")}));
    }

    // lastTest is the test expected after the last of the entries, so the row with two entries
    // says nothing about the first draw, only that the second replaced it.
    void drawnTests_data()
    {
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QList<int>>("lastTest");
        QTest::newRow("100 questions, first entry") << 100 << 1 << TestingTables::first100;
        QTest::newRow("100 questions, second entry") << 100 << 2 << TestingTables::second100;
        QTest::newRow("10 questions") << 10 << 1 << TestingTables::first10;
        QTest::newRow("one question") << 1 << 1 << TestingTables::allOnes;
        // An empty bank is still drawn from and gives the same list as a bank of one question.
        // Showing such a position is tested in numberNoQuestionCarries.
        QTest::newRow("no question") << 0 << 1 << TestingTables::allOnes;
    }

    void drawnTests()
    {
        QFETCH(int, questions);
        QFETCH(int, entries);
        QFETCH(QList<int>, lastTest);
        ProgramFixture program;
        addQuestions(program.database, questions);
        QVERIFY(program.start());
        // Each call counts as a new entry and draws again. Only the test of the last one may be
        // left in the table.
        for (int i = 0; i < entries; ++i)
            enter();
        QCOMPARE(drawnNumbers(program.database), lastTest);
        const QList<QVariantList> rows = storedTest(program.database);
        for (int k = 1; k <= 20; ++k) {
            // Column 0 holds the position as text and column 2 the answer. Rows count from 0 and
            // positions from 1, so rows[0] must carry "1". The answer must be NULL, not an empty
            // string.
            QCOMPARE(rows[k - 1][0].toString(), QString::number(k));
            QVERIFY(rows[k - 1][2].isNull());
        }
        // The row source sees the same, standing on position 20.
        RowSource *testing = DataModule2->tblTesting;
        // recordNo() counts from 0, so 19 is the row whose nom is 20.
        // answerBeforeAnyQuestionGoesToPosition20 depends on this resting place.
        QCOMPARE(testing->recordCount(), 20);
        QCOMPARE(testing->recordNo(), 19);
        QCOMPARE(testing->text(QStringLiteral("nom")), QStringLiteral("20"));
        QVERIFY(program.messages.shown.isEmpty());
    }

    // The sequence of draws begins anew with every program start: two entries reach second100, and
    // after a restart on the same database the first entry gives first100 again, not a third test.
    void sameFirstTestAfterRestart()
    {
        ProgramFixture program;
        addQuestions(program.database, 100);
        QVERIFY(program.start());
        // The program opens on the first page, so the empty table checked next shows that drawing
        // belongs to entering the tab, not to the start.
        QCOMPARE(ProgramFixture::find<QTabWidget>(QStringLiteral("PageControl1"))->currentIndex(), 0);
        QVERIFY(drawnNumbers(program.database).isEmpty()); // start-up draws nothing
        enter();
        enter();
        QCOMPARE(drawnNumbers(program.database), TestingTables::second100);

        QVERIFY(program.start()); // the program ended and started again
        enter();
        QCOMPARE(drawnNumbers(program.database), TestingTables::first100);
    }

    // A draw replaces the whole test or nothing. When one insert fails, the old rows, the answer
    // pending on them and the list of positions must all still be there and usable.
    void failedDrawKeepsThePreviousTest()
    {
        ProgramFixture program;
        addQuestions(program.database, 100);
        QVERIFY(program.start());
        enter();
        show(3);
        choose(2); // pending when the next draw begins
        // Only the row for position 10 is refused, so the draw can break off with other rows
        // already replaced. If these were not taken back, the comparison with first100 below would
        // fail.
        program.database.refuseWrites(QStringLiteral("full"), QStringLiteral("INSERT"), QStringLiteral("Testing"),
                                      QStringLiteral("disk full"), QStringLiteral("NEW.nom = '10'"));
        enter();
        QCOMPARE(program.messages.errors(), 1);
        QCOMPARE(drawnNumbers(program.database), TestingTables::first100);
        // Index 2 is the letter C. The pending choice was written although the draw that followed
        // it failed, so undoing the draw must not undo the answer.
        QCOMPARE(storedAnswer(program.database, 3).toString(), QStringLiteral("C"));
        QCOMPARE(DataModule2->tblTesting->recordCount(), 20);
        // The kept test is listed again and can be used: shown, and answered.
        QStringList positions;
        for (int k = 1; k <= 20; ++k)
            positions << QString::number(k);
        // The list is complete again but has no selection, just as after a successful draw, so the
        // user must click a position before a question appears.
        QCOMPARE(list()->nodeTexts(), positions);
        QVERIFY(!list()->selectedText());
        show(3);
        // Position 3 is element 2 of the zero-based table. In the same way position 20 is element
        // 19 below.
        QCOMPARE(memoTexts(), questionTexts(TestingTables::first100[2]));
        QCOMPARE(answers()->itemIndex(), 2);
        show(20);
        QCOMPARE(memoTexts(), questionTexts(TestingTables::first100[19]));
        choose(4);
        // Moving away from position 20 writes the letter chosen there. Without this step the
        // stored value would still be NULL when it is read.
        show(3);
        QCOMPARE(storedAnswer(program.database, 20).toString(), QStringLiteral("E"));
        // Still the one error of the failed draw: showing and answering the kept test added none.
        QCOMPARE(program.messages.errors(), 1);

        program.database.allowWrites(QStringLiteral("full"), QStringLiteral("Testing"));
        enter(); // the generator goes on where the failed draw began
        QCOMPARE(drawnNumbers(program.database), TestingTables::second100);
        QCOMPARE(list()->nodeCount(), 20);
        QCOMPARE(program.messages.errors(), 1);
    }

    // Entries must replace rows and list nodes, not add to them. Four entries that added up would
    // leave 80 of each.
    void everyEntryLeavesExactlyOneTest()
    {
        ProgramFixture program;
        addQuestions(program.database, 5);
        QVERIFY(program.start());
        QStringList positions;
        for (int k = 1; k <= 20; ++k)
            positions << QString::number(k);
        for (int entry = 0; entry < 4; ++entry) {
            enter();
            QCOMPARE(list()->nodeTexts(), positions);
            QVERIFY(!list()->selectedText());
            QCOMPARE(DataModule2->tblTesting->recordCount(), 20);
            QCOMPARE(program.database.scalar(QStringLiteral("SELECT count(*) FROM Testing")).toInt(), 20);
            // On the second entry a choice is left pending, so the third draw starts while
            // tblTesting is being edited. It must end with the same 20 rows as the others.
            if (entry == 1) {
                show(5);
                choose(0);
            }
        }
        QVERIFY(program.messages.shown.isEmpty());
    }

    // A new entry starts the tab over: the name, the question texts, the chosen letter and the
    // stored answers go. One answer is already written and one still pending, to cover both cases.
    void returnDiscardsNameAndAnswers()
    {
        ProgramFixture program;
        addQuestions(program.database, 10);
        QVERIFY(program.start());
        enter();
        type(nameBox(), QStringLiteral("Иванова Айгерим"));
        show(1);
        choose(1);
        show(3);
        choose(2); // still pending when the tab is left
        leave();
        enter();

        QCOMPARE(nameBox()->text(), QString());
        QCOMPARE(memoTexts(), QStringList(6, QString()));
        QCOMPARE(answers()->itemIndex(), -1);
        // The caption is not reset with the memos. It keeps the number last shown until another
        // position is clicked.
        QCOMPARE(questionLabel()->text(), QStringLiteral("Вопрос №3"));
        for (const QVariantList &row : storedTest(program.database))
            QVERIFY(row[2].isNull());
        // Position 1 was answered with B in the discarded test. Opening it in the new test must
        // show no letter, so nothing was carried over by position.
        show(1);
        QCOMPARE(answers()->itemIndex(), -1);
        // Leaving the tab is not a hand-in, so no row may have reached Result.
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt(), 0);
    }

    void showingAQuestion()
    {
        ProgramFixture program;
        addQuestions(program.database, 100);
        QVERIFY(program.start());
        enter();
        show(7);
        QCOMPARE(questionLabel()->text(), QStringLiteral("Вопрос №7"));
        QCOMPARE(memoTexts(), questionTexts(TestingTables::first100[6]));
        QCOMPARE(answers()->itemIndex(), -1); // never answered
        // Showing a question also moves tblTesting to its row. A letter chosen next is put into
        // the current row, so the two must stay in step.
        QCOMPARE(DataModule2->tblTesting->text(QStringLiteral("nom")), QStringLiteral("7"));
        show(12);
        QCOMPARE(questionLabel()->text(), QStringLiteral("Вопрос №12"));
        QCOMPARE(memoTexts(), questionTexts(TestingTables::first100[11]));
        QVERIFY(program.messages.shown.isEmpty());
    }

    // Follows a letter through its whole path: chosen on screen, written by the next move, and
    // read back when the position is shown again.
    void chosenLetterShownAgain()
    {
        ProgramFixture program;
        addQuestions(program.database, 100);
        QVERIFY(program.start());
        enter();
        show(1);
        choose(2);
        QCOMPARE(answers()->itemIndex(), 2);
        QVERIFY(storedAnswer(program.database, 1).isNull()); // written by the next move only
        show(2);
        QCOMPARE(answers()->itemIndex(), -1);
        QCOMPARE(storedAnswer(program.database, 1).toString(), QStringLiteral("C"));
        show(1);
        QCOMPARE(answers()->itemIndex(), 2);
        choose(4); // changed, then shown again by a click on the same item
        // A click on the item already selected is a move too. It first writes the pending E over
        // the stored C and then reads the row back, so the group shows index 4.
        show(1);
        QCOMPARE(answers()->itemIndex(), 4);
        QCOMPARE(memoTexts(), questionTexts(1));
        QCOMPARE(storedAnswer(program.database, 1).toString(), QStringLiteral("E"));
    }

    // Answers belong to positions, not to question numbers. If they were looked up by question,
    // the A given at position 1 would appear at position 2 or be overwritten by its B.
    void sameQuestionTwiceKeepsTwoAnswers()
    {
        ProgramFixture program;
        addQuestions(program.database, 10);
        QVERIFY(program.start());
        enter(); // positions 1 and 2 both drew question 1
        show(1);
        choose(0);
        show(2);
        QCOMPARE(memoTexts(), questionTexts(1));
        QCOMPARE(answers()->itemIndex(), -1);
        choose(1);
        show(1);
        QCOMPARE(memoTexts(), questionTexts(1));
        QCOMPARE(answers()->itemIndex(), 0);
        show(2);
        QCOMPARE(answers()->itemIndex(), 1);
        QCOMPARE(storedAnswer(program.database, 1).toString(), QStringLiteral("A"));
    }

    void answerBeforeAnyQuestionGoesToPosition20_data()
    {
        QTest::addColumn<bool>("afterHandIn");
        QTest::newRow("after a draw") << false;
        QTest::newRow("after a hand-in") << true;
    }

    // A letter chosen before any click in the list goes to the row tblTesting stands on, which is
    // position 20 both after a draw and after a hand-in.
    void answerBeforeAnyQuestionGoesToPosition20()
    {
        QFETCH(bool, afterHandIn);
        ProgramFixture program;
        addQuestions(program.database, 100);
        QVERIFY(program.start());
        enter();
        // In the second case position 3 has the letter D when the test is handed in. The end of
        // the test checks that the late choice on position 20 left it alone.
        if (afterHandIn) {
            show(3);
            choose(3);
            handIn();
        }
        choose(1); // no click in the list since
        show(5);
        QCOMPARE(storedAnswer(program.database, 20).toString(), QStringLiteral("B"));
        show(20);
        QCOMPARE(answers()->itemIndex(), 1);
        if (afterHandIn) {
            show(3);
            QCOMPARE(answers()->itemIndex(), 3);
        }
    }

    void numberNoQuestionCarries_data()
    {
        QTest::addColumn<QList<int>>("numbers"); // of the bank's questions
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("missing");
        // Ten questions but no number 10: position 17 draws it.
        QTest::newRow("a gap in the numbers") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11} << 17 << 10;
        QTest::newRow("empty bank") << QList<int>{} << 1 << 1;
    }

    // A position whose question does not exist is shown with its caption, empty memos and no
    // letter, and without a message. Its answer can still be chosen and is stored.
    void numberNoQuestionCarries()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(int, position);
        QFETCH(int, missing);
        ProgramFixture program;
        for (int n : numbers)
            program.database.exec(QStringLiteral("INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) "
                                                 "VALUES (?, 'Сұрақ', '1', '2', '3', '4', '5', 'A')"),
                                  {n});
        QVERIFY(program.start());
        enter();
        // Makes sure the draw really put the missing number at this position, or the rest would
        // test an ordinary question.
        QCOMPARE(drawnNumbers(program.database)[position - 1], missing);
        // With texts and a letter already on screen, the empty memos below prove that they were
        // cleared and had not just never been filled. An empty bank has nothing to show first.
        if (!numbers.isEmpty()) {
            show(1); // another question on screen, answered
            choose(0);
            QCOMPARE(memoTexts().first(), QStringLiteral("Сұрақ"));
        }
        show(position);
        QCOMPARE(questionLabel()->text(), QStringLiteral("Вопрос №%1").arg(position));
        QCOMPARE(memoTexts(), QStringList(6, QString()));
        QCOMPARE(answers()->itemIndex(), -1);
        QVERIFY(program.messages.shown.isEmpty());
        // Its answer is still its own.
        choose(2);
        show(position);
        // The letter C was written by this click but is not shown again, because no question was
        // found for the position. Screen and table differ here on purpose of the test.
        QCOMPARE(answers()->itemIndex(), -1);
        QCOMPARE(storedAnswer(program.database, position).toString(), QStringLiteral("C"));
    }

    // A click on the list's free area while nothing is selected must not move tblTesting, since a
    // move would write the pending letter.
    void clickWithNoItemSelectedChangesNothing()
    {
        ProgramFixture program;
        addQuestions(program.database, 10);
        QVERIFY(program.start());
        enter();
        show(4);
        enter(); // the list is drawn afresh: nothing selected
        choose(3); // pending on position 20
        clickBesideNodes(list());
        QCOMPARE(questionLabel()->text(), QStringLiteral("Вопрос №4"));
        QCOMPARE(memoTexts(), QStringList(6, QString()));
        QCOMPARE(answers()->itemIndex(), 3);
        RowSource *testing = DataModule2->tblTesting;
        QCOMPARE(testing->recordNo(), 19);
        // The row is still in edit on position 20 and, as the next check shows, the D is not yet
        // in the database.
        QCOMPARE(testing->state(), RowSource::State::Edit);
        QVERIFY(storedAnswer(program.database, 20).isNull());
        QVERIFY(program.messages.shown.isEmpty());
    }

    void questionColumnWithoutValue()
    {
        ProgramFixture program;
        program.database.exec(QStringLiteral("INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) "
                                             "VALUES (1, 'Сұрақ', 'бір', 'екі', NULL, 'төрт', 'бес', 'A')"));
        addQuestions(program.database, 0);
        QVERIFY(program.start());
        enter();
        show(1);
        // The handler stops at the column without a value; what came before is shown.
        QCOMPARE(program.messages.errors(), 1);
        QCOMPARE(questionLabel()->text(), QStringLiteral("Вопрос №1"));
        // The columns are filled in order: question, ot1, ot2, then the stop at the NULL in ot3.
        // The values of ot4 and ot5 exist but are not reached, so three memos stay empty.
        QCOMPARE(memoTexts(), (QStringList{QStringLiteral("Сұрақ"), QStringLiteral("бір"), QStringLiteral("екі"),
                                           QString(), QString(), QString()}));
        choose(0);
        // The stop came after tblTesting had moved to position 1, so the letter A belongs there
        // and is written by this move.
        show(2);
        QCOMPARE(storedAnswer(program.database, 1).toString(), QStringLiteral("A"));
    }

    void nameBoxHoldsFiftyCharacters()
    {
        ProgramFixture program;
        QVERIFY(program.start());
        enter();
        QLineEdit *edit = TestingTab::nameBox();
        const QString longName = QStringLiteral("Жансүгірова-Қайырбекова Әйгерім Нұрсұлтанқызы и ещё кто-то");
        // Guards the test's own data: a name of 50 characters or fewer would pass without reaching
        // the limit.
        QVERIFY(longName.size() > 50);
        type(edit, longName);
        QCOMPARE(edit->text(), longName.left(50));
        // A click into it runs the shared handler and leaves the name as typed.
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        QCOMPARE(edit->text(), longName.left(50));
        QVERIFY(program.messages.shown.isEmpty());
    }
};

int main(int argc, char **argv)
{
    // The test object has no fields and every test builds its own fixture, so nothing passes from
    // one run to the next through it.
    prepareApplication();
    QApplication app(argc, argv);
    TestTestingTab test;
    return runOnBothEngines(&test, argc, argv);
}

#include "tst_testing.moc"
