#pragma once

#include "ui/controls/messagebox.h"

#include <QList>

// Records every message box instead of showing it; questions get the
// answer set here.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();

    QList<MessageBox::Shown> shown;
    bool answer = true;

    QStringList texts() const;
    int errors() const;
    void clear() { shown.clear(); }
};
