#pragma once

#include <QString>

// How much of a spreadsheet file is filled, found before the office reads
// it: the office takes time and memory after the size that a file declares,
// and a small file may declare a very large sheet (one cell repeated over a
// million rows). ODS (also flat .fods) and XLSX are measured by the module
// praktika_sheets (sheets_module.h).
namespace Spreadsheet {

// The filled part of a sheet: up to its last filled row and column.
struct UsedArea
{
    QString sheet;
    qint64 rows = 0;
    qint64 columns = 0;
    bool complete = true; // false: the file was read only until the area was too large
};

// Throws FileError when a sheet of the file is larger than the program reads
// (its size in the message), or when a file named as an ODS or XLSX is none.
// A file in another format is left to the office, and so is every file
// when the module cannot be loaded: the office's own check bounds it then.
void checkSize(const QString &path);

// The message for a sheet too large; for the office's own check as well.
QString tooLargeMessage(const QString &source, const UsedArea &area);

} // namespace Spreadsheet
