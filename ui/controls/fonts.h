#pragma once

#include <QFont>

class QColor;
class QWidget;

// The font the window definitions name ("MS Sans Serif", mapped at start-up
// to the nearest installed one) at a pixel size.
QFont windowDefinitionFont(int pixelSize, bool bold = false);

// The colour of a control's own text (labels, edit boxes, buttons), whatever
// its parent's palette says.
void setTextColor(QWidget *widget, const QColor &color);
