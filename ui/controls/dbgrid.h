#pragma once

#include <QPointer>
#include <QTableView>

#include <optional>

class DataSource;

// A data-aware grid over a data source: one column per visible field, in
// order; a narrow indicator column marking the current row; lines between
// cells; Tab moving from cell to cell. The grid and the row source follow
// each other: a click or a cursor key moves the row source, and a move of the
// row source, by whoever makes it, moves the grid's mark. Two grids on one
// data source therefore share rows, filter and current row.
//
// Editable grids set a typed value on the row source (put into editing); it
// is written when the row source next moves. Insert or Down on the last row
// begins a new row, Ctrl+Delete deletes the current one after a question,
// Esc drops the row's changes. A failure (a value too long for its column on
// writing, say) is shown in the error box and loses nothing that was typed.
class DBGrid : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool titleRow READ hasTitleRow WRITE setTitleRow)
    Q_PROPERTY(bool confirmDelete READ confirmsDelete WRITE setConfirmDelete)

public:
    enum class Indicator { None, Browse, Edit, Insert };

    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    void setDataSource(DataSource *dataSource);
    DataSource *dataSource() const;
    void setModel(QAbstractItemModel *model) override;
    using QTableView::edit;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setTitleRow(bool shown);
    bool hasTitleRow() const;
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    bool confirmsDelete() const { return m_confirmDelete; }

    // The row the indicator marks and how: the row source's current row, or
    // the new row while it inserts.
    int markedRow() const;
    Indicator indicator() const;
    // A cell's editor is open: what it holds is not in the row source yet.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    // The question asked before a row is deleted, and asking it with OK and
    // Cancel: true for OK. The navigator asks the same.
    static QString deleteQuestion();
    static bool askToDelete(QWidget *parent);

signals:
    // A click on a data cell, after its row has become the current row.
    void CellClick(int column);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyboardSearch(const QString &search) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Delegate;
    class IndicatorHeader;
    struct FailedEdit
    {
        int row;
        int column;
        QString text;
    };

    void followRowSource();
    void indicatorPressed(int row);
    void moveRowSourceTo(int row);
    void afterUserEvent();
    void commitText(const QModelIndex &index, const QString &text);
    void reopenFailedEdit();
    void applyColumnWidths(bool force);
    void applyRowHeight();
    void beginInsert();
    void deleteCurrentRow();
    void cancelChanges();
    void focusLeft(QWidget *now);
    void updateMarks();

    QPointer<DataSource> m_dataSource;
    QList<QMetaObject::Connection> m_connections;
    Delegate *m_delegate = nullptr;
    IndicatorHeader *m_indicator = nullptr;
    bool m_readOnly = false;
    bool m_confirmDelete = true;
    bool m_following = false;     // the grid itself moves its current cell
    bool m_modelChanging = false; // rows are being inserted, removed or reset
    bool m_restoreMark = false;   // a move failed: the current cell goes back
    bool m_insertedHere = false;  // the new row was begun by this grid
    int m_markedRow = -1;
    QList<int> m_widthsFor;       // the fields the column widths were set for
    QPersistentModelIndex m_pressed;
    std::optional<FailedEdit> m_failedEdit;
};
