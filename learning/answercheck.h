#pragma once

#include <QList>
#include <QString>

// Compares a typed answer with the word the card expects, as the student
// would be marked by a teacher who knows the keyboard: letter case, ё for е,
// spaces around and between words, and the sentence's punctuation do not
// count; one wrong, missing, extra or swapped letter, or Kazakh letters typed
// as their Russian look-alikes (а for ә, к for қ, ...), are "almost".
namespace AnswerCheck {

enum class Verdict { Correct, Almost, Wrong };

enum class Slip {
    None,
    Typo,      // one letter wrong, missing, extra, or two swapped
    LookAlike, // Kazakh letters typed as Russian ones
};

struct Result
{
    Verdict verdict = Verdict::Wrong;
    Slip slip = Slip::None;
    // The accepted form the typed text was compared with (one of the
    // alternatives "внук, внучка" offers), as stored.
    QString expected;
    // Positions in expected of the letters the student got wrong (for a
    // missing letter: the letter left out).
    QList<int> marked;
};

// What the comparison sees of a text: folded case, ё read as е, spaces
// trimmed and single, punctuation and brackets' remarks left out.
QString normalized(const QString &text);

// The forms a stored word accepts: the whole text and, unless it is a
// sentence (it ends in . ! ?), each of its parts between commas and
// semicolons; a remark in brackets is optional.
QStringList acceptedForms(const QString &stored);

Result check(const QString &stored, const QString &typed);

// The Russian letter a Kazakh letter is mistaken for (ә → а, і → и ...),
// or the letter itself; keeps the letter case.
QChar russianLookAlike(QChar kazakh);

// The expected form with the marked letters in <b><u>...</u></b>, the rest
// escaped for rich text.
QString markedHtml(const Result &result);

} // namespace AnswerCheck
