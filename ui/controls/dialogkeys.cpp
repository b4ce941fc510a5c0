/*
 * Gives a window an Escape shortcut, owned by the window, that calls its close().
 */
#include "ui/controls/dialogkeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

void closeOnEscape(QWidget *window)
{
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}
