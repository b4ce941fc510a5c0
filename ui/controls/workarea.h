#pragma once

class QWidget;

// Fits a window to the work area of its screen (the desktop less the
// panels) and keeps it fitted whenever the work area changes.
void keepFittedToWorkArea(QWidget *window);
void fitToWorkArea(QWidget *window);
