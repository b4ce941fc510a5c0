/*
 * Keeps a table view's current cell and a row source's current row in step, in both directions,
 * and lets cells be typed into. A user's move arrives in currentChanged and goes on to the row
 * source; a signal from the row source arrives in followRowSource, which sets the cell under
 * m_following so that the move is not sent back. Typed text goes from the delegate to commitText.
 * A refused move or value is only noted, in m_restoreMark or m_failedEdit, and afterUserEvent
 * deals with it once the view has finished its own handling.
 */
#include "ui/controls/dbgrid.h"

#include "data/datasource.h"
#include "data/rowsource.h"
#include "data/values.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/textrules.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>

namespace {

constexpr int IndicatorWidth = 12;

} // namespace

// Cells are shown and edited as plain text; the row source converts it to the
// column's type when it is set.
class DBGrid::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // Set only while reopenFailedEdit opens an editor: setEditorData then shows this text in place
    // of the cell's value.
    std::optional<QString> textOverride;

    QString displayText(const QVariant &value, const QLocale &) const override { return Values::shown(value); }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        const DataSource *ds = m_grid->dataSource();
        const int f = ds ? ds->fieldOfColumn(index.column()) : -1;
        // At most 18 digits, which fit a signed 64-bit integer whatever they are. The pattern also
        // lets an empty text through, so a cell can be cleared.
        if (f >= 0 && ds->rowSource()->fields()[f].type == FieldDef::Type::Integer)
            editor->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("-?\\d{0,18}")), editor));
        else if (f >= 0 && ds->rowSource()->fields()[f].type == FieldDef::Type::Text)
            applyTextRules(editor, ds->rowSource()->fields()[f].size);
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = static_cast<QLineEdit *>(editor);
        if (textOverride)
            line->setText(*textOverride);
        else
            line->setText(Values::shown(index.data(Qt::EditRole)));
    }

    // The model is passed over on purpose: commitText writes through the grid's data source, where
    // a failure can be caught and the text kept.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        m_grid->commitText(index, static_cast<QLineEdit *>(editor)->text());
    }

private:
    DBGrid *m_grid;
};

// The narrow column at the left: a triangle at the current row, an I-beam
// while it is being edited, a star on a new row.
class DBGrid::IndicatorHeader : public QHeaderView
{
public:
    explicit IndicatorHeader(DBGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("indicator"));
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(true);
        setHighlightSections(false);
    }

    QSize sizeHint() const override { return {IndicatorWidth, QHeaderView::sizeHint().height()}; }
    // updateSection is protected in QHeaderView; this lets the grid repaint one row's mark.
    void repaintRow(int row) { updateSection(row); }

protected:
    // A click anywhere in the column moves to that row, also near the lines
    // between rows, which are no resize handles here.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Below the last row there is no section and the result is -1, so a click there moves
        // nothing.
        const int row = logicalIndexAt(event->position().toPoint());
        if (row >= 0)
            m_grid->indicatorPressed(row);
    }
    // Empty, because the base class would start resizing or selecting sections from these events,
    // while the press alone does the work here.
    void mouseMoveEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *) override {}
    void mouseDoubleClickEvent(QMouseEvent *) override {}

    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        // Only the section's background is drawn, not its label, so no row numbers appear.
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        if (logicalIndex != m_grid->markedRow())
            return;

        // The same painter goes on to the other sections, so the pen, hint and transformation set
        // here must not stay on it.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::ButtonText);
        const QPointF c = QRectF(rect).center();
        switch (m_grid->indicator()) {
        case Indicator::Browse: {
            QPainterPath arrow;
            arrow.moveTo(c.x() - 2.5, c.y() - 4.5);
            arrow.lineTo(c.x() + 2.5, c.y());
            arrow.lineTo(c.x() - 2.5, c.y() + 4.5);
            arrow.closeSubpath();
            painter->fillPath(arrow, ink);
            break;
        }
        case Indicator::Edit:
            painter->setPen(QPen(ink, 1.2));
            painter->drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
            painter->drawLine(QPointF(c.x() - 2, c.y() - 5), QPointF(c.x() + 2, c.y() - 5));
            painter->drawLine(QPointF(c.x() - 2, c.y() + 5), QPointF(c.x() + 2, c.y() + 5));
            break;
        case Indicator::Insert:
            painter->setPen(QPen(ink, 1.2));
            // Three strokes through the centre, turned by 0, 60 and 120 degrees, make a star of
            // six points.
            for (int i = 0; i < 3; ++i) {
                painter->save();
                painter->translate(c);
                painter->rotate(60.0 * i);
                painter->drawLine(QPointF(0, -4), QPointF(0, 4));
                painter->restore();
            }
            break;
        case Indicator::None:
            break;
        }
        painter->restore();
    }

private:
    DBGrid *m_grid;
};

DBGrid::DBGrid(QWidget *parent) : QTableView(parent)
{
    m_indicator = new IndicatorHeader(this);
    setVerticalHeader(m_indicator);
    m_delegate = new Delegate(this);
    setItemDelegate(m_delegate);

    setShowGrid(true);
    setTabKeyNavigation(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // m_readOnly is false already, but the call is needed for the edit triggers it sets.
    setReadOnly(false);
    applyRowHeight();

    // The application's signal is used because the focus may leave from an open cell editor, a
    // child of the grid, and then the grid itself gets no focus event. Moves within the grid are
    // sorted out in focusLeft.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (old && (old == this || isAncestorOf(old)))
            focusLeft(now);
    });
}

DBGrid::~DBGrid() = default;

QString DBGrid::deleteQuestion()
{
    return QStringLiteral("Delete record?");
}

bool DBGrid::askToDelete(QWidget *parent)
{
    return MessageBox::question(parent, QStringLiteral("Подтверждение"), deleteQuestion(),
                                MessageBox::Answers::OkCancel);
}

DataSource *DBGrid::dataSource() const
{
    return m_dataSource;
}

void DBGrid::setDataSource(DataSource *dataSource)
{
    setModel(dataSource);
}

void DBGrid::setModel(QAbstractItemModel *model)
{
    // The old source must be let go first, or its signals would go on moving this grid after it
    // shows another one.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    // A model of another kind leaves m_dataSource null: the grid then shows it as a plain table,
    // without a mark and without editing.
    m_dataSource = qobject_cast<DataSource *>(model);

    // Made before the view's own connections, so that the view moving its
    // current cell while rows come and go is not taken for the user's move.
    const auto changing = [this] { m_modelChanging = true; };
    if (m_dataSource) {
        m_connections << connect(m_dataSource, &QAbstractItemModel::rowsAboutToBeInserted, this, changing)
                      << connect(m_dataSource, &QAbstractItemModel::rowsAboutToBeRemoved, this, changing)
                      << connect(m_dataSource, &QAbstractItemModel::modelAboutToBeReset, this, changing);
    }
    QTableView::setModel(model);
    if (!m_dataSource)
        return;

    // Made after the view's own: the grid follows once the view is done.
    const auto changed = [this] {
        m_modelChanging = false;
        // Not forced, so widths the user has dragged survive rows coming and going; they are set
        // anew only if the columns show other fields.
        applyColumnWidths(false);
        followRowSource();
    };
    RowSource *rs = m_dataSource->rowSource();
    m_connections << connect(m_dataSource, &QAbstractItemModel::rowsInserted, this, changed)
                  << connect(m_dataSource, &QAbstractItemModel::rowsRemoved, this, changed)
                  << connect(m_dataSource, &QAbstractItemModel::modelReset, this, changed)
                  << connect(rs, &RowSource::currentChanged, this, &DBGrid::followRowSource)
                  << connect(rs, &RowSource::stateChanged, this, &DBGrid::followRowSource);
    applyColumnWidths(true);
    followRowSource();
}

void DBGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed);
}

void DBGrid::setTitleRow(bool shown)
{
    horizontalHeader()->setVisible(shown);
    applyColumnWidths(true);
}

bool DBGrid::hasTitleRow() const
{
    // isHidden, not isVisible: the header of a grid whose window is not shown yet is not visible,
    // though it has not been hidden.
    return !horizontalHeader()->isHidden();
}

int DBGrid::markedRow() const
{
    return m_dataSource ? m_dataSource->currentRow() : -1;
}

DBGrid::Indicator DBGrid::indicator() const
{
    if (!m_dataSource || markedRow() < 0)
        return Indicator::None;
    switch (m_dataSource->rowSource()->state()) {
    case RowSource::State::Insert:
        return Indicator::Insert;
    case RowSource::State::Edit:
        return Indicator::Edit;
    case RowSource::State::Browse:
        return Indicator::Browse;
    case RowSource::State::Inactive:
        break;
    }
    return Indicator::None;
}

// Moves by way of the current cell, keeping its column, so a press here takes the same path
// through currentChanged as a click on a cell. If the row source refuses, afterUserEvent puts the
// mark back at once.
void DBGrid::indicatorPressed(int row)
{
    if (!model())
        return;
    const QModelIndex current = currentIndex();
    const QModelIndex target = model()->index(row, current.isValid() ? current.column() : 0);
    if (target.isValid())
        setCurrentIndex(target);
    afterUserEvent();
}

void DBGrid::followRowSource()
{
    // While rows change, the view's indexes and the source's rows may not agree. Nothing is lost
    // by leaving: the slot that ends the change clears the flag and calls this again.
    if (m_modelChanging || !m_dataSource || !selectionModel())
        return;
    // The flag belongs to one new row: once that is posted or cancelled, a later insert begun
    // elsewhere must not be dropped by focusLeft.
    if (m_dataSource->rowSource()->state() != RowSource::State::Insert)
        m_insertedHere = false;
    m_restoreMark = false;

    const int row = m_dataSource->currentRow();
    const int columns = m_dataSource->columnCount();
    QModelIndex target;
    if (row >= 0 && row < m_dataSource->rowCount() && columns > 0) {
        const QModelIndex current = currentIndex();
        // The column is kept where it can be: from column 4, a source with only 3 columns gives
        // column 2.
        target = m_dataSource->index(row, current.isValid() ? qBound(0, current.column(), columns - 1) : 0);
    }
    {
        const QScopedValueRollback following(m_following, true);
        if (!target.isValid()) {
            selectionModel()->clear();
        } else if (target != currentIndex() || !selectionModel()->isSelected(target)) {
            // Reached also when the cell is current but not selected, as a current index alone
            // does not highlight it.
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
        }
    }
    updateMarks();
}

// Repaints the row that loses the mark and the one that has it. The latter is repainted even if it
// is the same row, since its state may have gone from browsing to editing. The old row may be
// gone: after 7 was marked and 5 rows are left, it is out of range and skipped.
void DBGrid::updateMarks()
{
    const auto repaint = [this](int row) {
        if (row >= 0 && row < m_indicator->count())
            m_indicator->repaintRow(row);
    };
    const int row = markedRow();
    if (row != m_markedRow) {
        repaint(m_markedRow);
        m_markedRow = row;
    }
    repaint(row);
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous); // commits an open editor first
    // Only the user's moves get past here, not those the grid makes itself or those the view makes
    // while rows change.
    if (m_following || m_modelChanging || !m_dataSource || !current.isValid())
        return;
    // A move to another column of the same row is no move for the row source, so it does not make
    // it write anything.
    if (current.row() != m_dataSource->currentRow())
        moveRowSourceTo(current.row());
}

void DBGrid::moveRowSourceTo(int row)
{
    // Whether the move worked is read from the row reached, not from the call, so a move refused
    // without an exception is noticed too.
    ErrorGuard::run(this, [&] { m_dataSource->rowSource()->moveTo(row); });
    if (m_dataSource && m_dataSource->currentRow() != row) {
        // The row source could not leave its row (a change that cannot be
        // written): the grid goes back to it once this event is done.
        m_restoreMark = true;
        // Queued, as this runs inside the view's own change of the current cell, and setting it
        // again here would nest one change in the other.
        QMetaObject::invokeMethod(this, [this] { afterUserEvent(); }, Qt::QueuedConnection);
    }
}

// Runs at the end of the mouse handlers as well as from the queued calls; whichever comes first
// does the work and the other finds nothing noted. The mark goes back before the editor reopens,
// since moving the current cell afterwards would close it again.
void DBGrid::afterUserEvent()
{
    if (m_restoreMark)
        followRowSource();
    if (m_failedEdit)
        reopenFailedEdit();
}

bool DBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Only the row source's current row opens for typing. After a refused move the view's current
    // cell is for a moment in another row, and text typed there would go to the wrong one.
    if (m_readOnly || !m_dataSource || !index.isValid() || index.row() != m_dataSource->currentRow())
        return false;
    return QTableView::edit(index, trigger, event);
}

void DBGrid::commitText(const QModelIndex &index, const QString &text)
{
    if (m_readOnly || !m_dataSource || !index.isValid())
        return;
    // Opening and closing a cell without typing leaves the row as it was.
    if (text == Values::shown(index.data(Qt::EditRole)))
        return;
    try {
        // setData is expected to throw when the text cannot be taken, and so its result is not
        // looked at.
        m_dataSource->setData(index, text);
    } catch (...) {
        ErrorGuard::report(this, std::current_exception());
        // What was typed comes back in the cell to be corrected.
        m_failedEdit = FailedEdit{index.row(), index.column(), text};
        // The view is still closing the editor that called this, so a new one can open only after
        // the event.
        QMetaObject::invokeMethod(this, [this] { afterUserEvent(); }, Qt::QueuedConnection);
    }
}

void DBGrid::reopenFailedEdit()
{
    if (!m_failedEdit || !m_dataSource)
        return;
    const FailedEdit failed = *m_failedEdit;
    // Cleared before anything else happens, because moves and messages below can lead back to
    // afterUserEvent, which would start reopening a second time.
    m_failedEdit.reset();
    const QModelIndex index = m_dataSource->index(failed.row, failed.column);
    if (!index.isValid() || m_readOnly)
        return;
    // The user may have gone on to another row in the meantime, and edit refuses any but the
    // current one. If the row source will not go back, the typed text is given up and the mark
    // simply follows.
    if (m_dataSource->currentRow() != failed.row) {
        ErrorGuard::run(this, [&] { m_dataSource->rowSource()->moveTo(failed.row); });
        if (m_dataSource->currentRow() != failed.row) {
            followRowSource();
            return;
        }
    }
    {
        const QScopedValueRollback following(m_following, true);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    updateMarks();
    // The editor is filled while edit runs, so the override is needed just for that call; left
    // set, it would show up in the next cell opened.
    m_delegate->textOverride = failed.text;
    edit(index);
    m_delegate->textOverride.reset();
}

QModelIndex DBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Tab stops at the last cell and Shift+Tab at the first, instead of wrapping.
    const QModelIndex current = currentIndex();
    if (model() && current.isValid()) {
        const bool last = current.row() == model()->rowCount() - 1 && current.column() == model()->columnCount() - 1;
        const bool first = current.row() == 0 && current.column() == 0;
        if ((cursorAction == MoveNext && last) || (cursorAction == MovePrevious && first))
            return current;
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    if (m_dataSource && !m_readOnly) {
        // The keypad's Insert, Del and arrows carry an extra modifier, which would make the exact
        // comparisons below fail.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        const RowSource::State state = m_dataSource->rowSource()->state();
        const int key = event->key();
        if (key == Qt::Key_Insert && modifiers == Qt::NoModifier) {
            beginInsert();
            return;
        }
        if (key == Qt::Key_Delete && modifiers == Qt::ControlModifier) {
            deleteCurrentRow();
            return;
        }
        // In other states Esc goes on to the view.
        if (key == Qt::Key_Escape && modifiers == Qt::NoModifier
            && (state == RowSource::State::Insert || state == RowSource::State::Edit)) {
            cancelChanges();
            return;
        }
        // Down from the last row begins a new one.
        if (key == Qt::Key_Down && modifiers == Qt::NoModifier && state == RowSource::State::Browse
            && m_dataSource->currentRow() == m_dataSource->rowCount() - 1) {
            // With 5 rows this is Down on row 4. A row being inserted or edited does not count, so
            // holding the key down does not pile up new rows; the key goes to the view instead.
            beginInsert();
            return;
        }
    }
    QTableView::keyPressEvent(event);
    afterUserEvent();
}

void DBGrid::keyboardSearch(const QString &)
{
    // Typing never moves to another row.
}

void DBGrid::mousePressEvent(QMouseEvent *event)
{
    // Taken before the view handles the press, which can move the row source and so insert or
    // remove rows. Being persistent, the index follows its row through that, or turns invalid if
    // the row goes.
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex();
    QTableView::mousePressEvent(event);
    afterUserEvent();
}

void DBGrid::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
    // Dragging can change the current cell as a press does, so a refused move has to be undone
    // here as well.
    afterUserEvent();
}

void DBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    afterUserEvent();
    // Copied and cleared before the signal, whose slots may change rows or the model. The row is
    // compared because a press whose move was refused has not made its row current and is not
    // reported.
    const QPersistentModelIndex pressed = m_pressed;
    m_pressed = QPersistentModelIndex();
    if (event->button() == Qt::LeftButton && pressed.isValid() && m_dataSource
        && pressed.row() == m_dataSource->currentRow())
        emit CellClick(pressed.column());
}

void DBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyRowHeight();
        applyColumnWidths(true);
    }
}

void DBGrid::beginInsert()
{
    RowSource *rs = m_dataSource->rowSource();
    ErrorGuard::run(this, [&] { rs->insert(); });
    // insert may fail, for instance when the row being left cannot be written, so the flag depends
    // on the state reached.
    if (rs->state() == RowSource::State::Insert)
        m_insertedHere = true;
}

void DBGrid::deleteCurrentRow()
{
    RowSource *rs = m_dataSource->rowSource();
    // With no current record there is nothing to ask about. A row being inserted is let through
    // whatever its record number, as deleting also applies to it.
    if (rs->state() != RowSource::State::Insert && rs->recordNo() < 0)
        return;
    if (m_confirmDelete && !askToDelete(this))
        return;
    ErrorGuard::run(this, [&] { rs->deleteCurrent(); });
}

void DBGrid::cancelChanges()
{
    m_dataSource->rowSource()->cancel();
    // Otherwise a text refused earlier would reopen its editor after the row's changes were
    // dropped.
    m_failedEdit.reset();
}

// A null now means that no widget of the application has the focus, as when the user switches to
// another program; the new row then stays.
void DBGrid::focusLeft(QWidget *now)
{
    // A new row begun here and left unchanged is dropped when the focus goes
    // to another control of the window (not to a message box or the editor).
    if (!m_insertedHere || !m_dataSource || !now || now == this || isAncestorOf(now) || now->window() != window())
        return;
    RowSource *rs = m_dataSource->rowSource();
    if (rs->state() == RowSource::State::Insert && !rs->isModified())
        rs->cancel();
}

void DBGrid::applyRowHeight()
{
    const int h = fontMetrics().height();
    m_indicator->setMinimumSectionSize(h);
    // 6 pixels above the font height: a font 16 high gives rows of 22, and none can be made lower
    // than 16.
    m_indicator->setDefaultSectionSize(h + 6);
}

void DBGrid::applyColumnWidths(bool force)
{
    if (!m_dataSource)
        return;
    QList<int> fields;
    for (int c = 0; c < m_dataSource->columnCount(); ++c)
        fields << m_dataSource->fieldOfColumn(c);
    // The fields are compared, not the number of columns, so swapping one field for another also
    // sets new widths.
    if (!force && fields == m_widthsFor)
        return;
    m_widthsFor = fields;
    // As wide as the column's declared size in digits, as the old grids were.
    const QFontMetrics fm(font());
    const int digit = fm.horizontalAdvance(u'0');
    const FieldList &defs = m_dataSource->rowSource()->fields();
    for (int c = 0; c < fields.size(); ++c) {
        const FieldDef &f = defs[fields[c]];
        // Text without a declared size counts as 30 characters, and every other type as 10. With
        // digits 7 wide, a text field of size 20 gets 20 * 7 + 8 = 148; a title 150 wide raises
        // that to 166.
        const int chars = f.type == FieldDef::Type::Text ? (f.size > 0 ? f.size : 30) : 10;
        int width = chars * digit + 8;
        if (hasTitleRow())
            width = qMax(width, horizontalHeader()->fontMetrics().horizontalAdvance(f.title()) + 16);
        setColumnWidth(c, width);
    }
}
