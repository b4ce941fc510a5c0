/*
 * Turns database values into text or numbers, compares them, and checks and measures text. The
 * conversions test for null first and then branch on the type the variant holds. Dates have two
 * written forms: day first for display, year first for plain text. Comparison uses the plain form
 * for both sides.
 */
#include "data/values.h"

#include <algorithm>

#include "data/errors.h"

#include <QDate>
#include <QDateTime>

namespace Values {

namespace {

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

QString plainText(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss");
    default:
        return v.toString();
    }
}

QString columnPart(const QString &column)
{
    // The space comes with the name, so a message without a column reads normally.
    return column.isEmpty() ? QString() : QStringLiteral(" «%1»").arg(column);
}

} // namespace

QString shown(const QVariant &value)
{
    if (isNull(value))
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(u"dd.MM.yyyy");
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Midnight counts as no time: 12.03.2024 00:00:00 is shown as 12.03.2024.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(u"dd.MM.yyyy");
        return dt.toString(u"dd.MM.yyyy HH:mm:ss");
    }
    default:
        return value.toString();
    }
}

QString asText(const QVariant &value)
{
    return isNull(value) ? QString() : plainText(value);
}

QString toText(const QVariant &value, const QString &column)
{
    if (isNull(value))
        throw ConversionError(
            QStringLiteral("Поле%1 не содержит значения (Null): его нельзя преобразовать в текст.")
                .arg(columnPart(column)));
    return plainText(value);
}

qint64 toInteger(const QVariant &value, const QString &column)
{
    if (isNull(value))
        throw ConversionError(
            QStringLiteral("Поле%1 не содержит значения (Null): его нельзя преобразовать в число.")
                .arg(columnPart(column)));
    bool ok = false;
    qint64 n = 0;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        // Other types go through their trimmed text: 2.5 or an empty text leaves ok false and
        // throws.
        n = value.toString().trimmed().toLongLong(&ok);
    }
    if (!ok)
        throw ConversionError(QStringLiteral("«%1» не является целым числом%2.")
                                  .arg(value.toString(), columnPart(column)));
    return n;
}

bool equal(const QVariant &a, const QVariant &b)
{
    const bool an = isNull(a), bn = isNull(b);
    if (an || bn)
        return an && bn;
    // Types may differ as long as the texts agree: the number 5 equals the text 5. A date and a
    // midnight date-time differ, since only the second writes a time.
    return plainText(a) == plainText(b);
}

qsizetype firstUnfitCharacter(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A high half followed by its low half is one character and is stepped over; a half that
        // reaches the next test stands alone.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return i;
        if (c.category() == QChar::Other_Control && c != u'\t' && c != u'\n' && c != u'\r')
            return i;
    }
    return -1;
}

qsizetype characterCount(const QString &text)
{
    // A letter and one pair are 3 units, less 1 low half, so 2 characters.
    return text.size() - std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLowSurrogate(); });
}

} // namespace Values
