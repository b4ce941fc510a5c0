// The tab "Лексика", driven through its real controls.
#include "app/startup.h"
#include "data/datasource.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "support/guitest.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/radiogroup.h"
#include "ui/controls/topictree.h"
#include "ui/main/topicfilter.h"
#include "ui/main/unit1.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTest>

namespace {

// Drives the vocabulary tab of the started program with mouse and key events and checks the grid,
// the tree and the tables behind them. startProgram() stores the Words before the start, and a Tab
// then enters the page and looks up its controls. Choosing a topic sets a filter on tblLeksika,
// the grid shows the rows that pass it, and a search moves the current row among them. Much of the
// checking concerns what survives a change of tab and what empties the search box. A Tab may be
// built only after the program has started, and complete() is to be checked before its pointers
// are used.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Contains three apostrophes, one inside a word and two around another, the last at the very end
// of the name. Each must be doubled in the filter, where it would otherwise end the quoted text.
const char *const Apostrophe = "Оқушы'ның 'сөздігі'";

// kaz, rus, tema; the topics come out of zapLeksika in Kazakh order.
const char *const Words[][3] = {
    {"Кітап", "Книга", "Мектеп"},
    {"кітапхана", "библиотека", "Мектеп"},
    {"Әже", "Бабушка", "Отбасы"},
    {"Ғылым", "Наука", "Мектеп"},
    {"Қала", "Город", "Мектеп"},
    {"ТАҢ", "Рассвет", "Мектеп"},
    {"Өзен", "Река", "Мектеп"},
    {"Ұлт", "Нация", "Мектеп"},
    {"Үй", "Дом", "Мектеп"},
    {"Һауа", "Воздух", "Мектеп"},
    {"Іні", "Младший брат", "Мектеп"},
    {"Шырша", "Ёлка", "Мектеп"},
    {"Дәптер", "Тетрадь", "Мектеп"},
    {"Бала", "Ребёнок", "Мектеп"},
    {"Ақ", "белый", "Мектеп"},
    {"Шофёр", "Водитель", "Мектеп"},
    {"Мереке", "Праздник", "Мектеп"},
    {"Ата", "Дедушка", "Отбасы"},
    {"сөз", "слово", Apostrophe},
    {"сөйлем", "предложение", Apostrophe},
};

// Types a text with its key events, Kazakh and Russian letters included.
void typeText(QWidget *widget, const QString &text)
{
    // Each character is sent as a press and a release that carry its text. The key code is the
    // code point of the capital, as with Qt's own letter keys: for "қ" that of "Қ".
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

// A click on a tab, as the user changes tab.
QTabWidget *enterTab(int index)
{
    auto *pages = ProgramFixture::find<QTabWidget>(QStringLiteral("PageControl1"));
    // Without the tab control there is nothing to click. The null pointer is handed back, and
    // Tab::complete() reports it.
    if (pages) {
        QTabBar *bar = pages->tabBar();
        // tabRect() is in the tab bar's own coordinates, so the click goes to the bar and not to
        // the tab control.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    return pages;
}

// The controls of the tab, found by name in a started program once the user
// has entered the tab.
struct Tab
{
    // Fields are initialised in the order of their declaration. This one comes first so that the
    // page is entered before the controls are looked up.
    QTabWidget *pages = enterTab(2);
    QWidget *panel4 = ProgramFixture::find<QWidget>(QStringLiteral("Panel4"));
    QWidget *panel5 = ProgramFixture::find<QWidget>(QStringLiteral("Panel5"));
    QWidget *panel6 = ProgramFixture::find<QWidget>(QStringLiteral("Panel6"));
    TopicTree *tree = ProgramFixture::find<TopicTree>(QStringLiteral("TreeView3"));
    DBGrid *grid = ProgramFixture::find<DBGrid>(QStringLiteral("DBGrid1"));
    QPushButton *print = ProgramFixture::find<QPushButton>(QStringLiteral("BitBtn3"));
    RadioGroup *layout = ProgramFixture::find<RadioGroup>(QStringLiteral("RadioGroup1"));
    QGroupBox *find = ProgramFixture::find<QGroupBox>(QStringLiteral("GroupBox1"));
    QLineEdit *edit = ProgramFixture::find<QLineEdit>(QStringLiteral("Edit1"));
    QPushButton *rus = ProgramFixture::find<QPushButton>(QStringLiteral("Button3"));
    QPushButton *kaz = ProgramFixture::find<QPushButton>(QStringLiteral("Button4"));

    // A missing control leaves a null pointer in its field, and the other methods use tree, grid
    // and edit without checking. Tests therefore call this right after building a Tab.
    bool complete() const
    {
        return pages && panel4 && panel5 && panel6 && tree && grid && print && layout && find && edit && rus && kaz;
    }

    void enter(int index) const { enterTab(index); }

    // Gives the node's index in the order shown, or -1 when the tree has no such topic.
    int topic(const QString &name) const { return int(tree->nodeTexts().indexOf(name)); }

    void chooseTopic(const QString &name) const { clickNode(tree, topic(name)); }

    // The old text is removed first, since typed characters would be added to it. Typing by key
    // events, not setText(), sends the text through the box as a user's input would go.
    void search(QPushButton *button, const QString &text) const
    {
        edit->setFocus(Qt::MouseFocusReason);
        edit->setText(QString());
        typeText(edit, text);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Reads the grid's model and not the table, so it returns what the user sees, row by row, as
    // "kaz/rus", for example "Әже/Бабушка".
    QStringList shownWords() const
    {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, 0).data().toString() + u'/' + grid->model()->index(r, 1).data().toString();
        return out;
    }
};

// The words go in before the start so that the first visit to the tab finds them. Returns false if
// the program does not start or its window does not become active.
bool startProgram(ProgramFixture &program)
{
    for (const auto &w : Words)
        program.database.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES (?, ?, ?)"),
                              {s(w[0]), s(w[1]), s(w[2])});
    if (!program.start())
        return false;
    Form1->activateWindow();
    // Qt reports a focus widget only while one of the program's windows is active, so the focus
    // checks in search() need this wait.
    return QTest::qWaitForWindowActive(Form1);
}

} // namespace

// Every test gets a fresh database with the same 20 words in three topics: 16 in "Мектеп" and two
// in each of the others.
class TestVocabulary : public QObject
{
    Q_OBJECT

private slots:
    // Before a topic has been chosen the tree is filled, but the word panel is hidden, the table
    // has no filter and neither search text nor print layout is set.
    void firstVisit()
    {
        ProgramFixture program;
        QVERIFY(startProgram(program));
        Tab tab;
        QVERIFY2(tab.complete(), "a control of the tab is missing");
        QCOMPARE(tab.pages->currentIndex(), 2);

        RowSource *topics = DataModule2->zapLeksika;
        QStringList expected;
        // The loop ends when as many topics are collected as the query has records. The expected
        // order is therefore the query's own, and the tree must not sort again.
        for (topics->first(); expected.size() < topics->recordCount(); topics->next())
            expected << topics->text(QStringLiteral("tema"));
        QCOMPARE(tab.tree->nodeTexts(), expected);
        QCOMPARE(expected.size(), 3);
        QVERIFY(!tab.tree->selectedText());
        // isHidden() asks whether the widget itself was hidden, which !isVisible() would not show:
        // that is also true while a parent is hidden.
        QVERIFY(tab.panel6->isHidden());
        QVERIFY(tab.grid->isHidden());
        QVERIFY(tab.edit->text().isEmpty());
        QCOMPARE(tab.layout->itemIndex(), -1);
        QVERIFY(!DataModule2->tblLeksika->isFiltered());
        QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
    }

    // Checks the fixed sizes of the bar and the order of its parts. Where only the order matters,
    // edges are compared and not exact positions, as spacing may vary with the style.
    void layoutOfTheTab()
    {
        ProgramFixture program;
        QVERIFY(startProgram(program));
        Tab tab;
        QVERIFY2(tab.complete(), "a control of the tab is missing");

        QCOMPARE(tab.panel5->width(), 281);
        QCOMPARE(tab.tree->parentWidget(), tab.panel5);
        QCOMPARE(tab.grid->parentWidget(), tab.panel6);
        QCOMPARE(tab.panel4->height(), 57);
        QCOMPARE(tab.panel4->width(), ProgramFixture::find<QWidget>(QStringLiteral("TabSheet3"))->width()); // the page's width

        QCOMPARE(tab.print->size(), QSize(75, 41));
        QVERIFY(tab.print->text().isEmpty());
        QVERIFY(!tab.print->icon().isNull());
        QCOMPARE(tab.print->iconSize(), QSize(32, 32));

        QCOMPARE(tab.layout->size(), QSize(313, 45));
        QCOMPARE(tab.layout->title(), s("Выбор для печати"));
        QCOMPARE(tab.layout->items(), (QStringList{s("русский"), s("казахский"), s("оба")}));
        QCOMPARE(tab.layout->columns(), 3);
        // Three items in three columns make one row, so the first two buttons have the same y and
        // differ in x.
        QCOMPARE(tab.layout->button(1)->y(), tab.layout->button(0)->y()); // side by side
        QVERIFY(tab.layout->button(0)->x() < tab.layout->button(1)->x());

        QCOMPARE(tab.find->size(), QSize(489, 45));
        QCOMPARE(tab.find->title(), s("Найти:"));
        QCOMPARE(tab.edit->width(), 313);
        // The 64 pixels left of the box belong to the bare group. searchBoxIsEmptied clicks there,
        // at x = 30.
        QCOMPARE(tab.edit->x(), 64);
        QCOMPARE(tab.rus->size(), QSize(41, 25));
        QCOMPARE(tab.kaz->size(), QSize(41, 25));
        QCOMPARE(tab.rus->text(), s("Рус"));
        QCOMPARE(tab.kaz->text(), s("Каз"));
        QVERIFY(tab.rus->x() >= tab.edit->geometry().right());
        QVERIFY(tab.kaz->x() >= tab.rus->geometry().right());
        // The box ends at 377 and the two buttons take 82 pixels more, so 30 of the group's 489
        // are left for gaps and margin.
        QVERIFY(tab.kaz->geometry().right() < tab.find->width());

        // Left to right along the bar: printer, layout choice, search.
        QVERIFY(tab.print->x() < tab.layout->x());
        QVERIFY(tab.layout->geometry().right() < tab.find->x());
    }

    void topicShowsItsWords_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("words");
        // The filter is compared as text, so its form counts: the column, an equals sign and the
        // topic in single quotes.
        QTest::newRow("plain") << s("Отбасы") << s("tema='Отбасы'")
                               << QStringList{s("Әже/Бабушка"), s("Ата/Дедушка")};
        QTest::newRow("with apostrophes, doubled in the filter")
            << s(Apostrophe) << s("tema='Оқушы''ның ''сөздігі'''")
            << QStringList{s("сөз/слово"), s("сөйлем/предложение")};
    }

    // Choosing a topic shows the panel with the grid, filters tblLeksika and puts the current row
    // on the first word. The words come in the order they were stored.
    void topicShowsItsWords()
    {
        QFETCH(QString, topic);
        QFETCH(QString, filter);
        QFETCH(QStringList, words);
        ProgramFixture program;
        QVERIFY(startProgram(program));
        Tab tab;
        QVERIFY2(tab.complete(), "a control of the tab is missing");
        // Puts text into the box first, or the check that choosing a topic empties it would pass
        // without any clearing.
        tab.edit->setText(QStringLiteral("кни"));
        tab.chooseTopic(topic);

        QVERIFY(tab.panel6->isVisible());
        QVERIFY(tab.grid->isVisible());
        // The form keeps the topic as the tree shows it. Apostrophes are doubled only in the
        // filter.
        QCOMPARE(Form1->CurrentSelection, topic);
        QVERIFY(DataModule2->tblLeksika->isFiltered());
        QCOMPARE(DataModule2->tblLeksika->filter(), filter);
        QCOMPARE(tab.grid->dataSource(), DataModule2->DataSource2);
        QCOMPARE(tab.shownWords(), words);
        QCOMPARE(DataModule2->tblLeksika->recordNo(), 0);
        QCOMPARE(tab.grid->markedRow(), 0);
        QVERIFY(tab.edit->text().isEmpty());

        // Read-only, two columns, no title row.
        QVERIFY(tab.grid->isReadOnly());
        QVERIFY(!tab.grid->hasTitleRow());
        QCOMPARE(tab.grid->model()->columnCount(), 2);
        QVERIFY(program.messages.shown.isEmpty());
    }

    // A click in the tree that leaves no node selected must not be taken for a choice of topic,
    // neither before the first choice nor after one.
    void clickWithoutASelectedNodeChangesNothing()
    {
        ProgramFixture program;
        QVERIFY(startProgram(program));
        Tab tab;
        QVERIFY2(tab.complete(), "a control of the tab is missing");
        clickBesideNodes(tab.tree);
        QVERIFY(tab.grid->isHidden());
        QVERIFY(tab.panel6->isHidden());
        QVERIFY(!DataModule2->tblLeksika->isFiltered());
        QVERIFY(Form1->CurrentSelection.isEmpty());

        // After a topic and a rebuild of the tree: the topic stays.
        tab.chooseTopic(s("Отбасы"));
        // Coming back to the tab rebuilds the tree and so drops its selection, while the filter on
        // the table stays. The click below then meets a tree without a selected node and a grid
        // still in use.
        tab.enter(0);
        tab.enter(2);
        QVERIFY(!tab.tree->selectedText());
        clickBesideNodes(tab.tree);
        QCOMPARE(DataModule2->tblLeksika->filter(), s("tema='Отбасы'"));
        QCOMPARE(tab.grid->model()->rowCount(), 2);
        QVERIFY(tab.grid->isVisible());
        QVERIFY(program.messages.shown.isEmpty());
    }

    // A search looks for the beginning of a word in the column of the chosen button, ignores case
    // and treats е and ё as equal. Whichever column is searched, the row found is named by its kaz
    // word.
    void search_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found"); // kaz of the current row afterwards
        const QString none = s("Дәптер");  // the current row before the search
        QTest::newRow("Russian, lower case finds a capital") << "rus" << s("кни") << s("Кітап");
        QTest::newRow("Russian, upper case") << "rus" << s("КНИГ") << s("Кітап");
        QTest::newRow("Russian ё") << "rus" << s("ёл") << s("Шырша");
        // "ребе" matches "Ребёнок", whose row has "Бала" in kaz. The next row tests the other
        // direction: "БЁЛ" finds "белый", which is "Ақ".
        QTest::newRow("Russian, е typed, ё stored") << "rus" << s("ребе") << s("Бала");
        QTest::newRow("Russian, ё typed, е stored") << "rus" << s("БЁЛ") << s("Ақ");
        QTest::newRow("Kazakh, е typed, ё stored") << "kaz" << s("шофе") << s("Шофёр");
        QTest::newRow("Kazakh, ё typed, е stored") << "kaz" << s("мерё") << s("Мереке");
        // "ига" occurs in "Книга" but not at its beginning, so the current row must stay where it
        // was.
        QTest::newRow("Russian, inside a word: nothing") << "rus" << s("ига") << none;
        QTest::newRow("Russian, leading space kept: nothing") << "rus" << s(" кни") << none;
        // Both "Кітап" and "кітапхана" begin with "кі", and the search stops at the first of them.
        // The next row needs six letters to tell them apart.
        QTest::newRow("Kazakh, the shorter of two beginnings") << "kaz" << s("кі") << s("Кітап");
        QTest::newRow("Kazakh, longer") << "kaz" << s("кітапх") << s("кітапхана");
        QTest::newRow("Kazakh ғ") << "kaz" << s("ғы") << s("Ғылым");
        QTest::newRow("Kazakh қ") << "kaz" << s("қа") << s("Қала");
        QTest::newRow("Kazakh ң") << "kaz" << s("таң") << s("ТАҢ");
        QTest::newRow("Kazakh ө") << "kaz" << s("өз") << s("Өзен");
        QTest::newRow("Kazakh ұ") << "kaz" << s("ұл") << s("Ұлт");
        QTest::newRow("Kazakh ү") << "kaz" << s("үй") << s("Үй");
        QTest::newRow("Kazakh һ") << "kaz" << s("һа") << s("Һауа");
        QTest::newRow("Kazakh і") << "kaz" << s("ін") << s("Іні");
        // "Әже" exists but belongs to "Отбасы". The filter keeps it out of the search while
        // "Мектеп" is chosen.
        QTest::newRow("Kazakh, a word of another topic: nothing") << "kaz" << s("әже") << none;
        QTest::newRow("Kazakh searched as Russian: nothing") << "rus" << s("қа") << none;
    }

    void search()
    {
        QFETCH(QString, button);
        QFETCH(QString, text);
        QFETCH(QString, found);
        ProgramFixture program;
        QVERIFY(startProgram(program));
        Tab tab;
        QVERIFY2(tab.complete(), "a control of the tab is missing");
        tab.chooseTopic(s("Мектеп"));
        // Starts from a word that none of the searches looks for. A search that finds something
        // must leave this row, and one that finds nothing must stay on it.
        QVERIFY(DataModule2->tblLeksika->locate(QStringLiteral("kaz"), s("Дәптер")));

        tab.search(button == u"rus" ? tab.rus : tab.kaz, text);
        RowSource *words = DataModule2->tblLeksika;
        QCOMPARE(words->text(QStringLiteral("kaz")), found);
        // The record number counts within the filtered rows and is the same as the grid's row, so
        // it can index the model directly.
        QCOMPARE(tab.grid->model()->index(words->recordNo(), 0).data().toString(), found); // shown as stored, ё kept
        QCOMPARE(tab.grid->markedRow(), words->recordNo());
        QCOMPARE(tab.grid->currentIndex().row(), words->recordNo());
        // The focus goes to the grid after every search, the rows that find nothing included.
        QCOMPARE(QApplication::focusWidget(), tab.grid);
        QCOMPARE(tab.edit->text(), text); // the search keeps its text
        QCOMPARE(words->filter(), s("tema='Мектеп'"));
        QVERIFY(program.messages.shown.isEmpty());
    }

    // The search works on the table and does not need the grid. With no topic chosen it runs over
    // all words, and the focus must not be sent to a hidden control.
    void searchWhileTheGridIsHidden()
    {
        ProgramFixture program;
        QVERIFY(startProgram(program));
        Tab tab;
        QVERIFY2(tab.complete(), "a control of the tab is missing");
        tab.search(tab.kaz, s("өз"));
        QCOMPARE(DataModule2->tblLeksika->text(QStringLiteral("rus")), s("Река"));
        QVERIFY(tab.grid->isHidden());
        QVERIFY(QApplication::focusWidget() != tab.grid);
        QVERIFY(program.messages.shown.isEmpty());

        // The grid shows the words of the topic chosen next, from their first.
        tab.chooseTopic(s("Отбасы"));
        // The search had left the table on "Өзен", which is not in this topic. Setting the filter
        // must bring the current row to the topic's first word.
        QCOMPARE(DataModule2->tblLeksika->text(QStringLiteral("kaz")), s("Әже"));
        QCOMPARE(tab.grid->markedRow(), 0);
    }

    // The first five actions empty the box and the last two keep it, so both sides of the rule are
    // tested by the same steps.
    void searchBoxIsEmptied_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("a click into it") << "edit" << true;
        QTest::newRow("a click on the group's caption") << "caption" << true;
        QTest::newRow("a click left of the box") << "left" << true;
        QTest::newRow("choosing a topic") << "topic" << true;
        QTest::newRow("entering the tab") << "enter" << true;
        QTest::newRow("a search keeps it") << "search" << false;
        QTest::newRow("a click on the tree beside the nodes keeps it") << "beside" << false;
    }

    void searchBoxIsEmptied()
    {
        QFETCH(QString, action);
        QFETCH(bool, emptied);
        ProgramFixture program;
        QVERIFY(startProgram(program));
        Tab tab;
        QVERIFY2(tab.complete(), "a control of the tab is missing");
        // The topic is chosen before the text is typed, because choosing one empties the box.
        tab.chooseTopic(s("Мектеп"));
        tab.edit->setFocus(Qt::MouseFocusReason);
        typeText(tab.edit, s("қала"));
        QCOMPARE(tab.edit->text(), s("қала"));

        if (action == u"edit") {
            QTest::mouseClick(tab.edit, Qt::LeftButton, {}, QPoint(10, tab.edit->height() / 2));
        } else if (action == u"caption") {
            // Four pixels from the top is the line of the caption, so the click reaches the group
            // itself and none of its children.
            QTest::mouseClick(tab.find, Qt::LeftButton, {}, QPoint(20, 4));
        } else if (action == u"left") {
            const QPoint p(30, tab.edit->geometry().center().y());
            // Makes sure that nothing lies at this point. A child there would take the click, and
            // the group's own handling would not be tested.
            QVERIFY(!tab.find->childAt(p));
            QTest::mouseClick(tab.find, Qt::LeftButton, {}, p);
        } else if (action == u"topic") {
            tab.chooseTopic(s("Отбасы"));
        } else if (action == u"enter") {
            tab.enter(1);
            tab.enter(2);
        } else if (action == u"search") {
            // No Russian word begins with "қала", so this also shows that the text is kept when a
            // search finds nothing.
            QTest::mouseClick(tab.rus, Qt::LeftButton);
        } else if (action == u"beside") {
            // Leaving and returning drops the selected node, so the click beside the nodes finds
            // none. It also empties the box, which is why the text is typed a second time.
            tab.enter(0);
            tab.enter(2);
            typeText(tab.edit, s("қала"));
            clickBesideNodes(tab.tree);
        }
        QCOMPARE(tab.edit->text().isEmpty(), emptied);
        QVERIFY(program.messages.shown.isEmpty());
    }

    // Separates what a visit keeps from what it resets. The topic's filter, the words and the
    // visible grid stay, while the print layout, the search text and the tree's selection are
    // cleared.
    void leavingAndComingBackKeepsTheTopic()
    {
        ProgramFixture program;
        QVERIFY(startProgram(program));
        Tab tab;
        QVERIFY2(tab.complete(), "a control of the tab is missing");
        tab.chooseTopic(s("Отбасы"));
        const QStringList words = tab.shownWords();
        const QStringList topics = tab.tree->nodeTexts();
        // Chooses a layout and types a text, so that their empty state after the return comes from
        // a reset and not from never having been set.
        QTest::mouseClick(tab.layout->button(1), Qt::LeftButton);
        QCOMPARE(tab.layout->itemIndex(), 1);
        typeText(tab.edit, s("ата"));

        tab.enter(3);
        tab.enter(2);
        QVERIFY(tab.grid->isVisible());
        QVERIFY(tab.panel6->isVisible());
        QCOMPARE(DataModule2->tblLeksika->filter(), s("tema='Отбасы'"));
        QCOMPARE(tab.shownWords(), words);
        QCOMPARE(tab.layout->itemIndex(), -1);
        QVERIFY(tab.edit->text().isEmpty());
        QCOMPARE(tab.tree->nodeTexts(), topics);
        QVERIFY(!tab.tree->selectedText());

        // A topic chosen meanwhile on the teacher's vocabulary tab is what the
        // grid shows on the next visit.
        tab.enter(0);
        // Sets the filter directly on tblLeksika, the table the grid reads. The tab must show that
        // filter's words and not go back to the topic last clicked in its own tree.
        showTopic(DataModule2->tblLeksika, s(Apostrophe));
        tab.enter(2);
        QCOMPARE(tab.shownWords(), (QStringList{s("сөз/слово"), s("сөйлем/предложение")}));
        QCOMPARE(tab.grid->markedRow(), 0);
        QVERIFY(program.messages.shown.isEmpty());
    }

    void otherBoxesShareTheClickHandler_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("boxTab");
        QTest::newRow("password box") << "Edit2" << 4;
        QTest::newRow("name box of the test") << "Edit3" << 3;
    }

    // A click into either of these boxes empties the search box of the vocabulary tab but must
    // leave the clicked box's own text alone.
    void otherBoxesShareTheClickHandler()
    {
        QFETCH(QString, box);
        QFETCH(int, boxTab);
        ProgramFixture program;
        QVERIFY(startProgram(program));
        Tab tab;
        QVERIFY2(tab.complete(), "a control of the tab is missing");
        tab.enter(boxTab);
        auto *other = qobject_cast<QLineEdit *>(Form1->findChild<QLineEdit *>(box));
        if (!other)
            QSKIP("the box is not on the main window yet");
        // Both boxes get a text first, since the test needs to see one of them emptied and the
        // other kept.
        tab.edit->setText(QStringLiteral("x"));
        other->setText(s("Асанова"));
        // Sent to the box itself: its tab need not be on show.
        const QPointF at(5, other->height() / 2);
        // The press reports the left button as held down and the release reports no button held,
        // as in a real click.
        QMouseEvent press(QEvent::MouseButtonPress, at, other->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, other->mapToGlobal(at), Qt::LeftButton, {}, {});
        QCoreApplication::sendEvent(other, &press);
        QCoreApplication::sendEvent(other, &release);
        QCOMPARE(other->text(), s("Асанова"));
        QVERIFY(tab.edit->text().isEmpty());
    }

    // Tests the control by itself: setting the index from code and clicking a button must lead to
    // the same state, but only the click may raise the signal.
    void radioGroupItemIndex()
    {
        ProgramFixture program;
        QVERIFY(startProgram(program));
        Tab tab;
        QVERIFY2(tab.complete(), "a control of the tab is missing");
        // The spy is attached before the first change, or a signal raised by setItemIndex(2) would
        // go unnoticed.
        QSignalSpy clicks(tab.layout, &RadioGroup::Click);
        tab.layout->setItemIndex(2);
        QCOMPARE(tab.layout->itemIndex(), 2);
        QCOMPARE(clicks.count(), 0); // only the user's choice raises Click
        QTest::mouseClick(tab.layout->button(0), Qt::LeftButton);
        QCOMPARE(tab.layout->itemIndex(), 0);
        QCOMPARE(clicks.count(), 1);
        tab.layout->setItemIndex(-1);
        QCOMPARE(tab.layout->itemIndex(), -1);
        // Looks at the buttons as well as the index. Qt keeps one button of an exclusive set
        // checked, so clearing them all takes more than resetting a number.
        for (int i = 0; i < 3; ++i)
            QVERIFY(!tab.layout->button(i)->isChecked());
        tab.layout->setItemIndex(3); // out of range: none chosen
        QCOMPARE(tab.layout->itemIndex(), -1);
    }
};

int main(int argc, char **argv)
{
    // The same test object is passed on for the runs. It keeps no state of its own, and the
    // outcome becomes the program's exit code.
    prepareApplication();
    QApplication app(argc, argv);
    TestVocabulary test;
    return runOnBothEngines(&test, argc, argv);
}
#include "tst_vocabulary.moc"
