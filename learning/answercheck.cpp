#include "learning/answercheck.h"

#include "data/casefold.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace AnswerCheck {

namespace {

bool isDropped(QChar c)
{
    // A word's own hyphen and apostrophe stay: "қош-қош", "o'qu".
    switch (c.unicode()) {
    case u'-':
    case u'\'':
    case u'’':
        return false;
    default:
        return c.isPunct() || c.isSymbol();
    }
}

// The stored form without its remarks in brackets: "пожалуйста! (прошу)".
QString withoutRemarks(const QString &text)
{
    QString out;
    int depth = 0;
    for (QChar c : text) {
        if (c == u'(') {
            ++depth;
            continue;
        }
        if (c == u')' && depth > 0) {
            --depth;
            continue;
        }
        if (depth == 0)
            out += c;
    }
    return out;
}

// The normalized text, and for each of its characters where it came from in
// the original (to mark letters in the stored form).
struct Mapped
{
    QString text;
    std::vector<int> from;
};

Mapped mapNormalized(const QString &original)
{
    Mapped m;
    bool space = false;
    for (int i = 0; i < original.size(); ++i) {
        const QChar c = original[i];
        if (c.isSpace() || isDropped(c)) {
            // Punctuation between words parts them as a space does.
            space = !m.text.isEmpty();
            continue;
        }
        if (space) {
            m.text += u' ';
            m.from.push_back(i);
            space = false;
        }
        QString folded = foldCase(QString(c));
        for (QChar f : folded) {
            m.text += f == u'ё' ? QChar(u'е') : f;
            m.from.push_back(i);
        }
    }
    return m;
}

QChar lookAlikeFolded(QChar c)
{
    switch (c.unicode()) {
    case u'ә': return u'а';
    case u'ғ': return u'г';
    case u'қ': return u'к';
    case u'ң': return u'н';
    case u'ө': return u'о';
    case u'ұ':
    case u'ү': return u'у';
    case u'һ': return u'х';
    case u'і': return u'и';
    case u'i': return u'и'; // a Latin i typed for і
    default: return c;
    }
}

// One edit apart (substitution, insertion, deletion, adjacent swap): the
// index in a of the differing letter, or -1 when they differ by more.
int oneEditAt(const QString &a, const QString &b)
{
    const qsizetype n = a.size(), m = b.size();
    if (std::abs(n - m) > 1 || a == b)
        return -1;
    qsizetype i = 0;
    while (i < n && i < m && a[i] == b[i])
        ++i;
    if (n == m) {
        if (a.mid(i + 1) == b.mid(i + 1))
            return int(i); // substituted
        if (i + 1 < n && a[i] == b[i + 1] && a[i + 1] == b[i] && a.mid(i + 2) == b.mid(i + 2))
            return int(i); // swapped
        return -1;
    }
    if (n > m) // a letter of a is missing in b
        return a.mid(i + 1) == b.mid(i) ? int(i) : -1;
    // b has a letter too many: mark where it went in
    return a.mid(i) == b.mid(i + 1) ? int(std::min(i, n - 1)) : -1;
}

Result compareForm(const QString &form, const QString &typed)
{
    Result r;
    r.expected = form;
    const Mapped want = mapNormalized(withoutRemarks(form));
    const QString got = normalized(typed);
    if (got.isEmpty())
        return r;
    if (got == want.text) {
        r.verdict = Verdict::Correct;
        return r;
    }
    // Kazakh letters typed as their look-alikes, and nothing else wrong.
    if (got.size() == want.text.size()) {
        QList<int> marked;
        bool same = true;
        for (qsizetype i = 0; i < got.size() && same; ++i) {
            if (got[i] == want.text[i])
                continue;
            if (lookAlikeFolded(want.text[i]) == lookAlikeFolded(got[i]))
                marked << want.from[size_t(i)];
            else
                same = false;
        }
        if (same) {
            r.verdict = Verdict::Almost;
            r.slip = Slip::LookAlike;
            r.marked = marked;
            return r;
        }
    }
    // One letter off; a word of one or two letters has no room for a slip.
    if (want.text.size() >= 3) {
        const int at = oneEditAt(want.text, got);
        if (at >= 0) {
            r.verdict = Verdict::Almost;
            r.slip = Slip::Typo;
            r.marked = {want.from[size_t(at)]};
            return r;
        }
    }
    return r;
}

} // namespace

QString normalized(const QString &text)
{
    return mapNormalized(withoutRemarks(text)).text;
}

QStringList acceptedForms(const QString &stored)
{
    QStringList forms{stored};
    const QString plain = withoutRemarks(stored).trimmed();
    if (plain.endsWith(u'.') || plain.endsWith(u'!') || plain.endsWith(u'?') || plain.endsWith(u'…'))
        return forms;
    // Parts are cut from the text with its remarks, so that their letters
    // can be marked where they stand.
    QStringList parts{QString()};
    int depth = 0;
    for (QChar c : stored) {
        if (c == u'(')
            ++depth;
        else if (c == u')' && depth > 0)
            --depth;
        if (depth == 0 && (c == u',' || c == u';'))
            parts << QString();
        else
            parts.last() += c;
    }
    if (parts.size() < 2)
        return forms;
    for (const QString &part : parts)
        if (!normalized(part).isEmpty() && !forms.contains(part.trimmed()))
            forms << part.trimmed();
    return forms;
}

Result check(const QString &stored, const QString &typed)
{
    Result best;
    best.expected = stored;
    for (const QString &form : acceptedForms(stored)) {
        Result r = compareForm(form, typed);
        if (r.verdict == Verdict::Correct)
            return r;
        if (r.verdict == Verdict::Almost && best.verdict == Verdict::Wrong)
            best = r;
    }
    return best;
}

QChar russianLookAlike(QChar kazakh)
{
    const bool upper = kazakh.isUpper();
    const QChar lower = kazakh.toLower();
    if (lower == u'i')
        return kazakh;
    const QChar r = lookAlikeFolded(lower);
    return upper ? r.toUpper() : r;
}

QString markedHtml(const Result &result)
{
    const QSet<int> marked(result.marked.begin(), result.marked.end());
    QString html;
    for (int i = 0; i < result.expected.size(); ++i) {
        const QString c = QString(result.expected[i]).toHtmlEscaped();
        html += marked.contains(i) ? QStringLiteral("<b><u>%1</u></b>").arg(c) : c;
    }
    return html;
}

} // namespace AnswerCheck
