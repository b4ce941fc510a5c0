/*
 * Lays radio buttons out in a grid and keeps the choice in an exclusive button group whose ids are
 * the item indexes. A change of items or columns deletes and remakes the buttons, which also drops
 * the choice.
 */
#include "ui/controls/radiogroup.h"

#include <QGridLayout>
#include <QRadioButton>

RadioGroup::RadioGroup(QWidget *parent) : QGroupBox(parent)
{
    m_group.setExclusive(true);
    setLayout(new QGridLayout);
    connect(&m_group, &QButtonGroup::buttonClicked, this, [this] { emit Click(); });
}

void RadioGroup::setItems(const QStringList &items)
{
    m_items = items;
    rebuild();
}

void RadioGroup::setColumns(int columns)
{
    // rebuild() divides by the column count, so it is held at 1 or more.
    m_columns = qMax(1, columns);
    rebuild();
}

void RadioGroup::rebuild()
{
    for (QAbstractButton *b : m_group.buttons()) {
        m_group.removeButton(b);
        delete b;
    }
    auto *grid = static_cast<QGridLayout *>(layout());
    // Rounded up: 5 items in 2 columns give (5 + 1) / 2 = 3 rows, and item 3 starts the second
    // column.
    const int rows = (int(m_items.size()) + m_columns - 1) / m_columns;
    for (int i = 0; i < m_items.size(); ++i) {
        auto *b = new QRadioButton(m_items[i], this);
        // The name is built from the group's object name at this moment; renaming the group later
        // does not reach the buttons.
        b->setObjectName(QStringLiteral("%1_item%2").arg(objectName()).arg(i));
        m_group.addButton(b, i);
        // Items run down each column, as the old radio groups laid them out.
        grid->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
    }
}

int RadioGroup::itemIndex() const
{
    return m_group.checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    if (index < 0 || index >= m_items.size()) {
        if (QAbstractButton *b = m_group.checkedButton()) {
            // An exclusive group does not let its checked button be unchecked, so the rule is
            // lifted for that one step.
            m_group.setExclusive(false);
            b->setChecked(false);
            m_group.setExclusive(true);
        }
        return;
    }
    m_group.button(index)->setChecked(true);
}

QRadioButton *RadioGroup::button(int index) const
{
    return qobject_cast<QRadioButton *>(m_group.button(index));
}
