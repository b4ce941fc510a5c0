// The record navigator over a small results register, alone and beside a grid.
#include "app/startup.h"
#include "data/datasource.h"
#include "data/rowsource.h"
#include "support/messages.h"
#include "support/testdb.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/dbnavigator.h"

#include "ui_navigatorform.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Object names of the buttons, from left to right. The order counts: the lists of enabled and
// shown buttons are built in it, and the default hints are matched to it by index.
const QStringList AllNames = {QStringLiteral("first"),  QStringLiteral("prior"),  QStringLiteral("next"),
                              QStringLiteral("last"),   QStringLiteral("insert"), QStringLiteral("delete"),
                              QStringLiteral("edit"),   QStringLiteral("post"),   QStringLiteral("cancel"),
                              QStringLiteral("refresh")};

// n counts from 1, as the ids do, while recordNo() counts from 0: row 1 is "Студент 2" with id 2.
QString student(int n)
{
    return QStringLiteral("Студент %1").arg(n);
}

// The register with rows "Студент 1" ... "Студент n", open.
struct Register
{
    // The rows are inserted and the connection name is set before open(), so that the source opens
    // on this database with its rows in place. With rows = 0 the table stays empty.
    explicit Register(int rows)
    {
        for (int i = 1; i <= rows; ++i)
            database.exec(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES (?, ?, ?, ?)"),
                          {student(i), QStringLiteral("2024-05-17"), 20, QStringLiteral("B")});
        results.setConnectionName(database.db().connectionName());
        results.open();
    }

    // The names as the table holds them now.
    QStringList stored()
    {
        // Asks the table with a query of its own, past the row source, so a change that is still
        // pending does not show up here.
        QStringList names;
        QSqlQuery q(database.db());
        q.exec(QStringLiteral("SELECT fio FROM Result ORDER BY id"));
        while (q.next())
            names << q.value(0).toString();
        return names;
    }

    // Members are made in this order and destroyed in reverse: the data source goes before the
    // rows it points to, and the rows before the database whose connection they use.
    TestDatabase database;
    RowSource results{QStringLiteral("tblResult"), QStringLiteral("Result")};
    DataSource source{QStringLiteral("DataSource7"), &results};
};

struct Window
{
    // The shared data source is the only link between the two children; neither is told of the
    // other. Tests make the Register before the Window, so the widgets are destroyed first.
    explicit Window(DataSource *ds)
    {
        auto *layout = new QVBoxLayout(&widget);
        grid = new DBGrid(&widget);
        navigator = new DBNavigator(&widget);
        layout->addWidget(grid);
        layout->addWidget(navigator);
        grid->setDataSource(ds);
        navigator->setDataSource(ds);
        widget.resize(700, 260);
        widget.show();
        widget.activateWindow();
    }
    QWidget widget;
    DBGrid *grid;
    DBNavigator *navigator;
};

// Gives null if no direct child has this name. press() checks for that; the two lists below do
// not, so every name in AllNames needs a button, hidden or not.
QToolButton *button(const DBNavigator *navigator, const QString &name)
{
    return navigator->findChild<QToolButton *>(name, Qt::FindDirectChildrenOnly);
}

// A click on each named button in turn; "close" closes the row source instead.
void press(DBNavigator *navigator, const QString &names)
{
    // An empty string presses nothing. A click on a disabled button has no effect, which lets a
    // test try "next" on the last row. For an unknown name QVERIFY2 marks the test as failed but
    // returns from press() only.
    for (const QString &name : names.split(u' ', Qt::SkipEmptyParts)) {
        if (name == u"close") {
            navigator->dataSource()->rowSource()->close();
            continue;
        }
        QToolButton *b = button(navigator, name);
        QVERIFY2(b, qPrintable(name));
        QTest::mouseClick(b, Qt::LeftButton);
    }
}

QString enabledButtons(const DBNavigator *navigator)
{
    QStringList on;
    for (const QString &name : AllNames)
        if (button(navigator, name)->isEnabled())
            on << name;
    return on.join(u' ');
}

QStringList shownButtons(const DBNavigator *navigator)
{
    // isVisibleTo() asks whether a button would show along with its navigator, so the answer holds
    // even while the navigator itself is not on screen.
    QStringList shown;
    for (const QString &name : AllNames)
        if (button(navigator, name)->isVisibleTo(navigator))
            shown << name;
    return shown;
}

bool rowIsShown(DBGrid *grid, int row)
{
    // Column 1 holds fio. The centre of the cell decides, so a row cut off slightly at the edge
    // still counts as shown.
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    return grid->viewport()->rect().contains(cell.center());
}

void clickCell(DBGrid *grid, int row, int column)
{
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

} // namespace

// Each test makes its own Register and widgets, so no set-up is shared. Most actions go in through
// the buttons; results are read from the row source, the grid and the table.
class TestDBNavigator : public QObject
{
    Q_OBJECT

private slots:
    void enabledStatesFollowTheRowSource_data()
    {
        // pressed lists the buttons to click in turn, row is the recordNo() afterwards, with -1
        // for no current row, and enabled is the exact list expected, in the order of AllNames.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("enabled");
        // post and cancel are missing from all three, since nothing is being edited or inserted.
        // Moves that lead nowhere are off: first and prior on the first row, next and last on the
        // last.
        const QString all = QStringLiteral("first prior next last insert delete edit refresh");
        const QString atFirst = QStringLiteral("next last insert delete edit refresh");
        const QString atLast = QStringLiteral("first prior insert delete edit refresh");
        QTest::newRow("empty table") << 0 << "" << -1 << "insert refresh";
        QTest::newRow("first row") << 3 << "" << 0 << atFirst;
        QTest::newRow("middle row") << 3 << "next" << 1 << all;
        QTest::newRow("last row") << 3 << "last" << 2 << atLast;
        QTest::newRow("prior from the last") << 3 << "last prior" << 1 << all;
        QTest::newRow("back to the first") << 3 << "last first" << 0 << atFirst;
        // With two rows the first click goes to row 1, where next is disabled, and the second does
        // nothing.
        QTest::newRow("next stops at the last") << 2 << "next next" << 1 << atLast;
        QTest::newRow("single row") << 1 << "" << 0 << "insert delete edit refresh";
        QTest::newRow("last row deleted") << 3 << "last delete" << 1 << atLast;
        QTest::newRow("one of two deleted") << 2 << "delete" << 0 << "insert delete edit refresh";
        QTest::newRow("only row deleted") << 1 << "delete" << -1 << "insert refresh";
        // recordNo() stays at 0, the row on which insert was pressed, but the new row counts as
        // the last: first and prior are on, next and last are off. In an empty table there is no
        // row to go back to, so all four are off.
        QTest::newRow("inserting") << 3 << "insert" << 0 << "first prior insert delete post cancel refresh";
        QTest::newRow("inserting into an empty table") << 0 << "insert" << -1 << "insert delete post cancel refresh";
        QTest::newRow("insert cancelled") << 3 << "next insert cancel" << 1 << all;
        // The moves stay on during an edit, as a move writes it; edit gives way to post and
        // cancel.
        QTest::newRow("editing") << 3 << "next edit" << 1 << "first prior next last insert delete post cancel refresh";
        QTest::newRow("edit cancelled") << 3 << "last edit cancel" << 2 << atLast;
        // A closed source differs from an empty one: insert and refresh go off as well.
        QTest::newRow("closed") << 3 << "close" << -1 << "";
    }

    void enabledStatesFollowTheRowSource()
    {
        QFETCH(int, rows);
        QFETCH(QString, pressed);
        QFETCH(int, row);
        QFETCH(QString, enabled);
        Register r(rows);
        MessageRecorder messages;
        DBNavigator navigator;
        navigator.setDataSource(&r.source);
        navigator.show();
        press(&navigator, pressed);
        QCOMPARE(r.results.recordNo(), row);
        QCOMPARE(enabledButtons(&navigator), enabled);
        QCOMPARE(messages.errors(), 0);
    }

    void withoutADataSourceNothingIsEnabled()
    {
        DBNavigator navigator;
        QCOMPARE(enabledButtons(&navigator), QString());
        auto r = std::make_unique<Register>(2);
        navigator.setDataSource(&r->source);
        QCOMPARE(enabledButtons(&navigator), QStringLiteral("next last insert delete edit refresh"));
        // Destroys the data source while the navigator still points to it. No setDataSource() call
        // announces this, so the navigator has to notice by itself and turn its buttons off.
        r.reset();
        QCOMPARE(enabledButtons(&navigator), QString());
    }

    void unreadableRowsLeaveNothingToPress()
    {
        Register r(3);
        r.database.exec(QStringLiteral("DROP TABLE Result")); // after it was opened, before it was read
        DBNavigator navigator;
        navigator.setDataSource(&r.source);
        // The result is that of a closed source, not of an empty table, where insert and refresh
        // stay on.
        QCOMPARE(enabledButtons(&navigator), QString());
    }

    void deleteAsksWithOkAndCancel_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("OK deletes") << true << true << true;
        QTest::newRow("Cancel keeps the row") << true << false << false;
        // answer is false and the row goes all the same: with confirmation off no question is put,
        // so the answer plays no part.
        QTest::newRow("deleted without asking") << false << false << true;
    }

    void deleteAsksWithOkAndCancel()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, answer);
        QFETCH(bool, deleted);
        Register r(3);
        MessageRecorder messages;
        messages.answer = answer;
        DBNavigator navigator;
        navigator.setDataSource(&r.source);
        navigator.setConfirmDelete(confirm);
        press(&navigator, QStringLiteral("next delete"));

        QCOMPARE(messages.shown.size(), confirm ? 1 : 0);
        if (confirm) {
            QCOMPARE(messages.shown[0].kind, MessageBox::Kind::Question);
            QCOMPARE(messages.shown[0].text, QStringLiteral("Delete record?"));
            QCOMPARE(messages.shown[0].answers, MessageBox::Answers::OkCancel);
        }
        const QStringList kept = deleted ? QStringList{student(1), student(3)}
                                         : QStringList{student(1), student(2), student(3)};
        QCOMPARE(r.stored(), kept);
        QCOMPARE(r.results.recordCount(), kept.size());
        // next led to "Студент 2" on row 1. The number is 1 either way: once that row is gone,
        // "Студент 3" moves up into its place.
        QCOMPARE(r.results.recordNo(), 1);
        QCOMPARE(r.results.text(QStringLiteral("fio")), deleted ? student(3) : student(2));
    }

    void failuresAreShownAndLoseNothing_data()
    {
        // setUp chooses how the failure is brought about; message is a part of the text that must
        // be shown, for a value too long the name of its field.
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("message");
        QTest::newRow("delete refused by the database") << "trigger" << "delete" << "Не удалось удалить";
        QTest::newRow("step with a value too long") << "too long" << "next" << "fio";
        QTest::newRow("post with a value too long") << "too long" << "post" << "fio";
    }

    void failuresAreShownAndLoseNothing()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, pressed);
        QFETCH(QString, message);
        Register r(3);
        MessageRecorder messages;
        DBNavigator navigator;
        navigator.setDataSource(&r.source);
        // clicked comes after an action that worked, so a failed press must leave the count at 0.
        QSignalSpy clicks(&navigator, &DBNavigator::clicked);
        // More than fio takes. setValue() accepts it without complaint; the refusal comes when
        // post or a step tries to write the row.
        const QString tooLong(51, QChar(u'ә'));
        if (setUp == u"trigger") {
            // Aborts any DELETE on Result, so the row stays in the table and must stay in the row
            // source too.
            r.database.exec(QStringLiteral("CREATE TRIGGER kept BEFORE DELETE ON Result "
                                           "BEGIN SELECT RAISE(ABORT, 'results are kept'); END"));
        } else {
            r.results.edit();
            r.results.setValue(QStringLiteral("fio"), tooLong);
        }
        press(&navigator, pressed);

        QCOMPARE(messages.errors(), 1);
        QVERIFY2(messages.shown.last().text.contains(message), qPrintable(messages.shown.last().text));
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(r.stored(), (QStringList{student(1), student(2), student(3)}));
        QCOMPARE(r.results.recordNo(), 0);
        QCOMPARE(r.results.recordCount(), 3);
        if (setUp == u"too long") {
            // The refused text is still there to be corrected. It has to be cancelled before the
            // program can go on, or the next step would try to write it and fail again.
            QCOMPARE(r.results.state(), RowSource::State::Edit);
            QCOMPARE(r.results.text(QStringLiteral("fio")), tooLong);
            press(&navigator, QStringLiteral("cancel"));
        }
        // The program goes on.
        press(&navigator, QStringLiteral("next"));
        QCOMPARE(r.results.recordNo(), 1);
        // The failed press is not counted: after "too long" the two are cancel and next, after
        // "trigger" there is just next.
        QCOMPARE(clicks.count(), setUp == u"too long" ? 2 : 1);
        QCOMPARE(messages.errors(), 1);
    }

    void insertEditPostAndCancel_data()
    {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("stored");
        // The posted row gets the highest id and so ends the list, though insert was pressed on
        // the first row.
        QTest::newRow("insert posted") << "insert" << "post" << QStringList{student(1), student(2), QStringLiteral("Жаңа")};
        QTest::newRow("insert cancelled") << "insert" << "cancel" << QStringList{student(1), student(2)};
        QTest::newRow("edit posted") << "edit" << "post" << QStringList{QStringLiteral("Жаңа"), student(2)};
        QTest::newRow("edit cancelled") << "edit" << "cancel" << QStringList{student(1), student(2)};
    }

    void insertEditPostAndCancel()
    {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QStringList, stored);
        Register r(2);
        MessageRecorder messages;
        DBNavigator navigator;
        navigator.setDataSource(&r.source);
        press(&navigator, begin);
        QCOMPARE(r.results.state(), begin == u"insert" ? RowSource::State::Insert : RowSource::State::Edit);
        r.results.setValue(QStringLiteral("fio"), QStringLiteral("Жаңа"));
        press(&navigator, end);
        QCOMPARE(r.results.state(), RowSource::State::Browse);
        QCOMPARE(r.stored(), stored);
        // A cancelled insert must take its row out of the count again: 2, not 3.
        QCOMPARE(r.results.recordCount(), stored.size());
        QVERIFY(messages.shown.isEmpty());
    }

    void refreshReadsTheRowsAgain_data()
    {
        // behindItsBack is SQL run past the row source between the buttons and refresh, empty for
        // none; row, count and current describe the state after refresh.
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("behindItsBack");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("current");
        // refresh goes back to the same record, not the same number: with id 1 gone "Студент 2" is
        // still current, but its row falls from 1 to 0.
        QTest::newRow("the current row stays current")
            << "next" << "DELETE FROM Result WHERE id = 1" << 0 << 2 << student(2);
        // With the current record itself gone the row number is kept, and row 1 is now "Студент
        // 3".
        QTest::newRow("in place of a row deleted") << "next" << "DELETE FROM Result WHERE id = 2" << 1 << 2 << student(3);
        // Row 2 no longer exists, so the last remaining row, 1, becomes current.
        QTest::newRow("the last row deleted") << "last" << "DELETE FROM Result WHERE id = 3" << 1 << 2 << student(2);
        QTest::newRow("a row added") << "last"
                                     << "INSERT INTO Result (fio) VALUES ('Студент 4')" << 2 << 4 << student(3);
        // The pending "Жаңа" is posted before the rows are read, or reading them again would lose
        // it.
        QTest::newRow("a change written first") << "edit" << "" << 0 << 3 << QStringLiteral("Жаңа");
    }

    void refreshReadsTheRowsAgain()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, behindItsBack);
        QFETCH(int, row);
        QFETCH(int, count);
        QFETCH(QString, current);
        Register r(3);
        MessageRecorder messages;
        Window w(&r.source);
        press(w.navigator, pressed);
        if (pressed == u"edit")
            r.results.setValue(QStringLiteral("fio"), QStringLiteral("Жаңа"));
        if (!behindItsBack.isEmpty())
            r.database.exec(behindItsBack);
        press(w.navigator, QStringLiteral("refresh"));
        QCOMPARE(r.results.recordCount(), count);
        // The grid gets no call of its own; it learns of the new rows through the shared data
        // source.
        QCOMPARE(w.grid->model()->rowCount(), count);
        QCOMPARE(r.results.recordNo(), row);
        QCOMPARE(w.grid->markedRow(), row);
        QCOMPARE(r.results.text(QStringLiteral("fio")), current);
        QCOMPARE(r.results.state(), RowSource::State::Browse);
        QCOMPARE(r.stored().size(), count);
        QVERIFY(messages.shown.isEmpty());
    }

    void hintsInOrder()
    {
        DBNavigator navigator;
        const QStringList defaults = {
            QStringLiteral("Первая запись"),   QStringLiteral("Предыдущая запись"), QStringLiteral("Следующая запись"),
            QStringLiteral("Последняя запись"), QStringLiteral("Вставить запись"),   QStringLiteral("Удалить запись"),
            QStringLiteral("Edit record"),      QStringLiteral("Post edit"),         QStringLiteral("Cancel edit"),
            QStringLiteral("Обновить данные"),
        };
        QCOMPARE(navigator.hints(), defaults);
        for (int i = 0; i < AllNames.size(); ++i)
            QCOMPARE(button(&navigator, AllNames[i])->toolTip(), defaults[i]);

        // Shown when the pointer rests on a button, enabled or not.
        navigator.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navigator));
        // Without a data source "last" is disabled, and its hint must show nevertheless. A tooltip
        // appears after a delay, hence the wait on its text.
        QTest::mouseMove(button(&navigator, QStringLiteral("last")));
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Последняя запись"));

        // Empty or missing entries keep the default.
        navigator.setHints({QStringLiteral("В начало"), QString(), QStringLiteral("Дальше")});
        // The second entry was empty and none follows the third, so just indexes 0 and 2 change.
        QStringList expected = defaults;
        expected[0] = QStringLiteral("В начало");
        expected[2] = QStringLiteral("Дальше");
        QCOMPARE(navigator.hints(), expected);
        QCOMPARE(button(&navigator, QStringLiteral("next"))->toolTip(), QStringLiteral("Дальше"));
    }

    void visibleButtons_data()
    {
        // -1 leaves setVisibleButtons() uncalled, so that the default is tested.
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all by default") << -1 << AllNames;
        QTest::newRow("the program's five")
            << int(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next | DBNavigator::Last | DBNavigator::Delete)
            << QStringList{QStringLiteral("first"), QStringLiteral("prior"), QStringLiteral("next"),
                           QStringLiteral("last"), QStringLiteral("delete")};
        QTest::newRow("one") << int(DBNavigator::Refresh) << QStringList{QStringLiteral("refresh")};
    }

    void visibleButtons()
    {
        QFETCH(int, buttons);
        QFETCH(QStringList, shown);
        DBNavigator navigator;
        if (buttons >= 0)
            navigator.setVisibleButtons(DBNavigator::Buttons::fromInt(buttons));
        QCOMPARE(navigator.visibleButtons(), buttons >= 0 ? DBNavigator::Buttons::fromInt(buttons) : DBNavigator::AllButtons);
        // 250 divides evenly among the 10, 5 and 1 buttons of the data rows, giving widths of 25,
        // 50 and 250.
        navigator.resize(250, 25);
        navigator.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navigator));
        QCOMPARE(shownButtons(&navigator), shown);

        // Left to right in their order, sharing the navigator's width.
        int x = 0;
        for (const QString &name : shown) {
            const QRect g = button(&navigator, name)->geometry();
            // Each button starts where the one before it ended, so there is no overlap and no room
            // left for hidden buttons. The last one has to end at 250.
            QCOMPARE(g.x(), x);
            QVERIFY2(qAbs(g.width() - 250 / shown.size()) <= 1, qPrintable(name));
            QCOMPARE(g.height(), 25);
            x = g.x() + g.width();
        }
        QCOMPARE(x, 250);
    }

    void gridAndNavigatorFollowEachOther()
    {
        // 40 rows do not fit into a window 260 pixels high, so going to the last row has to scroll
        // the grid.
        Register r(40);
        MessageRecorder messages;
        Window w(&r.source);
        QVERIFY(QTest::qWaitForWindowActive(&w.widget));
        QSignalSpy clicks(w.navigator, &DBNavigator::clicked);

        press(w.navigator, QStringLiteral("next"));
        QCOMPARE(w.grid->markedRow(), 1);
        QCOMPARE(w.grid->currentIndex().row(), 1);
        press(w.navigator, QStringLiteral("last"));
        QCOMPARE(w.grid->markedRow(), 39);
        QVERIFY(rowIsShown(w.grid, 39));
        QCOMPARE(enabledButtons(w.navigator), QStringLiteral("first prior insert delete edit refresh"));

        // A click in the grid moves the navigator's row too.
        const int above = w.grid->rowAt(w.grid->viewport()->height() / 2);
        // The grid is scrolled to its end, so the row at mid-height is neither row 0 nor row 39. A
        // row strictly between has all four moves enabled once it is clicked; rowAt() gives -1 if
        // no row is there.
        QVERIFY(above > 0 && above < 39);
        clickCell(w.grid, above, 1);
        QCOMPARE(r.results.recordNo(), above);
        QCOMPARE(enabledButtons(w.navigator), QStringLiteral("first prior next last insert delete edit refresh"));
        press(w.navigator, QStringLiteral("prior"));
        QCOMPARE(w.grid->markedRow(), above - 1);

        press(w.navigator, QStringLiteral("first"));
        QCOMPARE(w.grid->markedRow(), 0);
        QVERIFY(rowIsShown(w.grid, 0));
        // next, last, prior and first; the click in the grid moves the row but is no click on the
        // navigator.
        QCOMPARE(clicks.count(), 4);
        QCOMPARE(clicks.last().at(0).value<DBNavigator::Button>(), DBNavigator::First);

        // Ctrl+Delete in the grid asks the navigator's question.
        w.grid->setFocus();
        messages.answer = false;
        QTest::keyClick(w.grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].answers, MessageBox::Answers::OkCancel);
        QCOMPARE(r.stored().size(), 40);
    }

    void typedCellIsWrittenBeforeAStep_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("stored");
        QTest::newRow("next") << "next" << 1 << "Жаңа есім";
        QTest::newRow("post") << "post" << 0 << "Жаңа есім";
        // cancel also reaches text still in the open editor: neither the table nor the grid may
        // keep it.
        QTest::newRow("cancel") << "cancel" << 0 << "Студент 1";
    }

    void typedCellIsWrittenBeforeAStep()
    {
        QFETCH(QString, pressed);
        QFETCH(int, row);
        QFETCH(QString, stored);
        Register r(3);
        MessageRecorder messages;
        Window w(&r.source);
        QVERIFY(QTest::qWaitForWindowActive(&w.widget));
        clickCell(w.grid, 0, 1);
        QTest::keyClick(w.grid, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY2(editor, "F2 opens no editor");
        editor->setText(QStringLiteral("Жаңа есім"));
        QCOMPARE(r.results.state(), RowSource::State::Browse); // not yet given to the row source
        // The navigator nevertheless treats the open editor as an edit: post and cancel are on and
        // edit is off. Otherwise the user could not press post for text still in the box.
        QCOMPARE(enabledButtons(w.navigator), QStringLiteral("next last insert delete post cancel refresh"));

        // The click has to deal with the editor first: next and post pass its text on and write
        // the row, cancel throws it away.
        press(w.navigator, pressed);
        QCOMPARE(r.results.recordNo(), row);
        QCOMPARE(r.results.state(), RowSource::State::Browse);
        QCOMPARE(r.stored().value(0), stored);
        QCOMPARE(w.grid->model()->index(0, 1).data().toString(), stored);
        // The editor is closed and the focus is in the grid, not on the pressed button.
        QCOMPARE(QApplication::focusWidget(), w.grid);
        QVERIFY(messages.shown.isEmpty());
    }

    void madeInAForm()
    {
        Register r(3);
        QWidget form;
        // The form, not the test, chooses the five buttons and the first hint. The data source is
        // given in code after setupUi(), which creates the widgets.
        Ui::NavigatorForm ui;
        ui.setupUi(&form);
        ui.DBGrid1->setDataSource(&r.source);
        ui.DBNavigator1->setDataSource(&r.source);
        form.show();
        QCOMPARE(shownButtons(ui.DBNavigator1),
                 (QStringList{QStringLiteral("first"), QStringLiteral("prior"), QStringLiteral("next"),
                              QStringLiteral("last"), QStringLiteral("delete")}));
        QCOMPARE(ui.DBNavigator1->hints().value(0), QStringLiteral("В начало"));
        QCOMPARE(ui.DBNavigator1->hints().value(1), QStringLiteral("Предыдущая запись"));
        press(ui.DBNavigator1, QStringLiteral("last"));
        QCOMPARE(ui.DBGrid1->markedRow(), 2);
    }
};

// The QApplication is made before the test object, whose tests create widgets. The exit code is
// qExec()'s count of failed tests, 0 when all pass.
int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestDBNavigator test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dbnavigator.moc"
