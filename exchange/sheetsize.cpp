/*
 * Stops a spreadsheet that is too large, or not the format its name says, before the office opens
 * it. The measuring is done in the loaded module; its result becomes a FileError here.
 */
#include "exchange/sheetsize.h"

#include "exchange/sheets_module.h"
#include "exchange/spreadsheet.h"

#include <QDir>
#include <QLocale>

namespace Spreadsheet {

namespace {

QString number(qint64 n)
{
    // The Russian locale groups the digits, so 200000 reads as 200 000.
    return QLocale(QLocale::Russian, QLocale::Russia).toString(n);
}

} // namespace

QString tooLargeMessage(const QString &source, const UsedArea &area)
{
    const QString where = area.sheet.isEmpty() ? QStringLiteral("в ней") : QStringLiteral("на листе «%1»").arg(area.sheet);
    return QStringLiteral("Таблица «%1» слишком велика: %2 заполнено %3строк: %4, столбцов: %5, а программа читает "
                          "таблицы не больше чем из %6 строк и %7 столбцов. Удалите лишние строки и столбцы (и те, "
                          "что только кажутся пустыми) или разделите таблицу на части и повторите.")
        .arg(QDir::toNativeSeparators(source), where, area.complete ? QString() : QStringLiteral("не меньше чем "),
             number(area.rows), number(area.columns), number(MaxRows), number(MaxColumns));
}

void checkSize(const QString &path)
{
    // The reason for a failed load is not asked for: readFile() goes on to the office, which is
    // given the same limits.
    const module::Calls *calls = module::calls(nullptr);
    if (!calls)
        return;
    const module::Measured measured = calls->measure(path);
    if (measured.tooLarge)
        throw FileError(tooLargeMessage(path, measured.area));
    if (!measured.problem.isEmpty())
        throw FileError(measured.problem);
}

} // namespace Spreadsheet
