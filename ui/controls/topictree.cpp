#include "ui/controls/topictree.h"

#include "data/rowsource.h"
#include "data/values.h"
#include "ui/controls/pictures.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace {
const QIcon &pencil()
{
    static const QIcon icon(programPicture(QStringLiteral(":/images/pencil.png")));
    return icon;
}

// Every node shows the one pencil: it is answered, not stored per node.
class TopicItem : public QTreeWidgetItem
{
public:
    explicit TopicItem(const QString &text) { setText(0, text); }

    QVariant data(int column, int role) const override
    {
        if (role == Qt::DecorationRole && column == 0)
            return pencil();
        return QTreeWidgetItem::data(column, role);
    }
};
} // namespace

TopicTree::TopicTree(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(19);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TopicTree::clearNodes()
{
    clear();
}

void TopicTree::addNodes(const QStringList &texts)
{
    QList<QTreeWidgetItem *> items;
    items.reserve(texts.size());
    for (const QString &text : texts)
        items.append(new TopicItem(text));
    addTopLevelItems(items);
}

QStringList TopicTree::nodeTexts() const
{
    QStringList out;
    for (int i = 0; i < topLevelItemCount(); ++i)
        out << topLevelItem(i)->text(0);
    return out;
}

std::optional<QString> TopicTree::selectedText() const
{
    const QList<QTreeWidgetItem *> items = selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    return items.first()->text(0);
}

void TopicTree::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    if (!indexAt(event->position().toPoint()).isValid()) {
        // Beside the nodes: the selected node stays selected.
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void TopicTree::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeWidget::mouseReleaseEvent(event);
    if (m_pressed && event->button() == Qt::LeftButton && viewport()->rect().contains(event->position().toPoint())) {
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
        const int field = rowSource->fieldIndex(column);
        for (int i = 0; i < count; ++i) {
            // An unknown column fails on the first row as a lookup by name does.
            texts << (field < 0 ? rowSource->text(column)
                                : Values::asText(rowSource->valueAt(rowSource->recordNo(), field)));
            rowSource->next();
        }
    } catch (...) {
        tree->addNodes(texts);
        tree->setUpdatesEnabled(true);
        throw;
    }
    tree->addNodes(texts);
    tree->setUpdatesEnabled(true);
}
