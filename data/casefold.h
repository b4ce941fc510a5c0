#pragma once

#include <QString>

// Full Unicode case folding (ß folds to ss), as used by case-insensitive search.
QString foldCase(const QString &text);
