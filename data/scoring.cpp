/*
 * Turns answers into results: radio items become letters, each answer is compared with the stored
 * right one, and the count of matches gives a percentage from which the mark and the grade are
 * looked up separately. The draw's number generator and the question hash stand apart from that
 * path. Only constant tables are kept between calls; the generator's state belongs to the caller.
 */
#include "data/scoring.h"

#include "data/values.h"

#include <QCryptographicHash>
#include <QStringList>

#include <array>

namespace Scoring {

std::uint32_t randomBelow(std::uint32_t &state, std::uint32_t n)
{
    state = state * 134775813u + 1u; // unsigned arithmetic wraps modulo 2^32
    // Scales by the high bits: a new state of 2^31 with n = 20 gives 10. The product needs 64 bits
    // before the shift.
    return std::uint32_t((std::uint64_t(state) * n) >> 32);
}

namespace {
const std::array<QString, 5> &letters()
{
    static const std::array<QString, 5> l = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                             QStringLiteral("D"), QStringLiteral("E")};
    return l;
}
} // namespace

QString answerLetter(int item)
{
    return item >= 0 && item < int(letters().size()) ? letters()[size_t(item)] : QString();
}

int answerItem(const QVariant &answer)
{
    for (int i = 0; i < int(letters().size()); ++i)
        if (Values::equal(answer, letters()[size_t(i)]))
            return i;
    return -1;
}

bool isCorrect(const QVariant &answer, const QVariant &rightAnswer)
{
    // Tested first, so a blank answer never counts, even against a blank right answer.
    if (answer.isNull() || Values::asText(answer).isEmpty())
        return false;
    return Values::equal(answer, rightAnswer);
}

double percentage(int correct)
{
    // 17 correct give 85, hence mark "4" and grade "B+".
    return double(correct * 100) / TestLength;
}

QString mark(double p)
{
    if (p < 50)
        return QStringLiteral("2");
    if (p < 75)
        return QStringLiteral("3");
    if (p < 90)
        return QStringLiteral("4");
    return QStringLiteral("5");
}

QString questionHash(const QVariant &vop, const QVariantList &answers)
{
    QStringList parts{vop.isNull() ? QString() : vop.toString()};
    for (const QVariant &a : answers)
        parts << (a.isNull() ? QString() : a.toString());
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join(QChar(0x1f)).toUtf8(), QCryptographicHash::Sha256).toHex());
}

const std::vector<GradeBand> &gradeBands()
{
    static const std::vector<GradeBand> bands = {
        {0, 49, u"F (0)", u"F"},          {50, 54, u"D (1.0)", u"D"},     {55, 59, u"D+ (1.33)", u"D+"},
        {60, 64, u"C- (1.67)", u"C-"},    {65, 69, u"C (2.0)", u"C"},     {70, 74, u"C+ (2.33)", u"C+"},
        {75, 79, u"B- (2.67)", u"B-"},    {80, 84, u"B (3.0)", u"B"},     {85, 89, u"B+ (3.33)", u"B+"},
        {90, 94, u"A- (3.67)", u"A-"},    {95, 100, u"A (4.0)", u"A"},
    };
    return bands;
}

Grade grade(double p)
{
    // The limits are inclusive whole numbers, so 49.5 would match no band and give empty texts;
    // counts of 0 ... 20 give multiples of 5, which all fall in a band.
    for (const GradeBand &b : gradeBands())
        if (p >= b.lower && p <= b.upper)
            return {QString::fromUtf16(b.longText), QString::fromUtf16(b.shortText)};
    return {};
}

} // namespace Scoring
