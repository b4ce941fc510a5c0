#pragma once

#include <QTreeWidget>

#include <optional>

class RowSource;

// A tree of top-level nodes only, each the text of one column value with the
// pencil picture before it. Click() is raised by any mouse click in the tree,
// also beside the nodes, after the click has done its selecting.
class TopicTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TopicTree(QWidget *parent = nullptr);

    void clearNodes();
    void addNodes(const QStringList &texts);
    QStringList nodeTexts() const;
    std::optional<QString> selectedText() const;

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

// Empties the tree and adds one node per row of the row source, in its
// order; the row source ends on its last row.
void FillTreeFromColumn(TopicTree *tree, RowSource *rowSource, const QString &column);
