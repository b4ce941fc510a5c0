/*
 * Shows error, information and question boxes through QMessageBox, or hands them to one hook
 * shared by the whole program. Each call looks at the hook first, so a hook has to be set before
 * the code that raises a box runs.
 */
#include "ui/controls/messagebox.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageBox::Hook g_hook;

QString errorCaption()
{
    // The caption falls back to a fixed word, so an error box is never untitled.
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Ошибка") : name;
}
} // namespace

void MessageBox::setHook(Hook hook)
{
    g_hook = std::move(hook);
}

void MessageBox::clearHook()
{
    g_hook = nullptr;
}

void MessageBox::error(QWidget *parent, const QString &text)
{
    if (g_hook) {
        g_hook({Kind::Error, errorCaption(), text});
        return;
    }
    QMessageBox::critical(parent, errorCaption(), text);
}

void MessageBox::information(QWidget *parent, const QString &caption, const QString &text)
{
    if (g_hook) {
        g_hook({Kind::Information, caption, text});
        return;
    }
    QMessageBox::information(parent, caption, text);
}

bool MessageBox::question(QWidget *parent, const QString &caption, const QString &text, Answers answers)
{
    if (g_hook)
        return g_hook({Kind::Question, caption, text, answers});
    const bool ok = answers == Answers::OkCancel;
    const QMessageBox::StandardButton yes = ok ? QMessageBox::Ok : QMessageBox::Yes;
    const QMessageBox::StandardButton no = ok ? QMessageBox::Cancel : QMessageBox::No;
    // Escape or closing the box counts as No or Cancel, so it gives false.
    return QMessageBox::question(parent, caption, text, yes | no) == yes;
}
