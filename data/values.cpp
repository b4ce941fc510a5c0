#include "data/values.h"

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
    return column.isEmpty() ? QString() : QStringLiteral(" «%1»").arg(column);
}

} // namespace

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
    return plainText(a) == plainText(b);
}

} // namespace Values
