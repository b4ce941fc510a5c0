#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include <exception>
#include <vector>

class RowSource;

// An item model over one row source: its visible fields as columns, its rows
// (under the filter) as rows. Views on the same data source share rows,
// filter and current row. While the row source inserts, the new row is shown
// as one more row at the end until it is posted or dropped.
class DataSource : public QAbstractTableModel
{
    Q_OBJECT

public:
    DataSource(const QString &objectName, RowSource *rowSource, QObject *parent = nullptr);

    RowSource *rowSource() const { return m_rowSource; }

    // Where a failure to read rows that a view asked for is shown.
    using FailureReporter = void (*)(const std::exception_ptr &);
    static void setFailureReporter(FailureReporter reporter);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Sets the value on the row source; it is written when the row source next moves.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    int fieldOfColumn(int column) const;
    // The row that stands for the row source's current row: the new row while
    // inserting, else the current row (-1 for none).
    int currentRow() const;
    bool isInsertRow(int row) const
    {
        countRows();
        return m_insertRow && row == m_rows;
    }
    // The rows could be read, at least those shown first: false after a
    // failure to read them (already reported).
    bool rowsRead() const;

private:
    void reset();
    // An unread row source is counted when the model is first asked, and
    // only its first rows are read from the file where it can say how many
    // it has without reading them all; the rest are read when a view asks
    // for one of them, or when the row source is used.
    void countRows() const;
    // All the rows of a row source that was only counted.
    void readAll() const;
    void followState();
    void rowAdded(int row);

    QPointer<RowSource> m_rowSource;
    QList<int> m_columns;
    static FailureReporter s_failureReporter;
    mutable int m_rows = 0;          // rows of the row source, the new row not counted
    mutable bool m_insertRow = false; // the row being inserted is shown after them
    mutable bool m_counted = false;   // only counted, with the first rows in m_first
    mutable std::vector<QVariant> m_first; // row-major, all the row source's fields
};
