#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

// The widget-free parts of the testing tab: the draw's generator and the
// tables that turn a count of correct answers into marks.

// The number of questions in every test.
inline constexpr int TestLength = 20;

namespace Scoring {

// One step of the draw's linear congruential generator: advances state (also
// for n of 0 or 1) and returns a number 0 ... n-1, or 0 when n is 0.
std::uint32_t randomBelow(std::uint32_t &state, std::uint32_t n);

// The answer letter of radio item 0 ... 4 ("A" ... "E"); empty for any other.
QString answerLetter(int item);
// The radio item of an answer letter, -1 for anything that is not exactly one.
int answerItem(const QVariant &answer);

// A position counts only when the student chose a letter and it is
// identical to the right letter stored for the question drawn; no question
// found (rightAnswer null) never counts.
bool isCorrect(const QVariant &answer, const QVariant &rightAnswer);

// The percentage of correct answers, always against the fixed test length.
double percentage(int correct);
// The five-point school mark: "2" ... "5".
QString mark(double percentage);

struct Grade
{
    QString longText;  // shown: "B+ (3.33)"
    QString shortText; // stored: "B+"
};
Grade grade(double percentage);

// What identifies a question as the student saw it: its text and its five
// answers (null as empty), so that a later edit of the question is seen.
// The hex SHA-256 of them joined by U+001F; the classroom server computes the same.
QString questionHash(const QVariant &vop, const QVariantList &answers);

// The grade table: a band applies when lower <= percentage <= upper. The
// classroom server's scoring is generated from it.
struct GradeBand
{
    double lower, upper;
    const char16_t *longText, *shortText;
};
const std::vector<GradeBand> &gradeBands();

} // namespace Scoring
