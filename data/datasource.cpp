#include "data/datasource.h"

#include "data/rowsource.h"

DataSource::DataSource(const QString &objectName, RowSource *rowSource, QObject *parent)
    : QAbstractTableModel(parent), m_rowSource(rowSource)
{
    setObjectName(objectName);
    connect(rowSource, &RowSource::rowsReset, this, &DataSource::reset);
    connect(rowSource, &RowSource::rowInserted, this, [this](int row) {
        beginInsertRows({}, row, row);
        ++m_rows;
        endInsertRows();
    });
    connect(rowSource, &RowSource::rowRemoved, this, [this](int row) {
        beginRemoveRows({}, row, row);
        --m_rows;
        endRemoveRows();
    });
    connect(rowSource, &RowSource::rowChanged, this, [this](int row) {
        if (row >= 0 && row < m_rows && !m_columns.isEmpty())
            emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    });
    reset();
}

void DataSource::reset()
{
    beginResetModel();
    m_columns = m_rowSource && m_rowSource->isOpen() ? m_rowSource->visibleFields() : QList<int>();
    m_rows = m_rowSource && m_rowSource->isOpen() ? m_rowSource->recordCount() : 0;
    endResetModel();
}

int DataSource::fieldOfColumn(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : -1;
}

int DataSource::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSource::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSource::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_rowSource || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_rowSource->valueAt(index.row(), fieldOfColumn(index.column()));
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
    if (m_rowSource->recordNo() != index.row())
        m_rowSource->moveTo(index.row());
    m_rowSource->edit();
    m_rowSource->setValue(m_rowSource->fields()[f].name, value);
    emit dataChanged(index, index);
    return true;
}
