// The teacher's "Лексика": topics, the shared word grid, the entry dialog,
// deleting words and topics.
#include "admin_tab.h"
#include "app/startup.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/topictree.h"
#include "ui/dialogs/unit3.h"
#include "ui/main/unit1.h"

#include <QHeaderView>

using namespace AdminTab;

namespace {

// Topics in the Kazakh order of the tree: Жануарлар, Табиғат, Үй.
const QStringList Words = {
    QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('жел', 'ветер', 'Табиғат')"),
    QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('ит', 'собака', 'Жануарлар')"),
    QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('мысық', 'кошка', 'Жануарлар')"),
    QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('есік', 'дверь', 'Үй')"),
};

// The row is the topic's position in the tree's list of node texts, so it shifts as topics are
// added or deleted. An unknown topic gives -1, since indexOf compares the whole text, case
// included.
int topicRow(const QString &topic)
{
    return int(named<TopicTree>("TreeView6")->nodeTexts().indexOf(topic));
}

// Reads the table with its own query, past the grid and its filter, so the tests see what was
// really stored. Each row comes back as "kaz/rus", for example "ит/собака". Without coalesce a
// NULL on either side would turn the whole text into NULL; with it a row that has no Russian word
// reads "терезе/". Sorting by id puts the word added last at the end, which the constLast() checks
// rely on.
QStringList wordsOf(Admin &admin, const QString &topic)
{
    return column(admin.program.database,
                  QStringLiteral("SELECT coalesce(kaz, '') || '/' || coalesce(rus, '') FROM Leksika WHERE tema = '%1' ORDER BY id").arg(topic));
}

// Acts as the user does, with a click on the node, so the program's own click handling runs.
// QVERIFY2 returns from this helper and not from the test that called it: the failure is recorded
// with the topic's name, and no click is sent to row -1.
void chooseTopic(const QString &topic)
{
    const int row = topicRow(topic);
    QVERIFY2(row >= 0, qPrintable(topic));
    clickNode(named<TopicTree>("TreeView6"), row);
}

// visualRect() gives viewport coordinates, so the click has to go to the viewport; sent to the
// grid itself it could land off the cell.
void clickCell(DBGrid *grid, int row, int col)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, col)).center());
}

// Russian comes first here, as the boxes stand in the dialog, while wordsOf() puts Kazakh first.
// Without a topic the third box is left untouched.
void typeWord(const QString &rus, const QString &kaz, const QString &topic = {})
{
    typeInto(inForm3<QLineEdit>("Edit1"), rus);
    typeInto(inForm3<QLineEdit>("Edit2"), kaz);
    if (!topic.isEmpty())
        typeInto(inForm3<QLineEdit>("Edit3"), topic);
}

// The name is checked before the click, so a button that is not found is reported by its name
// instead of a null pointer reaching mouseClick().
void clickInForm3(const char *button)
{
    auto *b = inForm3<QPushButton>(button);
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

// Every test starts from the same five words: the four in Words and one more under "Табиғат" that
// the program's own test data brings. That is why that topic counts 2 words and the whole table 5.
// The tests act through clicks and keys, then compare three views of the result: the table
// (wordsOf), the shared tblLeksika row source and the widgets.
class TestAdminVocabulary : public QObject
{
    Q_OBJECT

private slots:
    // The extra rows are handed over before start(), and the log-in comes before the click on the
    // teacher's tabs, where page 2 is the vocabulary. No topic is chosen at this point, so a test
    // that needs one calls chooseTopic() itself.
    void init()
    {
        m_admin = std::make_unique<Admin>();
        m_admin->extraSql = Words;
        QVERIFY(m_admin->start());
        m_admin->logIn();
        clickTab("PageControl2", 2);
    }

    // The three Entered strings are globals and outlive the Admin object. Left filled, they would
    // carry one test's word into the next, and closingTheDialogStoresNothing() could fail on a
    // word it never saw.
    void cleanup()
    {
        m_admin.reset();
        EnteredRus.clear();
        EnteredKaz.clear();
        EnteredTopic.clear();
    }

    void tabLayoutAndTheFirstTopic()
    {
        QCOMPARE(named<TopicTree>("TreeView6")->nodeTexts(),
                 (QStringList{QStringLiteral("Жануарлар"), QStringLiteral("Табиғат"), QStringLiteral("Үй")}));
        QCOMPARE(named<QWidget>("Panel17")->width(), 281);
        auto *grid = named<DBGrid>("DBGrid2");
        // With no topic chosen there is nothing to list yet: the panel and the grid stay hidden
        // until the first click on a node.
        QVERIFY(!named<QWidget>("Panel18")->isVisible());
        QVERIFY(!grid->isVisible());

        chooseTopic(QStringLiteral("Жануарлар"));
        QVERIFY(grid->isVisible());
        QVERIFY(!grid->hasTitleRow());
        QVERIFY(!grid->isReadOnly());
        QCOMPARE(grid->model()->columnCount(), 2);
        // Column 0 is Kazakh and column 1 Russian. The first row is "ит", which Words inserts
        // before "мысық".
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("ит"));
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("собака"));
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(Form1->CurrentSelection, QStringLiteral("Жануарлар"));
        // The mode tells the delete button what it acts on: 1 after a topic is chosen, 2 after a
        // click on a word. The deletion tests below show the difference, a question and the whole
        // topic against a single row without a question.
        QCOMPARE(Form1->VocabDeleteMode, 1);
        QVERIFY(enabled("Button7"));
        // The student's grid shows the same topic: one word list for both.
        QCOMPARE(DataModule2->tblLeksika->filter(), QStringLiteral("tema='Жануарлар'"));

        // A click on row 1 also moves the shared row source to that row, which is what the
        // deletion of a word goes by.
        clickCell(grid, 1, 0);
        QCOMPARE(Form1->VocabDeleteMode, 2);
        QCOMPARE(DataModule2->tblLeksika->text(QStringLiteral("kaz")), QStringLiteral("мысық"));
    }

    void dialogLayout()
    {
        click("Button6");
        QVERIFY(Form3->isVisible());
        QCOMPARE(Form3->size(), QSize(539, 293));
        QCOMPARE(Form3->pos(), QPoint(256, 67));
        QCOMPARE(Form3->windowTitle(), QStringLiteral("Редактирование раздела \"Лексика\""));
        QVERIFY(!enabled("Button8"));
        // Russian box, "Добавить в текущий раздел", Kazakh box, topic box, the other button.
        QStringList order;
        // Walks the focus chain from the Russian box and keeps the widgets that Tab can reach,
        // until five are found. The chain is a ring, so if one of the five dropped out, the walk
        // would go on to another widget or round to Edit1 again, and the comparison would fail.
        for (QWidget *w = inForm3<QWidget>("Edit1"); order.size() < 5; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                order << w->objectName();
        QCOMPARE(order, (QStringList{QStringLiteral("Edit1"), QStringLiteral("Button5"), QStringLiteral("Edit2"),
                                     QStringLiteral("Edit3"), QStringLiteral("Button1")}));
        for (const char *box : {"Edit1", "Edit2", "Edit3"})
            QCOMPARE(inForm3<QWidget>(box)->width(), 500);
    }

    // The topic box says "Табиғат" while "Жануарлар" is chosen in the tree, so the place where the
    // word ends up shows which of the two Button5 follows.
    void addingToTheChosenTopicIgnoresTheTopicBox()
    {
        chooseTopic(QStringLiteral("Жануарлар"));
        click("Button6");
        typeWord(QStringLiteral("лошадь"), QStringLiteral("жылқы"), QStringLiteral("Табиғат"));
        clickInForm3("Button5");
        QVERIFY(!Form3->isVisible());
        QCOMPARE(wordsOf(*m_admin, QStringLiteral("Жануарлар")).constLast(), QStringLiteral("жылқы/лошадь"));
        // Still the two words from the start: the topic named in the box got nothing.
        QCOMPARE(wordsOf(*m_admin, QStringLiteral("Табиғат")).size(), 2);
        QCOMPARE(named<DBGrid>("DBGrid2")->model()->rowCount(), 3); // the topic on show lists it
        // The box's text is still passed on in the global, although the word was not stored under
        // it.
        QCOMPARE(EnteredTopic, QStringLiteral("Табиғат"));

        // Opened again: empty boxes.
        click("Button6");
        for (const char *box : {"Edit1", "Edit2", "Edit3"})
            QVERIFY2(inForm3<QLineEdit>(box)->text().isEmpty(), box);
    }

    // Button1 takes the topic from the box and not from the tree: "Үй" is chosen, yet the word
    // goes under "Жиһаз", which had no words before.
    void addingUnderANewTopic()
    {
        chooseTopic(QStringLiteral("Үй"));
        click("Button6");
        typeWord(QStringLiteral("стол"), QStringLiteral("үстел"), QStringLiteral("Жиһаз"));
        clickInForm3("Button1");
        QVERIFY(!Form3->isVisible());
        QCOMPARE(wordsOf(*m_admin, QStringLiteral("Жиһаз")), QStringList{QStringLiteral("үстел/стол")});
        auto *tree = named<TopicTree>("TreeView6");
        QVERIFY(tree->nodeTexts().contains(QStringLiteral("Жиһаз")));
        // The new topic appears in the tree, but no node is selected afterwards. The row source
        // keeps its old filter all the same, so the filter cannot be taken as a sign that a topic
        // is chosen; the second half of the test depends on that difference.
        QVERIFY(!tree->selectedText());
        QCOMPARE(DataModule2->tblLeksika->filter(), QStringLiteral("tema='Үй'")); // the filter stays

        // With no topic chosen now, adding to "the current topic" stores nothing and says why.
        click("Button6");
        typeWord(QStringLiteral("окно"), QStringLiteral("терезе"));
        clickInForm3("Button5");
        QVERIFY(Form3->isVisible());
        QCOMPARE(inForm3<QLineEdit>("Edit2")->text(), QStringLiteral("терезе"));
        // One message, an open dialog and the typed word still in its box: the user can choose a
        // topic and try again without retyping.
        QCOMPARE(m_admin->program.messages.shown.size(), 1);
        QCOMPARE(column(m_admin->program.database, QStringLiteral("SELECT count(*) FROM Leksika WHERE kaz = 'терезе'")),
                 QStringList{QStringLiteral("0")});
        // Browse means that no new row was begun and left hanging in the row source.
        QCOMPARE(DataModule2->tblLeksika->state(), RowSource::State::Browse);
    }

    // Typing stops at the limit instead of failing later on storing: 60 letters leave 50 in each
    // word box, and 120 leave 100 in the topic box.
    void theBoxesHoldWhatTheColumnsTake()
    {
        click("Button6");
        typeWord(QString(60, u'ә'), QString(60, u'қ'), QString(120, u'т'));
        QCOMPARE(inForm3<QLineEdit>("Edit1")->text().size(), 50);
        QCOMPARE(inForm3<QLineEdit>("Edit2")->text().size(), 50);
        QCOMPARE(inForm3<QLineEdit>("Edit3")->text().size(), 100);
    }

    void aRefusedWordKeepsTheDialogOpen()
    {
        // From here on an INSERT into Leksika fails with the text "disk full". It is set after
        // init() has put the starting words in, so those are not affected.
        m_admin->program.database.refuseWrites(QStringLiteral("refuse"), QStringLiteral("INSERT"),
                                               QStringLiteral("Leksika"), QStringLiteral("disk full"));
        chooseTopic(QStringLiteral("Үй"));
        click("Button6");
        typeWord(QStringLiteral("дверь"), QStringLiteral("есік"));
        clickInForm3("Button5");
        QCOMPARE(m_admin->program.messages.errors(), 1);
        QVERIFY(Form3->isVisible());
        QCOMPARE(inForm3<QLineEdit>("Edit2")->text(), QStringLiteral("есік"));
        QCOMPARE(DataModule2->tblLeksika->state(), RowSource::State::Browse); // no begun row left behind
        // The word typed is the same pair that "Үй" already holds, so the count is what tells: a
        // second copy would make it 2.
        QCOMPARE(wordsOf(*m_admin, QStringLiteral("Үй")).size(), 1);
    }

    // Closing the window counts as giving up: neither the table nor the Entered globals receive
    // what was typed, so the text leaves the boxes through the two add buttons.
    void closingTheDialogStoresNothing()
    {
        chooseTopic(QStringLiteral("Үй"));
        click("Button6");
        typeWord(QStringLiteral("крыша"), QStringLiteral("шатыр"));
        Form3->close();
        QVERIFY(!Form3->isVisible());
        QCOMPARE(wordsOf(*m_admin, QStringLiteral("Үй")).size(), 1);
        QVERIFY(EnteredKaz.isEmpty());
    }

    // The recorder's answer is not set here, and the topic does go, so an unset answer counts as
    // "Да". The 2 in the question is the number of words in the topic, "ит" and "мысық".
    void deletingATopicRemovesAllItsWords()
    {
        chooseTopic(QStringLiteral("Жануарлар"));
        click("Button7");
        QCOMPARE(m_admin->program.messages.texts(),
                 QStringList{QStringLiteral("Удалить раздел «Жануарлар» и все его слова (2)?")});
        QVERIFY(wordsOf(*m_admin, QStringLiteral("Жануарлар")).isEmpty());
        QCOMPARE(wordsOf(*m_admin, QStringLiteral("Табиғат")).size(), 2);
        QCOMPARE(named<TopicTree>("TreeView6")->nodeTexts(),
                 (QStringList{QStringLiteral("Табиғат"), QStringLiteral("Үй")}));
        QCOMPARE(named<DBGrid>("DBGrid2")->model()->rowCount(), 0);
        QVERIFY(!enabled("Button7"));

        // Again, with the tree rebuilt and no topic chosen: nothing happens.
        named<QPushButton>("Button7")->setEnabled(true);
        click("Button7");
        // Three words remain of five, as after the first deletion. The button had to be enabled by
        // hand, since a disabled one swallows the click and the handler's own check would not be
        // tried.
        QCOMPARE(column(m_admin->program.database, QStringLiteral("SELECT count(*) FROM Leksika")),
                 QStringList{QStringLiteral("3")});
    }

    // What "Удалить" deletes: only after "Да" for a topic, never what was
    // clicked before the tab was left.
    void deletionNeedsAFreshChoice_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("left"); // words left in Жануарлар
        QTest::newRow("a topic, «Нет»") << QStringLiteral("no") << 2;
        QTest::newRow("a word, no question") << QStringLiteral("word") << 1;
        QTest::newRow("a word, then another teacher's tab") << QStringLiteral("teacherTab") << 2;
        QTest::newRow("a word, then another main tab") << QStringLiteral("mainTab") << 2;
        QTest::newRow("a topic by the keyboard, «Да»") << QStringLiteral("keys") << 0;
    }

    // Each case makes a choice, may leave the tab, then presses the delete button. A choice made
    // before leaving must no longer count on return, which is why both tab cases expect all 2
    // words to be left.
    void deletionNeedsAFreshChoice()
    {
        QFETCH(QString, how);
        QFETCH(int, left);
        auto &messages = m_admin->program.messages;
        auto *tree = named<TopicTree>("TreeView6");
        if (how == QLatin1String("keys")) {
            // Starts one node below the target and moves up with the arrow key, so "Жануарлар" is
            // reached without a mouse click on it. The keyboard has to show the topic and make it
            // the one to delete just as a click does.
            chooseTopic(QStringLiteral("Табиғат"));
            tree->setFocus();
            QTest::keyClick(tree, Qt::Key_Up);
            QCOMPARE(tree->selectedText(), QStringLiteral("Жануарлар"));
            QCOMPARE(named<DBGrid>("DBGrid2")->model()->rowCount(), 2); // the topic is shown
        } else {
            chooseTopic(QStringLiteral("Жануарлар"));
        }
        // The three word cases click the first row, "ит". Deleting it leaves 1 word; forgetting it
        // on the way leaves 2.
        if (how != QLatin1String("no") && how != QLatin1String("keys"))
            clickCell(named<DBGrid>("DBGrid2"), 0, 0);
        if (how == QLatin1String("teacherTab")) {
            clickTab("PageControl2", 0);
            clickTab("PageControl2", 2);
        } else if (how == QLatin1String("mainTab")) {
            // Leaving the main tab closes the teacher's area, so a new log-in is needed before the
            // inner tabs can be clicked again.
            clickTab("PageControl1", 0);
            clickTab("PageControl1", 4);
            m_admin->logIn();
            clickTab("PageControl2", 2);
        }
        // Set to yes in the word cases too: should a question come up there by mistake, it would
        // be answered with yes and the loss would show in the word count.
        messages.answer = how != QLatin1String("no");
        // Enabled by hand so that the click reaches the handler whatever the tab change did to the
        // button; the test is about the handler's own memory of the choice.
        named<QPushButton>("Button7")->setEnabled(true);
        click("Button7");
        if (how == QLatin1String("no") || how == QLatin1String("keys"))
            QCOMPARE(messages.texts(),
                     QStringList{QStringLiteral("Удалить раздел «Жануарлар» и все его слова (2)?")});
        else
            QVERIFY(messages.shown.isEmpty());
        QCOMPARE(wordsOf(*m_admin, QStringLiteral("Жануарлар")).size(), left);
        QCOMPARE(wordsOf(*m_admin, QStringLiteral("Табиғат")).size(), 2);
    }

    // After the area closed, the still-open entry dialog stores nothing.
    void theWordDialogOutlivesNoArea_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("into the chosen topic") << QStringLiteral("Button5");
        QTest::newRow("under a new topic") << QStringLiteral("Button1");
    }

    void theWordDialogOutlivesNoArea()
    {
        QFETCH(QString, button);
        chooseTopic(QStringLiteral("Үй"));
        click("Button6");
        QVERIFY(Form3->isVisible());
        // All three boxes are filled, so neither button can turn the word down for an empty box;
        // what stops it has to be the closed area.
        typeWord(QStringLiteral("крыша"), QStringLiteral("шатыр"), QStringLiteral("Жаңа"));
        clickTab("PageControl1", 0);
        clickTab("PageControl1", 4);
        QVERIFY(!m_admin->isOpen());
        QVERIFY(!Form3->isVisible());
        // Uses the button's click() because the dialog is already hidden and a mouse has nothing
        // to hit; click() still runs the handler of an enabled button.
        inForm3<QPushButton>(qPrintable(button))->click();
        QCOMPARE(column(m_admin->program.database, QStringLiteral("SELECT count(*) FROM Leksika")),
                 QStringList{QStringLiteral("5")});
    }

    void aFailedTopicDeletionLeavesTheTopicWhole()
    {
        // Only the row "мысық" refuses to go, and it is the second of the two. "ит" could be
        // deleted by the time the refusal comes, so finding both afterwards shows that the
        // deletion is all or nothing.
        m_admin->program.database.refuseWrites(QStringLiteral("keep_cat"), QStringLiteral("DELETE"),
                                               QStringLiteral("Leksika"), QStringLiteral("locked"),
                                               QStringLiteral("OLD.kaz = 'мысық'"));
        chooseTopic(QStringLiteral("Жануарлар"));
        click("Button7");
        QCOMPARE(m_admin->program.messages.errors(), 1);
        QCOMPARE(wordsOf(*m_admin, QStringLiteral("Жануарлар")),
                 (QStringList{QStringLiteral("ит/собака"), QStringLiteral("мысық/кошка")}));
        QCOMPARE(DataModule2->tblLeksika->recordCount(), 2); // the grid still lists both
        QCOMPARE(named<TopicTree>("TreeView6")->nodeCount(), 3);
    }

    void deletingAWordRemovesExactlyTheCurrentRow()
    {
        chooseTopic(QStringLiteral("Жануарлар"));
        auto *grid = named<DBGrid>("DBGrid2");
        // Clicks the Russian column this time: the row decides what is deleted, not the column.
        clickCell(grid, 0, 1);
        click("Button7");
        QCOMPARE(wordsOf(*m_admin, QStringLiteral("Жануарлар")), QStringList{QStringLiteral("мысық/кошка")});
        // After the deletion the next word becomes the current row. The button is disabled as
        // well, so a second press does not take "мысық" too; a new choice is needed first.
        QCOMPARE(DataModule2->tblLeksika->text(QStringLiteral("kaz")), QStringLiteral("мысық"));
        QVERIFY(!enabled("Button7"));
        QCOMPARE(named<TopicTree>("TreeView6")->nodeCount(), 3); // the topic list is not read again
    }

    void aWordTypedInTheGridIsStoredAndSeenByStudents()
    {
        chooseTopic(QStringLiteral("Жануарлар"));
        auto *grid = named<DBGrid>("DBGrid2");
        clickCell(grid, 0, 0);
        grid->edit(grid->model()->index(0, 0));
        // The editor exists only while a cell is being edited and is a child of the viewport, so
        // it is looked up after edit().
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        // Without selecting the old text first, the typed letters would be added to "ит" instead
        // of replacing it.
        editor->selectAll();
        typeInto(editor, QStringLiteral("төбет"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(grid, Qt::Key_Down); // the next move writes it
        QCOMPARE(wordsOf(*m_admin, QStringLiteral("Жануарлар")).constFirst(), QStringLiteral("төбет/собака"));

        // The student's tab, on the same topic.
        clickTab("PageControl1", 2);
        // Node 0 is "Жануарлар", the first topic in the Kazakh order.
        clickNode(named<TopicTree>("TreeView3"), 0);
        QCOMPARE(named<DBGrid>("DBGrid1")->model()->index(0, 0).data().toString(), QStringLiteral("төбет"));
    }

    void aRowInsertedInTheGridStaysInItsTopic()
    {
        chooseTopic(QStringLiteral("Үй"));
        auto *grid = named<DBGrid>("DBGrid2");
        clickCell(grid, 0, 0);
        QTest::keyClick(grid, Qt::Key_Insert);
        // The topic held a single word, at row 0, so the inserted row is found at row 1.
        const QModelIndex fresh = grid->model()->index(1, 0);
        grid->edit(fresh);
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        typeInto(editor, QStringLiteral("терезе"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(grid, Qt::Key_Up);
        // No topic was typed, yet wordsOf() finds the row under "Үй": the new row took the chosen
        // topic by itself. The Russian side was left out, hence the bare slash at the end.
        QCOMPARE(wordsOf(*m_admin, QStringLiteral("Үй")).constLast(), QStringLiteral("терезе/"));
        QCOMPARE(grid->model()->rowCount(), 2);
    }

    // The save button belongs to another tab's work. Pressed here it just disables itself, and the
    // table keeps its five words.
    void saveOnThisTabStoresNothing()
    {
        named<QPushButton>("Button8")->setEnabled(true); // as "Добавить" on "Задания" may leave it
        click("Button8");
        QVERIFY(!enabled("Button8"));
        QCOMPARE(column(m_admin->program.database, QStringLiteral("SELECT count(*) FROM Leksika")),
                 QStringList{QStringLiteral("5")});
    }

private:
    // Made anew in init() and destroyed in cleanup(), so one test's database and windows do not
    // reach the next.
    std::unique_ptr<Admin> m_admin;
};

// One test object serves the whole run, so whatever a test changes outside m_admin has to be
// undone in cleanup().
int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestAdminVocabulary test;
    return runOnBothEngines(&test, argc, argv);
}
#include "tst_admin_vocabulary.moc"
