#pragma once

#include "exchange/spreadsheet.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <algorithm>

// What each cell of a sheet to write becomes, the same in every format the
// program writes: a value that is not what its column holds is a text.
namespace Spreadsheet::Cells {

enum class Type { Empty, Number, Date, DateTime, Text };

inline bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

inline Type typeOf(const QVariant &value, Kind kind)
{
    if (!value.isValid() || value.isNull())
        return Type::Empty;
    if (kind == Kind::Number && isNumber(value))
        return Type::Number;
    if (kind == Kind::Date && value.typeId() == QMetaType::QDate)
        return Type::Date;
    if (kind == Kind::Date && value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().time() == QTime(0, 0) ? Type::Date : Type::DateTime;
    return value.toString().isEmpty() ? Type::Empty : Type::Text;
}

inline QDate dateOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
}

// Lengths as a date is shown ("12.03.2024", "12.03.2024 10:15:00").
constexpr int DateLength = 10;
constexpr int DateTimeLength = 19;

// The longest line of a text, in characters.
inline int longestLine(const QString &text)
{
    int longest = 0;
    for (const QStringView line : QStringView(text).tokenize(u'\n'))
        longest = std::max(longest, int(line.size()));
    return longest;
}

// The widest text of each column, the title's included, in characters.
inline QList<int> widestTexts(const Sheet &sheet)
{
    qsizetype width = sheet.titles.size();
    for (const QVariantList &row : sheet.rows)
        width = std::max(width, row.size());
    QList<int> widest(width, 0);
    for (qsizetype c = 0; c < sheet.titles.size(); ++c)
        widest[c] = longestLine(sheet.titles[c]);
    for (const QVariantList &row : sheet.rows)
        for (qsizetype c = 0; c < row.size(); ++c) {
            const Kind kind = c < sheet.kinds.size() ? sheet.kinds[c] : Kind::Text;
            int length = 0;
            switch (typeOf(row[c], kind)) {
            case Type::Empty:
                break;
            case Type::Number:
                length = int(row[c].toString().size());
                break;
            case Type::Date:
                length = DateLength;
                break;
            case Type::DateTime:
                length = DateTimeLength;
                break;
            case Type::Text:
                length = longestLine(row[c].toString());
                break;
            }
            widest[c] = std::max(widest[c], length);
        }
    return widest;
}

} // namespace Spreadsheet::Cells
