#pragma once

class QWidget;
class QString;

// Where the window definitions give a text a fixed width, the font that
// stands in for the designed one may be wider: narrow the widget's font
// (same family and size) just enough for the text to fit.
void narrowFontToFit(QWidget *widget, const QString &text, int width);
