#pragma once

#include <QString>

class RowSource;

// The filter text that shows one topic's words: tema='...' with every single
// quote inside the name doubled. The engine parses it in memory; it never
// becomes SQL.
QString topicFilterText(const QString &topic);

// Switches the filter of the word list on with that topic; the first of its
// words becomes the current row.
void showTopic(RowSource *words, const QString &topic);
