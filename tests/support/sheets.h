#pragma once

#include "exchange/spreadsheet.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// A table of the cells that spreadsheet programs like to take for something
// else, to write in every format and read back.
inline Spreadsheet::Sheet hostileSheet()
{
    using Spreadsheet::Kind;
    Spreadsheet::Sheet sheet;
    sheet.titles = {QStringLiteral("Текст"), QStringLiteral("Число"), QStringLiteral("Дата")};
    sheet.kinds = {Kind::Text, Kind::Number, Kind::Date};
    const QDate day(2024, 3, 12);
    const QVariant none;
    sheet.rows = {
        {QStringLiteral("=2+2"), 4, day},
        {QStringLiteral("+7 701"), 0, QDateTime(day, QTime(10, 15, 0))},
        {QStringLiteral("@A"), -5, none},
        {QStringLiteral("0123"), none, QDate(2024, 12, 31)},
        {QStringLiteral("'=2"), qint64(123456789), QDateTime(day, QTime(0, 0))},
        {QStringLiteral("12.03.2024"), 1, QStringLiteral("12.03.2024")}, // dates typed as text
        {QStringLiteral("-лар"), 2, QStringLiteral("не дата")},
        {none, none, none},
        {QStringLiteral("строка\nвторая строка\n"), 3, day},
        {QString(10000, u'ж'), 5, day},
        {QString(), 6, day},
        {QStringLiteral("ӘҒҚҢӨҰҮҺІ әғқңөұүһі"), 7, day},
        {QStringLiteral("СЪЕШЬ ЖЕ ЕЩЁ — съешь же ещё"), 8, day},
        {QStringLiteral("два  пробела\tи табуляция"), 9, day},
    };
    return sheet;
}
