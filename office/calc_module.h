#pragma once

// Between the program and the spreadsheet calls in the office module: a
// second entry point of praktika_office with a table of its own, so that the
// word-processor table stays as it is.
#include "office/office.h"

namespace office::calc::module {

// Raised whenever Conversion or the table change.
constexpr int Version = 1;

// One load of a file by the office and one store of it.
struct Conversion
{
    QString from;
    QString inFilter;  // empty: the office detects the type
    QString inOptions;
    QString to;
    QString outFilter;
    QString outOptions;
    bool mustBeSpreadsheet = true;
    bool tidy = false; // bold first row, columns fitted to their text
};

struct Calls
{
    int version; // first, so that any module's can be read
    void (*convert)(const Options &options, const Conversion &conversion);
};

using Entry = const Calls *(*)();
inline constexpr char EntryName[] = "praktika_calc_calls";

} // namespace office::calc::module
