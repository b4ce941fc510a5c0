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
    // The buttons a question offers; the first of each pair is the true answer.
    enum class Answers { YesNo, OkCancel };
    struct Shown
    {
        Kind kind;
        QString caption;
        QString text;
        Answers answers = Answers::YesNo; // for a question
    };
    // Returns the answer to a question (true = yes or OK); ignored for the others.
    using Hook = std::function<bool(const Shown &)>;

    static void error(QWidget *parent, const QString &text);
    static void information(QWidget *parent, const QString &caption, const QString &text);
    static bool question(QWidget *parent, const QString &caption, const QString &text,
                         Answers answers = Answers::YesNo);

    // While a hook is set, no dialog is shown: the hook sees each box instead.
    static void setHook(Hook hook);
    static void clearHook();
};
