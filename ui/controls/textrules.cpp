#include "ui/controls/textrules.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextBoundaryFinder>

TextRules::TextRules(int maxChars, QObject *parent) : QValidator(parent), m_maxChars(maxChars)
{
}

QString TextRules::clean(const QString &text, int maxChars, bool multiLine)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            kept += c;
            kept += text[++i];
            continue;
        }
        if (multiLine && (c == u'\n' || c == u'\t' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)) {
            kept += c;
            continue;
        }
        if (c.isSurrogate() || c.category() == QChar::Other_Control)
            continue;
        kept += c;
    }
    if (maxChars <= 0)
        return kept;
    // Characters are counted as the database counts them (code points); the
    // cut falls on the last boundary of a visible character within the limit.
    qsizetype codePoints = 0;
    qsizetype fits = kept.size();
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (kept[i].isLowSurrogate())
            continue;
        if (++codePoints > maxChars) {
            fits = i;
            break;
        }
    }
    if (fits == kept.size())
        return kept;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, kept);
    graphemes.setPosition(fits);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    return kept.left(qMax<qsizetype>(0, graphemes.position()));
}

QValidator::State TextRules::validate(QString &input, int &pos) const
{
    const QString cleaned = clean(input, m_maxChars);
    if (cleaned != input) {
        // The cursor stays after what was kept of the text before it.
        pos = int(clean(input.left(pos), 0).size());
        pos = qMin(pos, int(cleaned.size()));
        input = cleaned;
    }
    return Acceptable;
}

void applyTextRules(QLineEdit *box, int maxChars)
{
    box->setMaxLength(32767);
    box->setValidator(new TextRules(maxChars, box));
}

void applyTextRules(QPlainTextEdit *box)
{
    QTextDocument *document = box->document();
    QObject::connect(document, &QTextDocument::contentsChange, box, [document](int from, int, int added) {
        // What came in, cleaned where needed; each removal is its own small edit.
        for (int at = qMin(from + added, document->characterCount()) - 1; at >= from; --at) {
            const QChar c = document->characterAt(at);
            if (c.isSurrogate() || !TextRules::clean(QString(c), 0, true).isEmpty())
                continue;
            QTextCursor cursor(document);
            cursor.setPosition(at);
            cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    });
}
