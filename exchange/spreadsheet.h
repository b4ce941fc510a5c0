#pragma once

#include "data/errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// Tables in and out of spreadsheet files. CSV is read and written here; ODS
// and XLSX are written by the module praktika_sheets (sheets_module.h), and
// read, with the other formats, through LibreOffice Calc's filters
// (office/calc.h). Failures throw FileError or OfficeError, with a message
// for the teacher.
namespace Spreadsheet {

// A file that cannot be read or written, or is not what it should be.
class FileError : public PraktikaError
{
public:
    using PraktikaError::PraktikaError;
};

// A table read from a file: the cells of each row as text, as a spreadsheet
// program shows them. Rows may have different lengths.
using Rows = QList<QStringList>;

// The most a file read may fill: more is refused before it is read.
constexpr qint64 MaxRows = 200000;
constexpr qint64 MaxColumns = 50;

// A cell whose formula failed, as the office shows it ("#DIV/0!", "Err:540",
// in the office's language); row and column count from 0, as in Rows.
struct CellError
{
    int row = 0;
    int column = 0;
    QString shown;
    friend bool operator==(const CellError &, const CellError &) = default;
};

// What a file holds: its rows and the cells among them that hold errors.
struct Table
{
    Table(Rows rows = {}, QList<CellError> errors = {}) : rows(std::move(rows)), errors(std::move(errors)) {}
    Rows rows;
    QList<CellError> errors;
};

enum class Kind { Text, Number, Date };

// A table to write: a header row of titles, then the values, null as an
// empty cell, a date as a date, an integer as a number.
struct Sheet
{
    QStringList titles;
    QList<Kind> kinds; // one per column
    QList<QVariantList> rows;
};

namespace Csv {

// UTF-8 with or without a byte-order mark; fields separated by ';' or ','
// (whichever the first row holds more of outside quotes), quoted with '"'
// where they hold separators, quotes or line breaks; lines ending in CRLF or
// LF, a line break inside a cell read as "\n". A text cell written with the
// formula guard below gets its text back.
// source names the file in messages.
Rows parse(const QByteArray &bytes, const QString &source, bool undoFormulaGuard = true);

// UTF-8 with a byte-order mark, so that spreadsheet programs show Cyrillic and
// Kazakh letters at once; ';' between fields, as they expect in Russian
// settings; CRLF line ends. Numbers bare, dates as the grid shows them
// (12.03.2024, 12.03.2024 10:15:00), which such programs read as dates. A text
// beginning with = + - @ or a tab or CR (after any apostrophes) gets an
// apostrophe in front, the formula guard, so that no spreadsheet program runs
// it as a formula.
QByteArray write(const Sheet &sheet);

} // namespace Csv

// The first sheet of the file at path; the format from its suffix (.csv and
// .txt are CSV, anything else goes to the office). A file that fills more
// than MaxRows rows or MaxColumns columns is refused before the office reads
// it (sheetsize.h), a file named as an ODS or XLSX that is none is said so.
Table readFile(const QString &path);

// The table as a file at path: CSV for .csv, ODS for .ods, XLSX for .xlsx,
// none of them through the office; other suffixes are refused. An existing
// file is replaced only by a whole new one.
void writeFile(const QString &path, const Sheet &sheet);
// Throws the FileError writeFile() throws for a name without such a suffix.
void checkWritableName(const QString &path);

// Suffixes readFile() and writeFile() take, for file dialogs.
QStringList readableSuffixes();
QStringList writableSuffixes();
// A save dialog's filters, one per suffix writeFile() takes, CSV first.
QStringList writableFilters();

} // namespace Spreadsheet
