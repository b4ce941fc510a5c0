#pragma once

#include <QValidator>

class QLineEdit;
class QPlainTextEdit;

// What a box may hold, as the engine stores it: no control characters (a
// pasted one is dropped, the rest of the paste kept), no half of a split
// pair, and at most a number of characters, cut only between characters as
// the user sees them.
class TextRules : public QValidator
{
    Q_OBJECT

public:
    // maxChars 0: no limit of its own.
    explicit TextRules(int maxChars, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

    // The text cleaned by the same rules; a multi-line text keeps its line
    // breaks and tabs.
    static QString clean(const QString &text, int maxChars, bool multiLine = false);

    // Why the password box cannot take a password, in words for the user;
    // empty when it can. The box keeps what these rules keep, and a password
    // of nothing but spaces is taken for a slip.
    static QString passwordProblem(const QString &password);

private:
    int m_maxChars;
};

// Puts a box under the rules, in place of a plain length limit.
void applyTextRules(QLineEdit *box, int maxChars);

// A multi-line box: a control character other than a line break or a tab is
// dropped as it comes in, the rest kept.
void applyTextRules(QPlainTextEdit *box);
