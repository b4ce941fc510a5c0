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
// Identical text only; null equals null and nothing else.
bool equal(const QVariant &a, const QVariant &b);

} // namespace Values
