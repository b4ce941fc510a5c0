#pragma once

#include "office/office.h"

#include <QString>

// Spreadsheets through LibreOffice Calc's own import and export filters, in
// the office the word-processor layer reaches (same pipe, same options). The
// program reads a table as the CSV that Calc writes of its first sheet, and
// writes an ODS by letting Calc read a CSV with typed columns. Every call
// throws OfficeError with a message for the teacher.
namespace office::calc {

// Calc's CSV of the first sheet of the spreadsheet at from (ODS, XLSX, XLS
// and whatever else Calc opens), as UTF-8 with ';' and '"', every cell as it
// is shown. The file is opened hidden and read-only, with macros and links
// to outside data off.
void toCsv(const QString &from, const QString &to);

// The CSV at csv (UTF-8, ';', '"', a header row) as an ODS at to. types holds
// one letter per column: 't' text, 'n' number, 'd' date as yyyy-MM-dd.
// Text stays text whatever it looks like, so nothing becomes a formula.
void csvToOds(const QString &csv, const QString &types, const QString &to);

// The spreadsheet at from saved by Calc as flat ODF XML (.fods), to see what
// Calc made of a file cell by cell.
void toFlatOds(const QString &from, const QString &to);

// Whether this build can reach the office at all (its module loads).
bool isAvailable();

} // namespace office::calc
