#pragma once

#include <QList>

class QWidget;

// Keeps a row of controls placed at fixed positions in a bar inside it: each
// stays where it was designed while the bar is wide enough; in a narrower
// bar the controls at the right move left just enough, down to leastGap
// between neighbours, the first never moving. The bar's least width is that
// of the closest row, with the first control's margin on both sides.
void keepRowInBar(QWidget *bar, const QList<QWidget *> &row, int leastGap);

// Whether keepRowInBar sets the bar's least size (its children's designed
// places do not).
bool rowKeptInBar(const QWidget *bar);
