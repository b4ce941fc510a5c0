/*
 * Shows a row of buttons that drive the row source behind a data source. A click goes through
 * buttonClicked to act, which first has an open cell editor commit its text and then calls the row
 * source. Nothing is enabled or disabled there: the row source's signals lead back to
 * updateButtons, which works out the state of all buttons afresh. Each button is one bit of a flag
 * set, and the bit's number is its place in the arrays of widgets, names and hints, so their
 * orders must agree.
 */
#include "ui/controls/dbnavigator.h"

#include "data/datasource.h"
#include "data/rowsource.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/errorguard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <bit>

namespace {

constexpr int GlyphSize = 16;

constexpr int indexOf(DBNavigator::Button button)
{
    // The number of the lowest bit set: 8 gives 3. No bit set gives the width of unsigned, an
    // index past the end that button() turns into a null pointer.
    return std::countr_zero(unsigned(button));
}

constexpr DBNavigator::Button buttonAt(int index)
{
    return DBNavigator::Button(1 << index);
}

// In the order of buttonAt; they become the object names of the buttons.
const char *const Names[DBNavigator::ButtonCount] = {
    "first", "prior", "next", "last", "insert", "delete", "edit", "post", "cancel", "refresh",
};

QPainterPath triangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// The button's picture on a 16 by 16 grid, in the button text's colour.
void drawGlyph(QPainter &p, DBNavigator::Button button, const QColor &ink)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPen line(ink, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    switch (button) {
    case DBNavigator::First:
        p.fillRect(QRectF(3.5, 3, 1.5, 10), ink);
        p.fillPath(triangle({11.5, 3}, {11.5, 13}, {6.5, 8}), ink);
        break;
    case DBNavigator::Prior:
        p.fillPath(triangle({10.5, 3}, {10.5, 13}, {5.5, 8}), ink);
        break;
    case DBNavigator::Next:
        p.fillPath(triangle({5.5, 3}, {5.5, 13}, {10.5, 8}), ink);
        break;
    case DBNavigator::Last:
        p.fillPath(triangle({4.5, 3}, {4.5, 13}, {9.5, 8}), ink);
        p.fillRect(QRectF(11, 3, 1.5, 10), ink);
        break;
    case DBNavigator::Insert:
        p.fillRect(QRectF(7, 3, 2, 10), ink);
        p.fillRect(QRectF(3, 7, 10, 2), ink);
        break;
    case DBNavigator::Delete:
        p.fillRect(QRectF(3, 7, 10, 2), ink);
        break;
    case DBNavigator::Edit:
        p.fillPath(triangle({3, 11}, {13, 11}, {8, 5}), ink);
        break;
    case DBNavigator::Post:
        p.setPen(line);
        p.drawPolyline(QPolygonF({{3, 8.5}, {6.5, 12}, {13, 4.5}}));
        break;
    case DBNavigator::Cancel:
        p.setPen(line);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case DBNavigator::Refresh:
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::FlatCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: this one
        // starts at the top, runs 270 degrees and ends at the right, where the arrowhead sits.
        p.drawArc(QRectF(3.5, 3.5, 9, 9), 90 * 16, 270 * 16);
        p.fillPath(triangle({10.2, 8.6}, {14.8, 8.6}, {12.5, 5.6}), ink);
        break;
    }
}

QPixmap glyph(DBNavigator::Button button, const QColor &ink, int scale)
{
    QPixmap pixmap(GlyphSize * scale, GlyphSize * scale);
    // At scale 2 the pixmap has 32 by 32 pixels but still measures 16 by 16 for the painter, so
    // drawGlyph needs no scaling of its own.
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    drawGlyph(p, button, ink);
    return pixmap;
}

} // namespace

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QStringList tips = defaultHints();
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(Names[i]));
        b->setAutoRaise(true);
        // A click must leave the focus where it is: viewBeingTyped finds the open cell editor by
        // the focus.
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(GlyphSize, GlyphSize));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        b->setToolTip(tips[i]);
        b->setEnabled(false);
        const Button which = buttonAt(i);
        connect(b, &QToolButton::clicked, this, [this, which] { buttonClicked(which); });
        layout->addWidget(b);
        m_buttons[size_t(i)] = b;
    }
    // Only now, as it sets an icon on each entry of m_buttons.
    drawGlyphs();
    // A cell opened for typing in a grid lets the row be posted or dropped.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (m_dataSource)
            updateButtons();
    });
}

DBNavigator::~DBNavigator() = default;

QStringList DBNavigator::defaultHints()
{
    return {
        QStringLiteral("Первая запись"),   QStringLiteral("Предыдущая запись"), QStringLiteral("Следующая запись"),
        QStringLiteral("Последняя запись"), QStringLiteral("Вставить запись"),   QStringLiteral("Удалить запись"),
        QStringLiteral("Edit record"),      QStringLiteral("Post edit"),         QStringLiteral("Cancel edit"),
        QStringLiteral("Обновить данные"),
    };
}

void DBNavigator::setHints(const QStringList &hints)
{
    const QStringList defaults = defaultHints();
    for (int i = 0; i < ButtonCount; ++i) {
        // A missing or empty hint means the default one: a list with an empty first entry and
        // "Back" as the second changes only the second button.
        const QString hint = i < hints.size() ? hints[i] : QString();
        m_buttons[size_t(i)]->setToolTip(hint.isEmpty() ? defaults[i] : hint);
    }
}

QStringList DBNavigator::hints() const
{
    QStringList out;
    for (const QToolButton *b : m_buttons)
        out << b->toolTip();
    return out;
}

void DBNavigator::setVisibleButtons(Buttons buttons)
{
    // Bits that stand for no button are dropped, so m_visible holds only real ones.
    m_visible = buttons & AllButtons;
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[size_t(i)]->setVisible(m_visible.testFlag(buttonAt(i)));
}

QToolButton *DBNavigator::button(Button which) const
{
    const int i = indexOf(which);
    return i >= 0 && i < ButtonCount ? m_buttons[size_t(i)] : nullptr;
}

DataSource *DBNavigator::dataSource() const
{
    return m_dataSource;
}

void DBNavigator::setDataSource(DataSource *dataSource)
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataSource = dataSource;
    if (RowSource *rs = dataSource ? dataSource->rowSource() : nullptr) {
        // The data source follows the row source through connections made
        // before these, so it is up to date when the buttons are set.
        m_connections << connect(rs, &RowSource::rowsReset, this, &DBNavigator::updateButtons)
                      << connect(rs, &RowSource::rowInserted, this, &DBNavigator::updateButtons)
                      << connect(rs, &RowSource::rowRemoved, this, &DBNavigator::updateButtons)
                      << connect(rs, &RowSource::rowChanged, this, &DBNavigator::updateButtons)
                      << connect(rs, &RowSource::currentChanged, this, &DBNavigator::updateButtons)
                      << connect(rs, &RowSource::stateChanged, this, &DBNavigator::updateButtons)
                      << connect(rs, &QObject::destroyed, this, &DBNavigator::updateButtons)
                      << connect(dataSource, &QObject::destroyed, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::updateButtons()
{
    RowSource *rs = m_dataSource ? m_dataSource->rowSource() : nullptr;
    bool open = rs && rs->isOpen();
    int rows = 0;
    int row = -1;
    // Counting the rows may make the data source read them, and that can throw. This runs as a
    // slot, where an exception must not escape into Qt.
    try {
        // While a row is inserted, the new row after the others is the current one.
        rows = open ? m_dataSource->rowCount() : 0;
        row = open ? m_dataSource->currentRow() : -1;
        // Rows that could not be read (already reported): nothing can be pressed.
        open = open && m_dataSource->rowsRead();
    } catch (...) {
        // Rows that cannot be read: the data source reports it, nothing can be pressed.
        open = false;
        rows = 0;
    }
    // Also keeps rs from being used when it is null, since open is then false.
    const RowSource::State state = open ? rs->state() : RowSource::State::Inactive;
    // Text in an open editor has not reached the row source, whose state may still be Browse, yet
    // Post and Cancel must already work for it.
    const bool changing = state == RowSource::State::Insert || state == RowSource::State::Edit
                          || (open && viewBeingTyped());
    // With 5 rows, row 0 allows only moves down, row 4 only moves up, and a single row neither.
    const bool up = rows > 0 && row != 0;
    const bool down = rows > 0 && row != rows - 1;

    const auto enable = [this](Button b, bool on) { m_buttons[size_t(indexOf(b))]->setEnabled(on); };
    enable(First, up);
    enable(Prior, up);
    enable(Next, down);
    enable(Last, down);
    enable(Insert, open);
    enable(Delete, rows > 0);
    enable(Edit, open && !changing && rows > 0);
    enable(Post, changing);
    enable(Cancel, changing);
    enable(Refresh, open);
}

void DBNavigator::buttonClicked(Button which)
{
    // The signal is raised inside the guard, so an exception from a receiver is handled as one
    // from the action is. If the action throws, clicked is not raised.
    ErrorGuard::run(this, [&] {
        act(which);
        emit clicked(which);
    });
}

void DBNavigator::act(Button which)
{
    RowSource *rs = m_dataSource ? m_dataSource->rowSource() : nullptr;
    if (!rs || !rs->isOpen())
        return;
    // Before the switch, so that a post or a move writes what was typed, and a cancel drops it
    // with the row's other changes.
    commitOpenEditor();
    switch (which) {
    case First:
        rs->first();
        break;
    case Prior:
        rs->prior();
        break;
    case Next:
        rs->next();
        break;
    case Last:
        rs->last();
        break;
    case Insert:
        rs->insert();
        break;
    case Delete:
        deleteRow();
        break;
    case Edit:
        rs->edit();
        break;
    case Post:
        rs->post();
        break;
    case Cancel:
        rs->cancel();
        break;
    case Refresh:
        refresh();
        break;
    }
}

// The view of this data source whose cell editor has the focus, if any.
QAbstractItemView *DBNavigator::viewBeingTyped() const
{
    QWidget *focus = QApplication::focusWidget();
    // Starts at the parent, since a view that has the focus itself has no editor being typed in.
    // The nearest view decides: if it shows another model, views further out are not tried.
    for (QWidget *w = focus ? focus->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<QAbstractItemView *>(w))
            return m_dataSource && view->model() == m_dataSource.data() ? view : nullptr;
    }
    return nullptr;
}

// A view's editor closes, and commits what was typed, when the focus goes
// back to the view; a button that took the focus would do the same.
void DBNavigator::commitOpenEditor()
{
    if (QAbstractItemView *view = viewBeingTyped())
        view->setFocus(Qt::OtherFocusReason);
}

void DBNavigator::deleteRow()
{
    RowSource *rs = m_dataSource->rowSource();
    // A new row may have no record number yet and can still be deleted; otherwise no number means
    // no row, and no question is asked.
    if (rs->state() != RowSource::State::Insert && rs->recordNo() < 0)
        return;
    if (m_confirmDelete && !DBGrid::askToDelete(this))
        return;
    rs->deleteCurrent();
}

// The rows read again from the database, standing on the same row if it is
// still there, else on the same place.
void DBNavigator::refresh()
{
    RowSource *rs = m_dataSource->rowSource();
    // Changes not written yet must go out before the rows are read again. The row's number and id
    // are also taken before open, which replaces the rows they refer to.
    rs->writePending();
    const int row = rs->recordNo();
    const qint64 id = rs->rowIdAt(row);
    rs->open();
    const int count = rs->recordCount();
    int target = -1;
    // A negative id identifies no row, so the search is skipped and the place alone counts.
    for (int r = 0; r < count && id >= 0; ++r) {
        if (rs->rowIdAt(r) == id) {
            target = r;
            break;
        }
    }
    // If row 7 is gone and 6 rows are left, this gives row 5. With no rows it gives -1, and no
    // move is made.
    if (target < 0)
        target = qMin(row, count - 1);
    if (target >= 0)
        rs->moveTo(target);
}

void DBNavigator::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The pictures are pixmaps with the text colour painted in, so they do not follow a new
    // palette or style by themselves.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        drawGlyphs();
}

void DBNavigator::drawGlyphs()
{
    const QColor ink = palette().color(QPalette::ButtonText);
    for (int i = 0; i < ButtonCount; ++i) {
        QIcon icon;
        // One pixmap for ordinary screens and one for those of double density; QIcon picks the one
        // that fits.
        for (int scale : {1, 2})
            icon.addPixmap(glyph(buttonAt(i), ink, scale));
        m_buttons[size_t(i)]->setIcon(icon);
    }
}
