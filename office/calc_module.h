#pragma once

// Between the program and the spreadsheet calls in the office module: a
// second entry point of praktika_office with a table of its own, so that the
// word-processor table stays as it is.
#include "data/spreadsheet.h"
#include "office/office.h"

namespace office::calc::module {

// Raised whenever Conversion, its result, Spreadsheet::Sheet or the table change.
constexpr int Version = 3;

// One load of a file by the office and one store of it.
struct Conversion
{
    QString from;
    QString to;
    QString outFilter;
    QString outOptions;
    bool mustBeSpreadsheet = true;
    // A first sheet filled beyond these is not stored (0: any size).
    qint64 maxRows = 0;
    qint64 maxColumns = 0;
};

struct ConversionResult
{
    // The first sheet's filled area, and whether it was too large to store.
    qint64 rows = 0;
    qint64 columns = 0;
    QString sheet;
    bool tooLarge = false;
    // Its cells whose formulas failed.
    QList<Spreadsheet::CellError> errors;
};

struct Calls
{
    int version; // first, so that any module's can be read
    ConversionResult (*convert)(const Options &options, const Conversion &conversion);
    // The table as a new spreadsheet stored as ODS at to (a whole path).
    void (*writeOds)(const Options &options, const Spreadsheet::Sheet &sheet, const QString &to);
};

using Entry = const Calls *(*)();
inline constexpr char EntryName[] = "praktika_calc_calls";

} // namespace office::calc::module
