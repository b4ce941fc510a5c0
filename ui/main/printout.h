#pragma once

#include <QString>

#include <functional>

class RowSource;

// Types the words of words (walked under its present filter from its first
// row) into a new word-processor document: a heading "Тема: " + topic, an
// empty paragraph, one line per row laid out by layoutIndex(), asked anew
// for every row (0 Russian, 1 Kazakh, 2 both, -1 nothing). The document is
// left open, visible and unsaved. A failing call ends the print-out there
// with OfficeError; what was typed stays, and so does the row reached.
void PrintWordList(const QString &topic, RowSource &words, const std::function<int()> &layoutIndex);
