#include "support/messages.h"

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
