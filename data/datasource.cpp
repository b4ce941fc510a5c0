#include "data/datasource.h"

#include "data/rowsource.h"

DataSource::FailureReporter DataSource::s_failureReporter = nullptr;

void DataSource::setFailureReporter(FailureReporter reporter)
{
    s_failureReporter = reporter;
}

DataSource::DataSource(const QString &objectName, RowSource *rowSource, QObject *parent)
    : QAbstractTableModel(parent), m_rowSource(rowSource)
{
    setObjectName(objectName);
    connect(rowSource, &RowSource::rowsReset, this, &DataSource::reset);
    connect(rowSource, &RowSource::rowInserted, this, &DataSource::rowAdded);
    connect(rowSource, &RowSource::rowRemoved, this, [this](int row) {
        if (m_rows < 0)
            return; // not counted yet: nothing shown to change
        beginRemoveRows({}, row, row);
        --m_rows;
        endRemoveRows();
    });
    connect(rowSource, &RowSource::rowChanged, this, [this](int row) {
        if (row >= 0 && row < m_rows && !m_columns.isEmpty())
            emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    });
    connect(rowSource, &RowSource::stateChanged, this, &DataSource::followState);
    reset();
}

void DataSource::reset()
{
    beginResetModel();
    const bool open = m_rowSource && m_rowSource->isOpen();
    m_columns = open ? m_rowSource->visibleFields() : QList<int>();
    // Reading the rows here would start a second reset inside this one: an
    // unread row source is counted when the model is first asked (-1 until then).
    m_rows = !open ? 0 : m_rowSource->isLoaded() ? m_rowSource->recordCount() : -1;
    m_insertRow = open && m_rowSource->state() == RowSource::State::Insert;
    endResetModel();
}

void DataSource::followState()
{
    if (m_rows < 0)
        return;
    const bool inserting = m_rowSource && m_rowSource->isOpen() && m_rowSource->state() == RowSource::State::Insert;
    if (inserting == m_insertRow)
        return;
    if (inserting) {
        beginInsertRows({}, m_rows, m_rows);
        m_insertRow = true;
        endInsertRows();
    } else {
        // Dropped, or posted to a row the filter does not show.
        beginRemoveRows({}, m_rows, m_rows);
        m_insertRow = false;
        endRemoveRows();
    }
}

void DataSource::rowAdded(int row)
{
    if (m_rows < 0)
        return;
    if (m_insertRow && row == m_rows) {
        // The new row was posted where it was already shown.
        m_insertRow = false;
        ++m_rows;
        if (!m_columns.isEmpty())
            emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
        return;
    }
    if (m_insertRow) {
        beginRemoveRows({}, m_rows, m_rows);
        m_insertRow = false;
        endRemoveRows();
    }
    beginInsertRows({}, row, row);
    ++m_rows;
    endInsertRows();
}

int DataSource::currentRow() const
{
    countRows();
    if (m_insertRow)
        return m_rows;
    // Rows that could not be read (the failure was reported) mark no row.
    return m_rowSource && m_rowSource->isOpen() && m_rowSource->isLoaded() ? m_rowSource->recordNo() : -1;
}

int DataSource::fieldOfColumn(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : -1;
}

void DataSource::countRows() const
{
    if (m_rows >= 0)
        return;
    // First asked since the row source was opened: its rows are read now.
    m_rows = 0;
    try {
        m_rowSource->loadQuietly();
        m_rows = m_rowSource->recordCount();
        m_insertRow = m_rowSource->state() == RowSource::State::Insert;
    } catch (...) {
        // Not shown from inside a view's question: on the next turn.
        const std::exception_ptr failure = std::current_exception();
        QMetaObject::invokeMethod(
            const_cast<DataSource *>(this),
            [failure] {
                if (s_failureReporter)
                    s_failureReporter(failure);
            },
            Qt::QueuedConnection);
    }
}

int DataSource::rowCount(const QModelIndex &parent) const
{
    countRows();
    return parent.isValid() ? 0 : m_rows + (m_insertRow ? 1 : 0);
}

int DataSource::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSource::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_rowSource || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int f = fieldOfColumn(index.column());
    if (isInsertRow(index.row()))
        return f >= 0 ? m_rowSource->value(m_rowSource->fields()[f].name) : QVariant();
    return m_rowSource->valueAt(index.row(), f);
}

QVariant DataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_rowSource)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    const int f = fieldOfColumn(section);
    return f >= 0 ? QVariant(m_rowSource->fields()[f].title()) : QVariant();
}

Qt::ItemFlags DataSource::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const int f = fieldOfColumn(index.column());
    if (m_rowSource && f >= 0 && !m_rowSource->fields()[f].readOnly)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataSource::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_rowSource || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int f = fieldOfColumn(index.column());
    if (!isInsertRow(index.row())) {
        if (m_insertRow || m_rowSource->recordNo() != index.row())
            m_rowSource->moveTo(index.row());
        m_rowSource->edit();
    }
    m_rowSource->setValue(m_rowSource->fields()[f].name, value);
    emit dataChanged(index, index);
    return true;
}
