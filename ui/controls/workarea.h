#pragma once

class QWidget;

// Fits a window to the work area of its screen (the desktop less the
// panels), its frame and title bar included, and keeps it fitted whenever
// the work area or the frame changes.
void keepFittedToWorkArea(QWidget *window);
void fitToWorkArea(QWidget *window);

// Keeps a dialog where it is (its designed place at first) as long as its
// frame lies inside the work area, and otherwise moves it just enough to
// lie inside, on every show and whenever the frame becomes known.
void keepInsideWorkArea(QWidget *dialog);
void moveInsideWorkArea(QWidget *dialog);

// Keeps a top-level window above its owner, as a window the owner owns,
// without making it modal: the window manager never puts the owner over it.
void keepAboveOwner(QWidget *window, QWidget *owner);
