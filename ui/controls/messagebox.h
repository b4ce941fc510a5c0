#pragma once

#include <QString>

#include <functional>

class QWidget;

// Message boxes go through here so that tests can answer them without a
// real modal dialog.
class MessageBox
{
public:
    enum class Kind { Error, Information, Question };
    struct Shown
    {
        Kind kind;
        QString caption;
        QString text;
    };
    // Returns the answer to a question (true = yes); ignored for the others.
    using Hook = std::function<bool(const Shown &)>;

    static void error(QWidget *parent, const QString &text);
    static void information(QWidget *parent, const QString &caption, const QString &text);
    static bool question(QWidget *parent, const QString &caption, const QString &text);

    // While a hook is set, no dialog is shown: the hook sees each box instead.
    static void setHook(Hook hook);
    static void clearHook();
};
