#include "data/datasource.h"

#include "data/rowsource.h"

#include <optional>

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

namespace {

// Rows read at once for a view of a row source that was only counted: more
// than a grid shows on a screen.
constexpr int FirstRowCount = 100;

} // namespace

void DataSource::reset()
{
    const bool open = m_rowSource && m_rowSource->isOpen();
    // Counted first, now read whole: the same rows unless the file changed
    // meanwhile, so the views keep their place and only look again.
    if (m_counted && open && m_rowSource->isLoaded() && m_rowSource->recordCount() == m_rows
        && m_rowSource->state() == RowSource::State::Browse && m_rowSource->visibleFields() == m_columns) {
        m_counted = false;
        m_first = {};
        if (m_rows > 0 && !m_columns.isEmpty())
            emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
        return;
    }
    beginResetModel();
    m_columns = open ? m_rowSource->visibleFields() : QList<int>();
    // Reading the rows here would start a second reset inside this one: an
    // unread row source is counted when the model is first asked (-1 until then).
    m_rows = !open ? 0 : m_rowSource->isLoaded() ? m_rowSource->recordCount() : -1;
    m_insertRow = open && m_rowSource->state() == RowSource::State::Insert;
    m_counted = false;
    m_first = {};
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
    // Once read, the row source stands on its first row.
    if (m_counted)
        return m_rows > 0 ? 0 : -1;
    // Rows that could not be read (the failure was reported) mark no row.
    return m_rowSource && m_rowSource->isOpen() && m_rowSource->isLoaded() ? m_rowSource->recordNo() : -1;
}

bool DataSource::rowsRead() const
{
    countRows();
    return m_counted || (m_rowSource && m_rowSource->isLoaded());
}

int DataSource::fieldOfColumn(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : -1;
}

void DataSource::countRows() const
{
    if (m_rows >= 0)
        return;
    // First asked since the row source was opened: its rows are read now,
    // or only counted.
    m_rows = 0;
    try {
        if (std::optional<RowSource::FirstRows> first = m_rowSource->firstRows(FirstRowCount)) {
            m_rows = first->total;
            m_first = std::move(first->cells);
            m_counted = true;
            return;
        }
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

void DataSource::readAll() const
{
    if (!m_counted)
        return;
    m_counted = false;
    m_first = {};
    try {
        m_rowSource->loadQuietly();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        QMetaObject::invokeMethod(
            const_cast<DataSource *>(this),
            [failure] {
                if (s_failureReporter)
                    s_failureReporter(failure);
            },
            Qt::QueuedConnection);
    }
    // The file changed since it was counted: the views start again, on the
    // next turn, as they are asking now.
    if (!m_rowSource->isLoaded() || m_rowSource->recordCount() != m_rows)
        QMetaObject::invokeMethod(const_cast<DataSource *>(this), &DataSource::reset, Qt::QueuedConnection);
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
    if (m_counted) {
        const size_t at = size_t(index.row()) * size_t(m_rowSource->fields().size()) + size_t(f);
        if (f >= 0 && at < m_first.size())
            return m_first[at];
        readAll();
    }
    if (!m_rowSource->isLoaded() || index.row() >= m_rowSource->recordCount())
        return {};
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
    readAll();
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
