#pragma once

#include <QFont>

// The font the window definitions name ("MS Sans Serif", mapped at start-up
// to the nearest installed one) at a pixel size.
QFont windowDefinitionFont(int pixelSize, bool bold = false);
