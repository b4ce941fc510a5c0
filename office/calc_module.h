#pragma once

// Between the program and the spreadsheet calls in the office module: a
// second entry point of praktika_office with a table of its own, so that the
// word-processor table stays as it is.
#include "office/calc.h"
#include "office/office.h"

namespace office::calc::module {

// Raised whenever Conversion, its result or the table change.
constexpr int Version = 4;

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

// The first sheet's filled area, whether it was too large to store, and its
// cells whose formulas failed.
using ConversionResult = CsvResult;

struct Calls
{
    int version; // first, so that any module's can be read
    ConversionResult (*convert)(const Options &options, const Conversion &conversion);
};

using Entry = const Calls *(*)();
inline constexpr char EntryName[] = "praktika_calc_calls";

} // namespace office::calc::module
