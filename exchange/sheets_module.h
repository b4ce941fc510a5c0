#pragma once

// Between the program and its spreadsheet module praktika_sheets: the ODS
// and XLSX writers and the measuring of a file before the office reads it,
// which need libzip and libxlsxwriter. The module is loaded on first use, so
// the program starts without those libraries.
#include "exchange/sheetsize.h"
#include "exchange/spreadsheet.h"

#include <QString>

namespace Spreadsheet::module {

// Raised whenever the table, Sheet, UsedArea or Measured change, so that a
// module of another build is refused rather than called wrongly.
constexpr int Version = 1;

// What measuring a file found.
struct Measured
{
    bool tooLarge = false; // area is then the sheet too large
    UsedArea area;
    QString problem; // not a spreadsheet, or broken: the whole message
};

struct Calls
{
    int version; // first, so that any module's can be read
    // The sheet as a file at path, an existing one replaced only when the
    // new one is whole; the message when it is not written, else empty.
    QString (*writeOds)(const Sheet &sheet, const QString &path);
    QString (*writeXlsx)(const Sheet &sheet, const QString &path);
    Measured (*measure)(const QString &path);
};

using Entry = const Calls *(*)();
inline constexpr char EntryName[] = "praktika_sheets_calls";
inline constexpr char FileName[] = "praktika_sheets";

// The program's side: the module's calls, loaded from beside the program on
// first use; null, with the reason in error, when it cannot be loaded.
const Calls *calls(QString *error);

} // namespace Spreadsheet::module
