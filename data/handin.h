#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// What the student's program and the hand-in helper (praktika-handin) say to
// each other on a shared computer, where only the helper may write the
// register. The program writes one hand-in on the helper's standard input:
//
//   praktika-handin 1
//   key <the hand-in's key, a UUID without braces>
//   fio <the name as typed>
//   data <the date handed in, yyyy-MM-dd>
//   nom1 <the 20 question numbers drawn, by position, separated by blanks>
//   otv <the 20 letters chosen, "A" ... "E", "-" for none, separated by blanks>
//
// every line ended by a line feed, nothing after the last. The helper prints
// the figures of the result on its standard output:
//
//   correct <the count of correct answers>
//   kol <the number of questions>
//   ocenka <the short grade>
//
// or, on a failure, a message on its standard error and one of the exit codes below.
namespace Handin {

// The most the helper reads; a hand-in takes well under half of it.
inline constexpr qsizetype MaxInput = 4096;
// The register's name column.
inline constexpr qsizetype MaxNameLength = 50;
// The largest number the draw gives a position: RandomBelow(N) + 1 with N < 2^32.
inline constexpr qint64 MaxQuestionNumber = 4294967296LL;

struct Request
{
    QUuid key;
    QString fio;
    QDate data;
    QList<qint64> nom1;   // TestLength numbers
    QList<QString> otv;   // TestLength letters, empty for an unanswered position
};

struct Figures
{
    int correct = 0;
    int kol = 0;
    QString ocenka;
};

enum Exit : int {
    Scored = 0,       // figures printed, the result stored now or before under the same key
    Usage = 1,        // started with arguments, or the user or the system cannot be told
    Malformed = 2,    // the hand-in is refused as it is: it never will be taken
    UnknownQuestion = 3, // a question number no question of the bank carries: refused as well
    Unavailable = 4,  // the register cannot be written now: try again later
};

// The hand-in as the helper reads it.
QByteArray format(const Request &request);
// The hand-in read back; none, and a Russian reason in *error, for anything
// that is not exactly what format() writes for a test of TestLength
// positions: a missing or repeated field, a wrong count, a name with
// control characters or longer than the register's column, a number out of
// range, a letter other than A ... E, a bad key or date, more than
// MaxInput bytes, text that is not UTF-8, anything after the last line.
std::optional<Request> parse(const QByteArray &input, QString *error);

QByteArray formatFigures(const Figures &figures);
// The helper's answer read back; none for anything else.
std::optional<Figures> parseFigures(const QByteArray &output);

} // namespace Handin
