// The hand-in helper's input, as a caller outside the group may write it:
// whatever the parser takes is exactly what the program writes for it, and
// holds only what the register may take. Its answer to the program likewise.
#include "data/handin.h"
#include "data/scoring.h"
#include "data/values.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A broken property ends the process through abort, which libFuzzer reports as a crash together
// with the input that led to it.
void check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz_handin: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The array points at the fuzzer's bytes without copying them, so nothing built on it may
    // outlive this call.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    QString error;
    // A request that is taken must pass each test of this branch; a refusal must explain itself
    // through error.
    if (const std::optional<Handin::Request> r = Handin::parse(input, &error)) {
        check(input.size() <= Handin::MaxInput, "took more than the helper reads");
        check(r->nom1.size() == TestLength && r->otv.size() == TestLength, "took a test of another length");
        for (const qint64 n : r->nom1)
            check(n >= 1 && n <= Handin::MaxQuestionNumber, "took a question number out of range");
        for (const QString &letter : r->otv)
            check(letter.isEmpty() || Scoring::answerItem(letter) >= 0, "took an answer other than A ... E");
        check(!r->key.isNull(), "took a null key");
        check(r->data.isValid(), "took an invalid date");
        check(Values::characterCount(r->fio) <= Handin::MaxNameLength, "took a name longer than the register's");
        check(Values::firstUnfitCharacter(r->fio) < 0, "took a name the register may not hold");
        for (const QChar c : r->fio)
            check(c.category() != QChar::Other_Control, "took a control character in the name");
        // Writing the parsed request back must give the same bytes. A second spelling of the same
        // request, say with one blank more, therefore has to be refused by the parser.
        check(Handin::format(*r) == input, "took something other than what the program writes");
    } else {
        check(!error.isEmpty(), "refused without a reason");
        check(error.size() < 300, "gave a reason longer than a line");
    }

    // The same bytes are tried as figures too, whatever became of them as a request.
    if (const std::optional<Handin::Figures> f = Handin::parseFigures(input)) {
        // With kol at 3, correct may be 0 to 3; a kol of 0 is out of range even when correct is 0
        // as well.
        check(f->correct >= 0 && f->correct <= f->kol && f->kol >= 1 && f->kol <= TestLength, "took figures out of range");
        check(!f->ocenka.isEmpty() && Values::firstUnfitCharacter(f->ocenka) < 0, "took a grade the register may not hold");
        check(Handin::formatFigures(*f) == input, "took figures other than the helper writes");
    }
    return 0;
}
