/*
 * Filters text as it enters an edit box. clean() does the work: it drops control characters and
 * lone surrogates and cuts to a limit. The validator runs it over the whole content of a line
 * edit, the plain text edit's handler asks it about one character at a time, and passwordProblem()
 * uses it to find what a password box would not take. Only line edits can get a length limit here.
 */
#include "ui/controls/textrules.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextBoundaryFinder>

namespace {
// The most a line edit holds at all.
constexpr int BoxLength = 32767;
} // namespace

TextRules::TextRules(int maxChars, QObject *parent) : QValidator(parent), m_maxChars(maxChars)
{
}

QString TextRules::clean(const QString &text, int maxChars, bool multiLine)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A whole pair is copied in one step, so a surrogate that reaches the test further down
        // has no partner and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            kept += c;
            kept += text[++i];
            continue;
        }
        // Newline and tab are control characters themselves, so multi-line text has to let them
        // through before that test.
        if (multiLine && (c == u'\n' || c == u'\t' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)) {
            kept += c;
            continue;
        }
        if (c.isSurrogate() || c.category() == QChar::Other_Control)
            continue;
        kept += c;
    }
    // Zero or less means no limit.
    if (maxChars <= 0)
        return kept;
    // Characters are counted as the database counts them (code points); the
    // cut falls on the last boundary of a visible character within the limit.
    qsizetype codePoints = 0;
    qsizetype fits = kept.size();
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (kept[i].isLowSurrogate())
            continue;
        // With a limit of 3, "abcd" passes it at index 3, so the first three characters fit.
        if (++codePoints > maxChars) {
            fits = i;
            break;
        }
    }
    if (fits == kept.size())
        return kept;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, kept);
    // With a limit of 1, "e" followed by a combining accent is one visible character of two code
    // points: position 1 lies inside it, so the cut goes back to 0 and nothing is kept.
    graphemes.setPosition(fits);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    return kept.left(qMax<qsizetype>(0, graphemes.position()));
}

QString TextRules::passwordProblem(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("пароль пустой");
    for (const QChar c : password) {
        if (c == u'\t')
            return QStringLiteral("в пароле есть знак табуляции, а в поле пароля его не ввести (клавиша Tab "
                                  "переходит к следующему полю)");
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("в пароле есть управляющий символ U+%1, которого в поле пароля не ввести")
                .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
    }
    // Control characters were ruled out above and no limit is passed, so only a lone surrogate can
    // make a difference here.
    if (clean(password, 0) != password)
        return QStringLiteral("в пароле есть недопустимый символ (половина суррогатной пары)");
    if (password.trimmed().isEmpty())
        return QStringLiteral("пароль состоит только из пробелов");
    if (password.size() > BoxLength)
        return QStringLiteral("пароль длиннее %1 знаков, больше поле пароля не принимает").arg(BoxLength);
    return {};
}

QValidator::State TextRules::validate(QString &input, int &pos) const
{
    const QString cleaned = clean(input, m_maxChars);
    // The input is corrected rather than refused. In "ab", a control character and "c", with the
    // cursor at 3, the cursor moves to 2.
    if (cleaned != input) {
        // The cursor stays after what was kept of the text before it.
        pos = int(clean(input.left(pos), 0).size());
        // The part before the cursor was cleaned without the limit, so it can be longer than the
        // cut text.
        pos = qMin(pos, int(cleaned.size()));
        input = cleaned;
    }
    return Acceptable;
}

void applyTextRules(QLineEdit *box, int maxChars)
{
    // This limit counts UTF-16 units, so it stays at the maximum and the validator does the
    // counting in code points.
    box->setMaxLength(BoxLength);
    box->setValidator(new TextRules(maxChars, box));
}

void applyTextRules(QPlainTextEdit *box)
{
    QTextDocument *document = box->document();
    // Walks backwards, so that a removal does not shift the positions still to be looked at.
    QObject::connect(document, &QTextDocument::contentsChange, box, [document](int from, int, int added) {
        // What came in, cleaned where needed; each removal is its own small edit.
        for (int at = qMin(from + added, document->characterCount()) - 1; at >= from; --at) {
            const QChar c = document->characterAt(at);
            // A surrogate is left alone: read singly, half of a valid pair would look like a lone
            // one to clean().
            if (c.isSurrogate() || !TextRules::clean(QString(c), 0, true).isEmpty())
                continue;
            QTextCursor cursor(document);
            cursor.setPosition(at);
            cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    });
}
