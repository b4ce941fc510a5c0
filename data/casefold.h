#pragma once

#include <QString>

// Full Unicode case folding (ß folds to ss), as used by case-insensitive search.
QString foldCase(const QString &text);

// What a case-insensitive search compares: the text case-folded, ё read as е
// (Russian readers type е for both), and its Cyrillic letters weighted in the
// order of the Kazakh alphabet. Keys compare by code unit as the words do in
// the alphabet, and one key begins with another exactly when the texts do.
QString searchKey(const QString &text);
