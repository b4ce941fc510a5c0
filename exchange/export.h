#pragma once

#include "exchange/spreadsheet.h"

class RowSource;

// The teacher's tables as sheets to write, read through their row sources:
// every row in view, null cells empty. Titles are the ones the import takes
// back.
namespace Export {

// Kazakh, Russian, topic, in the row source's order.
Spreadsheet::Sheet words(const RowSource &words);
// Number, question, answers A ... E, the right letter; by number.
Spreadsheet::Sheet questions(const RowSource &bank);
// Every field of the register under its title, the date as a date.
Spreadsheet::Sheet results(const RowSource &results);

} // namespace Export
