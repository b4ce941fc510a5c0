/*
 * Answers message boxes through a hook while recording them, and finds Latin letters left in a
 * message. The hook captures the recorder itself, so the destructor must clear it.
 */
#include "support/messages.h"

#include <QRegularExpression>

MessageRecorder::MessageRecorder()
{
    MessageBox::setHook([this](const MessageBox::Shown &s) {
        shown.append(s);
        return answer;
    });
}

MessageRecorder::~MessageRecorder()
{
    MessageBox::clearHook();
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const auto &s : shown)
        out << s.text;
    return out;
}

int MessageRecorder::errors() const
{
    int n = 0;
    for (const auto &s : shown)
        n += s.kind == MessageBox::Kind::Error;
    return n;
}

QString latinOutsideDetail(const QString &text)
{
    // Without the separator, section() returns the whole text, so every word is checked.
    QString words = text.section(QStringLiteral(" Подробности: "), 0, 0);
    static const QRegularExpression quotedNames(QStringLiteral("«[^»]*»"));
    words.remove(quotedNames);
    static const QRegularExpression notLatin(QStringLiteral("[^A-Za-z]+"));
    return words.remove(notLatin);
}
