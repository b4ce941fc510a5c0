#pragma once

#include <QTreeView>

#include <optional>

class RowSource;
class TopicModel;

// A tree of top-level nodes only, each the text of one column value with the
// pencil picture before it. Click() is raised by any mouse click in the tree,
// also beside the nodes, after the click has done its selecting.
class TopicTree : public QTreeView
{
    Q_OBJECT

public:
    explicit TopicTree(QWidget *parent = nullptr);
    ~TopicTree() override;

    void clearNodes();
    void addNodes(const QStringList &texts);
    QStringList nodeTexts() const;
    int nodeCount() const;
    QString nodeText(int row) const;
    QIcon nodeIcon(int row) const;
    std::optional<QString> selectedText() const;
    // Makes the node current and selected, as a click on it would.
    void selectNode(int row);
    // Where the node is drawn in the viewport, scrolled into view first.
    QRect nodeRect(int row);

signals:
    void Click();
    // The current node was changed by a key (an arrow, Home, End, a letter).
    void KeyboardMoved();

protected:
    // A node whose text does not fit shows the whole text as its tool tip.
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool isClipped(const QModelIndex &index) const;

    TopicModel *m_nodes;
    bool m_pressed = false;
};

// Empties the tree and adds one node per row of the row source, in its
// order; the row source ends on its last row.
void FillTreeFromColumn(TopicTree *tree, RowSource *rowSource, const QString &column);
