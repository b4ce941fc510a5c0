#pragma once

class QWidget;

// Escape closes the window (hides it; nothing is stored), as in a dialog.
void closeOnEscape(QWidget *window);
