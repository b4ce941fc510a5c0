#pragma once

#include "office/office.h"

#include <QList>
#include <QString>

namespace Spreadsheet {
struct CellError;
struct Sheet;
}

// Spreadsheets through LibreOffice Calc's own import and export filters, in
// the office the word-processor layer reaches (same pipe, same options). The
// program reads a table as the CSV that Calc writes of its first sheet, and
// writes an ODS by filling a new Calc document with the table's values and
// storing it. Every call throws OfficeError with a message for the teacher.
namespace office::calc {

// Calc's CSV of the first sheet of the spreadsheet at from (ODS, XLSX, XLS
// and whatever else Calc opens), as UTF-8 with ';' and '"', every cell as it
// is shown; returns the cells whose formulas failed. The file is opened
// hidden and read-only, with macros and links to outside data off. A first
// sheet filled beyond Spreadsheet::MaxRows or MaxColumns is refused with its
// size, a file that Calc does not open as a spreadsheet with what it is.
QList<Spreadsheet::CellError> toCsv(const QString &from, const QString &to);

// The table as an ODS at to: a bold header row of the titles, then the
// values typed by their columns' kinds - a number as a number cell, a date as
// a date cell (with its time where it has one), a value of another type and
// every text as a text cell whatever it looks like, so nothing becomes a
// formula; null as an empty cell. The columns are as wide as their widest
// text. An existing file is replaced.
void toOds(const Spreadsheet::Sheet &sheet, const QString &to);

// The spreadsheet at from saved by Calc as flat ODF XML (.fods), to see what
// Calc made of a file cell by cell.
void toFlatOds(const QString &from, const QString &to);

// Whether this build can reach the office at all (its module loads).
bool isAvailable();

} // namespace office::calc
