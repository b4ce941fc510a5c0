#pragma once

#include "exchange/spreadsheet.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

class Connection;

// What the class gets wrong: per question of the bank, from the answers kept
// with every hand-in (ResultAnswer), how often it was drawn, how many got it
// right, which letters were chosen, and whether it still tells the students
// who do well on the rest of the test from those who do not. For the
// teacher only: on a server only the teacher's login may read the answers.
namespace QuestionStats {

// Which hand-ins count: dates from and to (both included; a null date leaves
// that side open) and the beginning of the name, as the register's search
// compares names (letter case and ё/е alike, spaces around ignored).
struct Filter
{
    QDate from;
    QDate to;
    QString namePrefix;
};

// The question as the students saw it, against the bank now. The answers
// remember each question's text and answers (a hash of them) and its right
// letter; after an edit of either, the earlier answers are a row of their own.
enum class Edition {
    Current,     // as the bank holds it now
    Earlier,     // text or answers edited since
    EarlierKey,  // only the right letter changed since
    Gone,        // no question carries the number now
    NotFound,    // no question carried the number at the hand-in
};

struct Question
{
    int nom = 0;
    QString hash;     // of the text and answers seen; empty for NotFound
    int rightLetter = 0; // 1 ... 5 for "A" ... "E", 0 for none stored
    Edition edition = Edition::Current;
    bool hasOtherEditions = false; // the same number has another row
    QString text;     // the bank's question text now (empty when Gone)
    int drawn = 0;    // positions it stood at
    int handIns = 0;  // hand-ins in which it was drawn, once or more
    int correct = 0;  // positions answered right
    std::array<int, 6> letters{}; // [0] no answer (or no letter), [1] ... [5] "A" ... "E"
    QDate firstDate, lastDate; // of the hand-ins with this row's answers
    double facility = 0;       // correct / drawn
    // The point-biserial correlation, over the hand-ins in which the question
    // was drawn, of the question's score in the hand-in with the rest of the
    // test (the hand-in's correct answers less the question's own): the
    // discrimination index of the standard quiz reports. A question drawn at
    // two positions of one test counts once for that hand-in, with the share
    // of its positions answered right (0, ½ or 1) and neither position in the
    // rest. None with fewer than two hand-ins or when either side never varies.
    std::optional<double> discrimination;
    // Why the teacher should look at it; empty when nothing stands out.
    QStringList warnings;
};

// A hand-in whose answers are kept: its register row and its score.
struct HandIn
{
    int id = 0;
    QString fio;
    QDate date;
    int correct = 0;
    bool inFilter = false;
    // The system's login that handed it in through the hand-in helper of a
    // shared file; empty where none is recorded.
    QString login;
};

struct Report
{
    QList<Question> questions; // by number; the current edition before the earlier ones
    // Every hand-in with its answers kept whose name fits the name filter,
    // whatever its date, by date and number: the students' histories.
    QList<HandIn> handIns;
    int handInsInFilter = 0;
    // Results the filter takes whose answers were not kept (handed in before
    // the program kept them): counted nowhere else.
    int withoutAnswers = 0;
};

// Below and above these shares of right answers, and with a negative
// discrimination, a question is flagged.
inline constexpr double TooHard = 0.20;
inline constexpr double TooEasy = 0.95;

// Reads the register, its answers and the bank. On a file the answers are
// read and added up here; on a server they are added up in SQL, beside each
// hand-in's score and the questions drawn twice in it, which the server keeps
// with the answers. Throws EngineError (on a server also when the login may
// not read the answers).
Report compute(Connection &connection, const Filter &filter);

// The first and the last date in the register; null dates when it is empty.
std::pair<QDate, QDate> dateSpan(Connection &connection);

// On the file the answers are read in parts side by side, as many as their
// number calls for; tests choose the number (0: the program's own choice;
// -1: one part through Qt's driver, as where SQLite cannot be reached directly).
void setScanPartsForTests(int parts);

// The scores 0 ... 20 of the hand-ins the filter takes: how many of each.
std::array<int, 21> histogram(const Report &report);

// The students' names among the hand-ins, once each (as first written), in
// the order of the register's search.
QStringList names(const Report &report);
// One student's hand-ins, all dates, oldest first; names compare as in the filter.
QList<HandIn> history(const Report &report, const QString &name);
// The logins recorded among hand-ins, once each, in order of first appearance.
QStringList logins(const QList<HandIn> &handIns);

// The letter "A" ... "E" of 1 ... 5; empty for anything else.
QString letter(int code);
// The edition in the teacher's words, with the dates of its answers.
QString editionText(const Question &question);

// The table as the window shows it, for the spreadsheet export.
Spreadsheet::Sheet sheet(const Report &report);

} // namespace QuestionStats
