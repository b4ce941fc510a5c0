#pragma once

#include <QString>

class QTextStream;

namespace Setup {

// The spreadsheet work of the setup command, on the database file at path:
// words and questions added from the files named (each in one transaction,
// the rows that cannot go in listed with the reason), then the
// words, the questions and the results register written to their files,
// each in the format its suffix names. Empty names are skipped. A database that was
// there before is first copied beside itself. Reports go to out; returns the
// command's exit code: 0, or 1 when something could not be done.
struct SpreadsheetWork
{
    QString importWords;
    QString importQuestions;
    QString exportWords;
    QString exportQuestions;
    QString exportResults;
    bool databaseJustCreated = false;
};
int runSpreadsheetWork(const QString &path, const SpreadsheetWork &work, QTextStream &out);

} // namespace Setup
