/*
 * Tries ever narrower stretches of a widget's font until a text fits a given width.
 */
#include "ui/controls/fittext.h"

#include <QFontMetrics>
#include <QString>
#include <QWidget>

void narrowFontToFit(QWidget *widget, const QString &text, int width)
{
    QFont font = widget->font();
    if (QFontMetrics(font).horizontalAdvance(text) <= width)
        return;
    // Runs from 98 down to 72 percent; a text still too wide at 72 keeps that stretch.
    for (int stretch = 98; stretch > 70; stretch -= 2) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    widget->setFont(font);
}
