// The data-aware grid on its own, over the data module's real data sources.
#include "app/startup.h"
#include "data/datasource.h"
#include "data/errors.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "support/messages.h"
#include "support/testdb.h"
#include "ui/controls/dbgrid.h"
#include "ui/main/topicfilter.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A window with two grids on one data source, as the student's and the
// teacher's vocabulary grids are.
struct Window
{
    // readOnly reaches the first grid alone; the second keeps its default. Activation is merely
    // requested here, so a test that sends keys or clicks first waits with qWaitForWindowActive().
    explicit Window(DataSource *ds, bool readOnly = false)
    {
        auto *layout = new QVBoxLayout(&widget);
        grid = new DBGrid(&widget);
        grid->setObjectName(QStringLiteral("DBGrid1"));
        other = new DBGrid(&widget);
        other->setObjectName(QStringLiteral("DBGrid2"));
        elsewhere = new QLineEdit(&widget);
        layout->addWidget(grid);
        layout->addWidget(other);
        layout->addWidget(elsewhere);
        grid->setReadOnly(readOnly);
        grid->setTitleRow(false);
        grid->setDataSource(ds);
        other->setDataSource(ds);
        widget.resize(900, 600);
        widget.show();
        widget.activateWindow();
    }
    // The grids, the line edit and the layout are children of this widget and go with it, so the
    // raw pointers below hold as long as the Window does.
    QWidget widget;
    DBGrid *grid;
    DBGrid *other;
    QLineEdit *elsewhere;
};

// Typed keys with their text, as a keyboard with a Kazakh layout sends them.
void typeText(QWidget *widget, const QString &text)
{
    // Each character goes as one key click that carries its text, and the text is what a line edit
    // inserts. The key code is the upper-case letter's code point, which for Latin letters equals
    // the Qt::Key constant: "a" gives 0x41, Key_A.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

void clickCell(DBGrid *grid, int row, int column)
{
    // The cell is scrolled into view before its rectangle is taken, because visualRect() depends
    // on the scroll position and a click outside the viewport would hit no cell. The rectangle is
    // in viewport coordinates, so the viewport gets the click.
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

// Enter in the editor; the view commits it once the event is done.
bool commitEditor(DBGrid *grid, QLineEdit *editor)
{
    // True means that the editor has closed and the focus is back in the grid, not that the value
    // was accepted: a refused date passes here too. False means the wait ran out.
    QTest::keyClick(editor, Qt::Key_Return);
    return QTest::qWaitFor([grid] { return QApplication::focusWidget() == grid; });
}

// Edits the grid's current cell. If F2 opens no editor, the focus is not on a QLineEdit and the
// cast gives null, which callers have to check.
QLineEdit *openEditor(DBGrid *grid)
{
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    return qobject_cast<QLineEdit *>(QApplication::focusWidget());
}

// F2, the cell's text replaced by the given one, Enter.
bool typeInCell(DBGrid *grid, const QString &text)
{
    QLineEdit *editor = openEditor(grid);
    if (!editor)
        return false;
    // With all the text selected the first key replaces the old value. The keys arrive one by one,
    // so a limit on the editor's length acts as it would for a user.
    editor->selectAll();
    typeText(editor, text);
    return commitEditor(grid, editor);
}

QString cell(const DBGrid *grid, int row, int column)
{
    return grid->model()->index(row, column).data().toString();
}

} // namespace

// Runs each test on a database and data module of its own, so a test may change or delete rows
// without a trace in the next. Results are compared in three places: the row source, the two
// grids, and the table read through m_db.
class TestDBGrid : public QObject
{
    Q_OBJECT

private:
    // Filled by init() in the order of declaration and released by cleanup() in reverse, so the
    // data module goes while its database still exists.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<WorkingDirectory> m_cwd;
    std::unique_ptr<TDataModule2> m_data;
    std::unique_ptr<MessageRecorder> m_messages;

    // Valid between init() and cleanup() only. A move made through words() shows in the grids set
    // on wordSource().
    RowSource *words() const { return m_data->tblLeksika; }
    DataSource *wordSource() const { return m_data->DataSource2; }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        // Inserted in this order, so without a topic filter grid row n holds id n + 1: "екі" is
        // row 1 and id 2. Four rows have the topic "Сандар" and two "Түстер"; the tests count on
        // both numbers.
        const char *rows[][3] = {
            {"бір", "один", "Сандар"},   {"екі", "два", "Сандар"},     {"үш", "три", "Сандар"},
            {"төрт", "четыре", "Сандар"}, {"қызыл", "красный", "Түстер"}, {"ақ", "белый", "Түстер"},
        };
        for (const auto &r : rows)
            m_db->exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES (?, ?, ?)"),
                       {s(r[0]), s(r[1]), s(r[2])});
        m_db->exec(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES (?, ?, ?, ?)"),
                   {s("Асанова Айгүл"), QStringLiteral("2024-05-17"), 20, QStringLiteral("B+")});
        // The working directory is set before the data module is made. The message recorder comes
        // last, so m_messages->shown starts without anything from the set-up.
        m_cwd = std::make_unique<WorkingDirectory>(m_db->folder());
        m_data = std::make_unique<TDataModule2>();
        m_data->DataModuleCreate();
        m_messages = std::make_unique<MessageRecorder>();
    }

    void cleanup()
    {
        m_messages.reset();
        m_data.reset();
        m_cwd.reset();
        m_db.reset();
    }

    void showsTheVisibleFields()
    {
        Window w(wordSource(), true);
        QAbstractItemModelTester tester(wordSource(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A row of Leksika has more fields than these, id and tema among them; kaz and rus are the
        // visible ones.
        QCOMPARE(w.grid->model()->columnCount(), 2);
        QCOMPARE(cell(w.grid, 0, 0), s("бір"));
        QCOMPARE(cell(w.grid, 0, 1), s("один"));
        QVERIFY(w.grid->horizontalHeader()->isHidden());
        QVERIFY(w.grid->showGrid());
        QVERIFY(w.grid->tabKeyNavigation());
        QVERIFY(w.grid->verticalHeader()->isVisible());
        QVERIFY(w.grid->verticalHeader()->width() <= 16); // a narrow indicator column
        // As wide as 50 characters.
        const int digit = w.grid->fontMetrics().horizontalAdvance(u'0');
        QVERIFY(w.grid->columnWidth(0) >= 50 * digit);
        QCOMPARE(w.grid->columnWidth(1), w.grid->columnWidth(0));

        // The results register: every field under its title, the date as a date.
        DBGrid results;
        results.setDataSource(m_data->DataSource7);
        QVERIFY(results.hasTitleRow());
        QStringList titles;
        for (int c = 0; c < results.model()->columnCount(); ++c)
            titles << results.model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{s("№"), s("ФИО студента"), s("Дата"), s("Кол-во"), s("Оценка")}));
        const QModelIndex date = results.model()->index(0, 2);
        // The text on screen comes from the delegate, so it is asked to format the model's value.
        // Passing the C locale shows that day.month.year does not depend on the locale.
        QCOMPARE(static_cast<QStyledItemDelegate *>(results.itemDelegate())->displayText(date.data(), QLocale::c()),
                 QStringLiteral("17.05.2024"));
        QVERIFY(!(results.model()->flags(results.model()->index(0, 0)) & Qt::ItemIsEditable)); // "№"
    }

    void gridFollowsTheRowSource()
    {
        Window w(wordSource(), true);
        QCOMPARE(w.grid->markedRow(), 0);
        QCOMPARE(w.grid->currentIndex().row(), 0);
        QCOMPARE(w.grid->indicator(), DBGrid::Indicator::Browse);

        // "тр" is just the beginning of "три", the third word, so the partial match stops at row
        // 2.
        words()->locate(QStringLiteral("rus"), s("тр"), RowSource::CaseInsensitive | RowSource::PartialKey);
        QCOMPARE(words()->recordNo(), 2);
        QCOMPARE(w.grid->currentIndex().row(), 2);
        words()->last();
        QCOMPARE(w.grid->markedRow(), 5);
        QCOMPARE(w.other->currentIndex().row(), 5);

        // A hidden grid follows too, and shows the row when it is shown.
        w.grid->hide();
        // The grid was hidden on row 5, and these two calls leave the source on row 1. A grid that
        // skipped moves while hidden would still give 5.
        words()->first();
        words()->next();
        QCOMPARE(w.grid->currentIndex().row(), 1);
        w.grid->show();
        QCOMPARE(w.grid->markedRow(), 1);

        showTopic(words(), s("Түстер"));
        // The filter leaves "қызыл" and "ақ". Row numbers count within the filtered rows, so
        // "қызыл", row 4 before, is now row 0.
        QCOMPARE(w.grid->model()->rowCount(), 2);
        QCOMPARE(w.grid->currentIndex().row(), 0);
        QCOMPARE(cell(w.grid, 0, 0), s("қызыл"));
        QVERIFY(m_messages->shown.isEmpty());
    }

    void userMovesTheRowSource_data()
    {
        // action picks a branch in the test, which has the clicked row and column in its own code;
        // row and column here are where the grid must stand afterwards. Change the two together.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("click on a cell") << "click" << 3 << 1;
        QTest::newRow("click in the indicator column") << "indicator" << 4 << 0;
        QTest::newRow("Down twice") << "down" << 2 << 0;
        QTest::newRow("Tab to the next cell") << "tab" << 0 << 1;
        QTest::newRow("Tab past the row's end") << "tab tab" << 1 << 0;
        QTest::newRow("Tab at the last cell stays") << "last tab" << 5 << 1;
    }

    void userMovesTheRowSource()
    {
        QFETCH(QString, action);
        QFETCH(int, row);
        QFETCH(int, column);
        Window w(wordSource(), true);
        QVERIFY(QTest::qWaitForWindowActive(&w.widget));
        w.grid->setFocus();
        if (action == u"click") {
            clickCell(w.grid, 3, 1);
        } else if (action == u"indicator") {
            // The indicator column is the vertical header, and one pixel below the top of section
            // 4 is still inside that section.
            QHeaderView *indicator = w.grid->verticalHeader();
            QTest::mouseClick(indicator->viewport(), Qt::LeftButton, {},
                              QPoint(indicator->width() / 2, indicator->sectionViewportPosition(4) + 1));
        } else if (action == u"down") {
            QTest::keyClick(w.grid, Qt::Key_Down);
            QTest::keyClick(w.grid, Qt::Key_Down);
        } else if (action.startsWith(u"last")) {
            // Two Tabs, although the action names one: from column 0 of row 5 the first goes to
            // column 1, and the second finds no further cell. This branch has to stay ahead of the
            // last one, which would send a single Tab.
            words()->last();
            QTest::keyClick(w.grid, Qt::Key_Tab);
            QTest::keyClick(w.grid, Qt::Key_Tab);
        } else {
            // One Tab for each "tab" in the name: "tab tab" goes from (0, 0) to (0, 1) and on to
            // (1, 0).
            for (int i = 0; i < action.count(u"tab"); ++i)
                QTest::keyClick(w.grid, Qt::Key_Tab);
        }
        QCOMPARE(words()->recordNo(), row);
        QCOMPARE(w.grid->currentIndex().row(), row);
        QCOMPARE(w.grid->currentIndex().column(), column);
        QCOMPARE(w.grid->markedRow(), row);
        QCOMPARE(w.other->markedRow(), row); // the other grid on the data source moves too
        QCOMPARE(w.other->currentIndex().row(), row);
        QCOMPARE(words()->state(), RowSource::State::Browse);
    }

    void twoGridsShareRowsFilterAndCurrentRow()
    {
        Window w(wordSource());
        QVERIFY(QTest::qWaitForWindowActive(&w.widget));
        showTopic(words(), s("Сандар"));
        QCOMPARE(w.grid->model()->rowCount(), 4);
        QCOMPARE(w.other->model()->rowCount(), 4);
        clickCell(w.other, 2, 0);
        QCOMPARE(words()->recordNo(), 2);
        QCOMPARE(w.grid->markedRow(), 2);
        clickCell(w.grid, 1, 1);
        QCOMPARE(w.other->currentIndex().row(), 1);

        // An edit in one shows in the other at once, and is written by a move from either.
        QVERIFY(typeInCell(w.other, s("екеу")));
        // The second grid kept column 0 from its own click on (2, 0) and took row 1 from the click
        // in the first grid, so the text went into (1, 0).
        QCOMPARE(cell(w.grid, 1, 0), s("екеу"));
        QCOMPARE(w.grid->indicator(), DBGrid::Indicator::Edit);
        clickCell(w.grid, 3, 0);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT kaz FROM Leksika WHERE id = 2")).toString(), s("екеу"));
        QCOMPARE(w.other->indicator(), DBGrid::Indicator::Browse);
        QVERIFY(m_messages->shown.isEmpty());
    }

    void inPlaceEditIsWrittenAtTheNextMove()
    {
        Window w(wordSource());
        QVERIFY(QTest::qWaitForWindowActive(&w.widget));
        clickCell(w.grid, 1, 1);
        QVERIFY(typeInCell(w.grid, s("пара")));
        QCOMPARE(words()->state(), RowSource::State::Edit);
        QCOMPARE(cell(w.grid, 1, 1), s("пара"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT rus FROM Leksika WHERE id = 2")).toString(), s("два"));

        // Typing straight into a cell replaces it as well.
        QTest::keyClick(w.grid, Qt::Key_Left);
        QCOMPARE(words()->state(), RowSource::State::Edit); // a move within the row writes nothing
        // The first letter goes to the grid and opens the editor with it; the rest must go to the
        // editor, found through the focus. Together they give "екеу".
        typeText(w.grid, s("е"));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY2(editor, "typing opens no editor");
        typeText(editor, s("кеу"));
        QVERIFY(commitEditor(w.grid, editor));
        QCOMPARE(cell(w.grid, 1, 0), s("екеу"));

        QTest::keyClick(w.grid, Qt::Key_Up);
        QCOMPARE(words()->recordNo(), 0);
        // Both changed cells of the row are written by this one move, although they were edited
        // one after the other.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT kaz || '/' || rus FROM Leksika WHERE id = 2")).toString(),
                 s("екеу/пара"));

        // Opening a cell and leaving it unchanged puts nothing into editing; Esc drops a change.
        QVERIFY(typeInCell(w.grid, s("бір")));
        QCOMPARE(words()->state(), RowSource::State::Browse);
        QVERIFY(typeInCell(w.grid, s("бірінші")));
        // The editor is closed by now, so this Esc goes to the grid and takes back the pending
        // change of the row, not just the text in a box.
        QTest::keyClick(w.grid, Qt::Key_Escape);
        QCOMPARE(words()->state(), RowSource::State::Browse);
        QCOMPARE(cell(w.grid, 0, 0), s("бір"));
        // This move would write a change that was still pending, so the old text under id 1 shows
        // that Esc really dropped it.
        clickCell(w.grid, 2, 0);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT kaz FROM Leksika WHERE id = 1")).toString(), s("бір"));
        QVERIFY(m_messages->shown.isEmpty());
    }

    void readOnlyGridRefusesEdits()
    {
        Window w(wordSource(), true);
        QVERIFY(QTest::qWaitForWindowActive(&w.widget));
        // Row 5 is the last one, where Down would begin a new row in a grid that allows editing.
        // Each step from here tries another way into a change: typing, F2, double click, edit(),
        // Insert, Down and Ctrl+Delete.
        clickCell(w.grid, 5, 0);
        typeText(w.grid, s("жаңа"));
        QTest::keyClick(w.grid, Qt::Key_F2);
        QTest::mouseDClick(w.grid->viewport(), Qt::LeftButton, {},
                           w.grid->visualRect(w.grid->model()->index(5, 0)).center());
        w.grid->edit(w.grid->model()->index(5, 0));
        QTest::keyClick(w.grid, Qt::Key_Insert);
        QTest::keyClick(w.grid, Qt::Key_Down); // on the last row
        QTest::keyClick(w.grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), w.grid); // no editor opened
        QCOMPARE(words()->state(), RowSource::State::Browse);
        QCOMPARE(words()->recordNo(), 5);
        QCOMPARE(w.grid->model()->rowCount(), 6);
        QCOMPARE(cell(w.grid, 5, 0), s("ақ"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), 6);
        QVERIFY(m_messages->shown.isEmpty()); // not even the delete question
    }

    // The box cuts what the column cannot take; what the database itself
    // refuses is reported when the row is written, and kept.
    void aLongValueIsCutInTheBox()
    {
        Window w(wordSource());
        QVERIFY(QTest::qWaitForWindowActive(&w.widget));
        clickCell(w.grid, 1, 0);
        // 51 letters are typed and 50 stored: the last key finds the box full, so the row is
        // written without an error.
        QVERIFY(typeInCell(w.grid, QString(51, QChar(u'ә'))));
        clickCell(w.grid, 3, 0);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT kaz FROM Leksika WHERE id = 2")).toString(), QString(50, QChar(u'ә')));
        QVERIFY(m_messages->shown.isEmpty());
    }

    void refusedValueIsReportedAndKept()
    {
        // A rule the edit box knows nothing about: an update whose kaz contains "!" is aborted
        // with a message that names kaz.
        m_db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Leksika WHEN new.kaz LIKE '%!%' "
                                  "BEGIN SELECT RAISE(ABORT, 'kaz refused'); END"));
        Window w(wordSource());
        QVERIFY(QTest::qWaitForWindowActive(&w.widget));
        clickCell(w.grid, 1, 0);
        // Five characters, so the box takes it whole; the "!" is what makes the trigger refuse it.
        const QString tooLong = QStringLiteral("қате!");
        QVERIFY(typeInCell(w.grid, tooLong));
        QVERIFY(m_messages->shown.isEmpty()); // set, not yet written

        // The click asks for row 3, but the move first has to write row 1, and that fails. So the
        // source stays on row 1, still editing, with one error shown.
        clickCell(w.grid, 3, 0);
        QCOMPARE(m_messages->errors(), 1);
        QVERIFY2(m_messages->shown[0].text.contains(QStringLiteral("kaz")), qPrintable(m_messages->shown[0].text));
        QCOMPARE(words()->recordNo(), 1);
        QCOMPARE(words()->state(), RowSource::State::Edit);
        // The click may already have chosen row 3 in the view, so the test waits for the current
        // cell to come back.
        QTRY_COMPARE(w.grid->currentIndex().row(), 1);
        QCOMPARE(w.grid->markedRow(), 1);
        QCOMPARE(w.other->currentIndex().row(), 1);
        QCOMPARE(cell(w.grid, 1, 0), tooLong); // nothing typed is lost
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT kaz FROM Leksika WHERE id = 2")).toString(), s("екі"));

        // A move by a handler fails the same way and is reported by its guard.
        QVERIFY_THROWS_EXCEPTION(EngineError, words()->next());
        QCOMPARE(cell(w.grid, 1, 0), tooLong);

        // Corrected, it is written by the next move.
        QLineEdit *editor = openEditor(w.grid);
        QVERIFY(editor);
        // The editor opens with the refused text, not with "екі" from the table, so the user can
        // correct it.
        QCOMPARE(editor->text(), tooLong);
        editor->setText(QStringLiteral("дұрыс"));
        QVERIFY(commitEditor(w.grid, editor));
        clickCell(w.grid, 3, 0);
        QCOMPARE(words()->recordNo(), 3);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT kaz FROM Leksika WHERE id = 2")).toString(), QStringLiteral("дұрыс"));
        // Still the one error from the click: next() threw its failure to the caller and showed no
        // message.
        QCOMPARE(m_messages->errors(), 1);
        m_db->exec(QStringLiteral("DROP TRIGGER refuse"));
    }

    void badDateIsReportedAndKeptInTheCell()
    {
        DBGrid grid;
        grid.setDataSource(m_data->DataSource7);
        grid.resize(900, 300);
        grid.show();
        grid.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        clickCell(&grid, 0, 2);
        // February has no day 31. typeInCell() still returns true, because the focus is back in
        // the grid before the editor opens again.
        QVERIFY(typeInCell(&grid, QStringLiteral("31.02.2024")));
        // Text that is no date is refused when the cell is committed, before any move; the
        // trigger's refusal in refusedValueIsReportedAndKept() came only with the move.
        QCOMPARE(m_messages->errors(), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT data FROM Result")).toString(), QStringLiteral("2024-05-17"));
        // The editor opens again with what was typed.
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QCOMPARE(editor->text(), QStringLiteral("31.02.2024"));
        editor->setText(QStringLiteral("28.02.2024"));
        QVERIFY(commitEditor(&grid, editor));
        // The source is already on its only row, yet first() writes the pending change. The
        // day.month.year text is stored as year-month-day.
        m_data->tblResult->first();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT data FROM Result")).toString(), QStringLiteral("2024-02-28"));
        QCOMPARE(m_messages->errors(), 1);
    }

    void newRowFromTheGrid()
    {
        Window w(wordSource());
        QVERIFY(QTest::qWaitForWindowActive(&w.widget));
        showTopic(words(), s("Түстер"));
        clickCell(w.grid, 1, 0);

        // Insert shows a new row, marked as such in both grids.
        QTest::keyClick(w.grid, Qt::Key_Insert);
        QCOMPARE(w.grid->model()->rowCount(), 3);
        QCOMPARE(w.grid->markedRow(), 2);
        QCOMPARE(w.grid->currentIndex().row(), 2);
        QCOMPARE(w.other->indicator(), DBGrid::Indicator::Insert);
        QVERIFY(typeInCell(w.grid, s("қара")));
        QCOMPARE(cell(w.other, 2, 0), s("қара"));
        // Written by the move; it takes the topic on show and stays in its list.
        QTest::keyClick(w.grid, Qt::Key_Up);
        // Only kaz was typed; tema comes from the topic chosen with showTopic(). Without it the
        // row would not belong in the filtered list.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika WHERE kaz = ? AND tema = ?"),
                              {s("қара"), s("Түстер")}).toInt(), 1);
        QCOMPARE(w.grid->model()->rowCount(), 3);
        QCOMPARE(words()->recordNo(), 1);
        QCOMPARE(w.grid->currentIndex().row(), 1);

        // Down on the last row begins one too; left unchanged it is dropped by a move ...
        QTest::keyClick(w.grid, Qt::Key_Down);
        // The first Down just goes from row 1 to row 2. The second starts on the last row and so
        // begins a new one.
        QCOMPARE(words()->state(), RowSource::State::Browse);
        QTest::keyClick(w.grid, Qt::Key_Down);
        QCOMPARE(words()->state(), RowSource::State::Insert);
        clickCell(w.grid, 0, 1);
        QCOMPARE(words()->state(), RowSource::State::Browse);
        QCOMPARE(w.grid->model()->rowCount(), 3);
        QCOMPARE(words()->recordNo(), 0);
        // ... and when the focus goes to another control.
        QTest::keyClick(w.grid, Qt::Key_Insert);
        QCOMPARE(words()->state(), RowSource::State::Insert);
        w.elsewhere->setFocus(Qt::TabFocusReason);
        QCOMPARE(words()->state(), RowSource::State::Browse);
        QCOMPARE(w.grid->model()->rowCount(), 3);
        // Six rows from init() and "қара": neither of the two untouched new rows reached the
        // table.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), 7);
        QVERIFY(m_messages->shown.isEmpty());
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    void deleteAsksFirst()
    {
        QFETCH(bool, answer);
        Window w(wordSource());
        QVERIFY(QTest::qWaitForWindowActive(&w.widget));
        clickCell(w.grid, 2, 0);
        // The answer has to be set before the key, since the question is put and answered while
        // keyClick() runs.
        m_messages->answer = answer;
        QTest::keyClick(w.grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown[0].kind, MessageBox::Kind::Question);
        QCOMPARE(m_messages->shown[0].text, QStringLiteral("Delete record?"));
        QCOMPARE(m_messages->shown[0].answers, MessageBox::Answers::OkCancel);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika WHERE kaz = ?"), {s("үш")}).toInt(),
                 answer ? 0 : 1);
        QCOMPARE(w.grid->model()->rowCount(), answer ? 5 : 6);
        // The row number is 2 either way. After a delete the next row moves up into the gap, so
        // "төрт" stands where "үш" was; after a cancel nothing moves.
        QCOMPARE(words()->recordNo(), 2);
        QCOMPARE(cell(w.grid, 2, 0), answer ? s("төрт") : s("үш"));
        QCOMPARE(w.grid->currentIndex().row(), 2);
        QCOMPARE(w.other->markedRow(), 2);
    }

    void cellClickComesAfterTheMove()
    {
        Window w(wordSource());
        QVERIFY(QTest::qWaitForWindowActive(&w.widget));
        QList<QPair<int, int>> clicks; // (column, current row then)
        // recordNo() is read inside the handler, so each pair holds the row at the moment of the
        // signal. A signal sent before the move would record row 0 for the first click instead of
        // 4.
        connect(w.grid, &DBGrid::CellClick, this, [&](int column) { clicks.append({column, words()->recordNo()}); });
        clickCell(w.grid, 4, 1);
        clickCell(w.grid, 4, 0);
        // The second click stays on row 4 and still gives a signal: CellClick reports clicks, not
        // changes of row.
        QCOMPARE(clicks, (QList<QPair<int, int>>{{1, 4}, {0, 4}}));
        // The indicator column is no data cell.
        QHeaderView *indicator = w.grid->verticalHeader();
        QTest::mouseClick(indicator->viewport(), Qt::LeftButton, {},
                          QPoint(indicator->width() / 2, indicator->sectionViewportPosition(1) + indicator->sectionSize(1) / 2));
        QCOMPARE(words()->recordNo(), 1);
        QCOMPARE(clicks.size(), 2);
    }
};

// A QApplication has to exist before any test makes a widget. qExec() returns the number of failed
// tests, so the process exits with 0 only when all pass.
int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestDBGrid test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dbgrid.moc"
