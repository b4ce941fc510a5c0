#pragma once

#include "exchange/spreadsheet.h"

#include <QList>
#include <QString>
#include <QStringList>

class Connection;
class RowSource;

// Words and test questions from a spreadsheet: the rows are checked against
// the table they go into and shown to the teacher first (prepare), then
// added in one transaction (apply). No widgets: the setup command and the
// windows share it.
namespace Import {

enum class Kind { Words, Questions };

// One data row of the file.
struct Entry
{
    int row = 0;        // as a spreadsheet program numbers it, the header being row 1
    QStringList values; // in the order of Preview::columns
    QString problem;    // why the row is not added; empty when it is
    bool duplicate = false; // not added because the word is there already
    bool added() const { return problem.isEmpty(); }
};

struct Preview
{
    Kind kind = Kind::Words;
    QString source;          // the file, as the teacher chose it
    QStringList columns;     // the table's columns the values go into
    QStringList titles;      // their Russian titles
    QStringList unusedTitles; // header cells that name no column
    QList<Entry> entries;    // every data row, in the file's order; blank rows left out
    int firstNumber = 0;     // questions: the number the first added one gets

    int addedCount() const;
    int refusedCount() const; // not added for a fault of the row
    int duplicateCount() const;
};

// The columns of a kind, and their Russian titles as the export writes them.
QStringList columnsOf(Kind kind);
QStringList titlesOf(Kind kind);

// Reads the header (the first non-blank row: Russian titles or the column
// names, in any order and letter case) and checks every row: empty Kazakh or
// Russian forms and topics, values longer than their columns in target,
// letters of the right answer other than A ... E, control characters and
// split surrogate pairs, cells of the columns taken whose formulas failed;
// a word that its topic already holds (or an earlier row of the file) is not
// added twice. target is the table the rows go into, open, without a
// filter. Throws Spreadsheet::FileError when the header names none or not
// all of the columns needed.
Preview prepare(Kind kind, const Spreadsheet::Table &table, RowSource &target, const QString &source);

// Adds the rows prepare() let through to target, all in one transaction, and
// returns how many. Questions are numbered on from the number of questions
// the bank holds now. On any failure nothing is added, target is read again
// and EngineError says why.
int apply(const Preview &preview, Connection &connection, RowSource &target);

} // namespace Import
