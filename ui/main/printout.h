#pragma once

#include <QString>

#include <functional>

class RowSource;

// Types the words of words (walked under its present filter from its first
// row) into a new word-processor document: a heading "Тема: " + topic, an
// empty paragraph, one line per row laid out by layoutIndex(), asked anew
// for every row (0 Russian, 1 Kazakh, 2 both, -1 nothing). The document is
// left open, visible and unsaved. The lines go to the document together,
// once the last row is typed. A document closed or an office ended before
// then ends the print-out at the next line with OfficeError, the row reached
// kept.
void PrintWordList(const QString &topic, RowSource &words, const std::function<int()> &layoutIndex);
