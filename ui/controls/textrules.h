#pragma once

#include <QValidator>

class QLineEdit;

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

    // The text cleaned by the same rules.
    static QString clean(const QString &text, int maxChars);

private:
    int m_maxChars;
};

// Puts a box under the rules, in place of a plain length limit.
void applyTextRules(QLineEdit *box, int maxChars);
