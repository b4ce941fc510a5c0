#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class QRadioButton;

// A captioned group of radio items. itemIndex() is -1 when no item is
// chosen, else 0 ... n-1. Click() is raised when the user chooses an item,
// never by setItemIndex().
class RadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    explicit RadioGroup(QWidget *parent = nullptr);

    void setItems(const QStringList &items);
    QStringList items() const { return m_items; }
    void setColumns(int columns);
    int columns() const { return m_columns; }

    int itemIndex() const;
    void setItemIndex(int index);
    QRadioButton *button(int index) const;

signals:
    void Click();

private:
    void rebuild();

    QStringList m_items;
    int m_columns = 1;
    QButtonGroup m_group;
};
