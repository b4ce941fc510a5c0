/*
 * Presents a flat list of strings as a tree view, with a node's row being its position in the
 * list. FillTreeFromColumn collects one column of a row source and hands it over in one piece, so
 * the view is told of a single change. The mouse and key handlers let the base class select first
 * and emit their signal afterwards, so a slot that calls selectedText gets the new choice.
 */
#include "ui/controls/topictree.h"

#include "data/rowsource.h"
#include "data/values.h"
#include "ui/controls/pictures.h"

#include <QAbstractListModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocument>
#include <QToolTip>

// The nodes' texts; every node shows the one pencil. A refill replaces the
// list at once instead of building an item per node.
class TopicModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // A valid parent is a node, and nodes have no children; giving the count for it as well would
    // nest the list inside each node.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_texts.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_texts.size() || index.column() != 0)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return m_texts[index.row()];
        case Qt::DecorationRole:
            return pencilIcon();
        default:
            return {};
        }
    }

    void clear()
    {
        if (m_texts.isEmpty())
            return;
        beginResetModel();
        m_texts.clear();
        endResetModel();
    }

    void append(const QStringList &texts)
    {
        // An insertion of no rows would have a last row before its first, which beginInsertRows
        // does not allow.
        if (texts.isEmpty())
            return;
        if (m_texts.isEmpty()) {
            beginResetModel();
            m_texts = texts;
            endResetModel();
            return;
        }
        // Both ends are inclusive: with 3 nodes held and 2 added, the new rows are 3 to 4.
        beginInsertRows({}, int(m_texts.size()), int(m_texts.size() + texts.size() - 1));
        m_texts += texts;
        endInsertRows();
    }

    const QStringList &texts() const { return m_texts; }

private:
    QStringList m_texts;
};

TopicTree::TopicTree(QWidget *parent) : QTreeView(parent), m_nodes(new TopicModel(this))
{
    setModel(m_nodes);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(19);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view takes one row's height for all of them and need not measure each node of a long
    // list.
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

TopicTree::~TopicTree() = default;

void TopicTree::clearNodes()
{
    m_nodes->clear();
}

void TopicTree::addNodes(const QStringList &texts)
{
    m_nodes->append(texts);
}

QStringList TopicTree::nodeTexts() const
{
    return m_nodes->texts();
}

int TopicTree::nodeCount() const
{
    return int(m_nodes->texts().size());
}

// A row outside the list gives an empty string.
QString TopicTree::nodeText(int row) const
{
    return m_nodes->texts().value(row);
}

QIcon TopicTree::nodeIcon(int row) const
{
    return m_nodes->index(row).data(Qt::DecorationRole).value<QIcon>();
}

// No selection is told apart from a selected node whose text is empty.
std::optional<QString> TopicTree::selectedText() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return nodeText(rows.first().row());
}

void TopicTree::selectNode(int row)
{
    setCurrentIndex(m_nodes->index(row));
}

QRect TopicTree::nodeRect(int row)
{
    const QModelIndex index = m_nodes->index(row);
    scrollTo(index);
    return visualRect(index);
}

// The width the delegate wants, picture included, is held against the width the node gets: 240
// wanted in 200 is clipped.
bool TopicTree::isClipped(const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return itemDelegateForIndex(index)->sizeHint(option, index).width() > option.rect.width();
}

bool TopicTree::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    // Moving on to a node that fits, or off the nodes, takes away a tip still showing.
    if (!index.isValid() || !isClipped(index)) {
        QToolTip::hideText();
        return true;
    }
    // The title is a stored value: shown as typed, never read as markup.
    const QString text = nodeText(index.row());
    // Escaping keeps tags visible as characters, and the pre style keeps runs of spaces that rich
    // text would fold into one.
    const QString tip = Qt::mightBeRichText(text)
                            ? QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped())
                            : text;
    QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
    return true;
}

void TopicTree::mousePressEvent(QMouseEvent *event)
{
    // Noted before the early return below, so a left press beside the nodes can still end in
    // Click().
    m_pressed = event->button() == Qt::LeftButton;
    if (!indexAt(event->position().toPoint()).isValid()) {
        // Beside the nodes: the selected node stays selected.
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TopicTree::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    // A press that began in the tree but is let go outside the viewport does not count as a click.
    if (m_pressed && event->button() == Qt::LeftButton && viewport()->rect().contains(event->position().toPoint())) {
        // Cleared before the signal, since a slot may run an event loop of its own and must not
        // find the press still pending.
        m_pressed = false;
        emit Click();
    }
    m_pressed = false;
}

void FillTreeFromColumn(TopicTree *tree, RowSource *rowSource, const QString &column)
{
    tree->setUpdatesEnabled(false);
    tree->clearNodes();
    QStringList texts;
    try {
        rowSource->first();
        const int count = rowSource->recordCount();
        texts.reserve(count);
        // The column is looked up once for all rows, not again on each.
        const int field = rowSource->fieldIndex(column);
        for (int i = 0; i < count; ++i) {
            // An unknown column fails on the first row as a lookup by name does.
            texts << (field < 0 ? rowSource->text(column)
                                : Values::asText(rowSource->valueAt(rowSource->recordNo(), field)));
            rowSource->next();
        }
    } catch (...) {
        // What was read before the failure is still shown: if reading the fifth row throws, four
        // nodes appear. Updates must be turned on again before the exception goes on, or the tree
        // would stay unpainted.
        tree->addNodes(texts);
        tree->setUpdatesEnabled(true);
        throw;
    }
    tree->addNodes(texts);
    tree->setUpdatesEnabled(true);
}

void TopicTree::keyPressEvent(QKeyEvent *event)
{
    // A persistent index turns invalid if the list is reset while the key is handled, where a
    // plain one would go on naming an old row.
    const QPersistentModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    // A key that moves nothing, such as Up on the first node, raises no signal.
    if (currentIndex() != before && currentIndex().isValid())
        emit KeyboardMoved();
}
