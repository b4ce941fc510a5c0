#pragma once

#include "office/office.h"

#include <QList>
#include <QString>

// Spreadsheets through LibreOffice Calc's own import filters, in the office
// the word-processor layer reaches (same pipe, same options). The program
// reads a table as the CSV that Calc writes of its first sheet. Every call
// throws OfficeError with a message for the teacher.
namespace office::calc {

// A cell whose formula failed, as the office shows it ("#DIV/0!", "Err:540",
// in the office's language); row and column count from 0.
struct CellError
{
    int row = 0;
    int column = 0;
    QString shown;
    friend bool operator==(const CellError &, const CellError &) = default;
};

// What Calc found on the first sheet of a file it wrote as CSV.
struct CsvResult
{
    QList<CellError> errors; // its cells whose formulas failed
    // Filled beyond the bounds asked for: nothing was written.
    bool tooLarge = false;
    QString sheet;
    qint64 rows = 0;
    qint64 columns = 0;
};

// Calc's CSV of the first sheet of the spreadsheet at from (ODS, XLSX, XLS
// and whatever else Calc opens), as UTF-8 with ';' and '"', every cell as it
// is shown. The file is opened hidden and read-only, with macros and links to
// outside data off. A first sheet filled beyond maxRows or maxColumns is not
// written (tooLarge), a file that Calc does not open as a spreadsheet is
// refused with what it is.
CsvResult toCsv(const QString &from, const QString &to, qint64 maxRows, qint64 maxColumns);

// The spreadsheet at from saved by Calc as flat ODF XML (.fods), to see what
// Calc made of a file cell by cell.
void toFlatOds(const QString &from, const QString &to);

// Whether this build can reach the office at all (its module loads).
bool isAvailable();

} // namespace office::calc
