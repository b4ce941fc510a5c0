#pragma once

#include "ui/controls/messagebox.h"

#include <QList>
#include <QString>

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

// What of a message is not in Russian words: its Latin letters before
// " Подробности: ", where the driver's own text may follow, once the names
// in quotes are taken out. Empty when the words are all Russian.
QString latinOutsideDetail(const QString &text);
