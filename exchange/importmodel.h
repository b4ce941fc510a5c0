#pragma once

#include "exchange/import.h"

#include <QAbstractTableModel>

#include <vector>

// The rows of an import preview for a table view: the row number in the
// file, the values, and what becomes of the row. Rows that are not added
// are tinted; they can be shown alone.
class ImportModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ImportModel(Import::Preview preview, QObject *parent = nullptr);

    const Import::Preview &preview() const { return m_preview; }
    // Only the rows that will not be added.
    void setOnlyNotAdded(bool on);
    bool onlyNotAdded() const { return m_onlyNotAdded; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const Import::Entry &entryAt(int row) const { return m_preview.entries[m_shown[size_t(row)]]; }

    Import::Preview m_preview;
    std::vector<qsizetype> m_shown; // indexes into m_preview.entries
    std::vector<int> m_numbers;     // questions: the number each added entry gets
    bool m_onlyNotAdded = false;
};
