#pragma once

#include <QString>
#include <QVariant>

// Values read from a row source keep null apart from empty text.
namespace Values {

// Null becomes empty text; used where the program reads a column "as text".
QString asText(const QVariant &value);
// Turning a null into text or a number fails with ConversionError.
QString toText(const QVariant &value, const QString &column = {});
qint64 toInteger(const QVariant &value, const QString &column = {});
// As the grid shows it: a date as 12.03.2024, with its time where it has one
// (12.03.2024 10:15:00); null as empty text.
QString shown(const QVariant &value);
// Identical text only; null equals null and nothing else.
bool equal(const QVariant &a, const QVariant &b);

// A character no text of the database may hold: a control character other
// than tab and line breaks, or half of a split pair. -1 when there is none.
qsizetype firstUnfitCharacter(const QString &text);
// Characters as the database counts them: a surrogate pair is one.
qsizetype characterCount(const QString &text);

} // namespace Values
