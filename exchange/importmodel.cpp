/*
 * Turns a finished import preview into rows and columns for a Qt view. The constructor takes the
 * preview over, works out the future numbers and then builds m_shown, the list of visible entry
 * indexes. A view row leads through m_shown to its entry, so the filter rebuilds that list and
 * leaves the entries and their numbers alone.
 */
#include "exchange/importmodel.h"

#include <QColor>

ImportModel::ImportModel(Import::Preview preview, QObject *parent)
    : QAbstractTableModel(parent), m_preview(std::move(preview))
{
    // Numbers run on over the added entries and skip the rest: starting at 41, the entries added,
    // refused, added get 41, 0, 42.
    int number = m_preview.firstNumber;
    m_numbers.reserve(size_t(m_preview.entries.size()));
    for (const Import::Entry &e : m_preview.entries)
        m_numbers.push_back(e.added() ? number++ : 0);
    setOnlyNotAdded(false);
}

void ImportModel::setOnlyNotAdded(bool on)
{
    // The reset makes views drop their old indexes, which could point at other entries once
    // m_shown is rebuilt.
    beginResetModel();
    m_onlyNotAdded = on;
    m_shown.clear();
    m_shown.reserve(size_t(m_preview.entries.size()));
    for (qsizetype i = 0; i < m_preview.entries.size(); ++i)
        if (!on || !m_preview.entries[i].added())
            m_shown.push_back(i);
    endResetModel();
}

int ImportModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int ImportModel::columnCount(const QModelIndex &parent) const
{
    // The row in the file, the values, the outcome.
    return parent.isValid() ? 0 : int(m_preview.titles.size()) + 2;
}

QVariant ImportModel::data(const QModelIndex &index, int role) const
{
    // entryAt does no range check of its own, so a row past the end has to stop here.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Import::Entry &e = entryAt(index.row());
    const int last = columnCount() - 1;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        if (index.column() == 0)
            return role == Qt::DisplayRole ? QVariant(e.row) : QVariant();
        if (index.column() == last) {
            if (!e.added())
                return e.problem;
            if (m_preview.kind == Import::Kind::Questions)
                return QStringLiteral("будет добавлен под номером %1").arg(m_numbers[m_shown[size_t(index.row())]]);
            return QStringLiteral("будет добавлено");
        }
        // Column 1 holds values[0], since column 0 is the file's row; an entry with fewer values
        // than titles gives an empty string.
        const QString value = e.values.value(index.column() - 1);
        if (role == Qt::ToolTipRole)
            return value;
        // One line per cell; the whole text is in the tool tip.
        QString line = value;
        line.replace(u'\n', u' ');
        return line;
    }
    if (role == Qt::BackgroundRole && !e.added())
        return e.duplicate ? QColor(0xEE, 0xEE, 0xEE) : QColor(0xFF, 0xDD, 0xDD);
    if (role == Qt::TextAlignmentRole && index.column() == 0)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ImportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return QStringLiteral("Строка");
    if (section == columnCount() - 1)
        return QStringLiteral("Итог");
    return m_preview.titles.value(section - 1);
}
