/*
 * Builds sheets from row sources: a list of columns and a parallel list of titles are made for
 * each table, and one shared routine reads the rows in view by them. Words and questions take both
 * lists from the import, the register from its own fields. Only questions are sorted afterwards.
 */
#include "exchange/export.h"

#include "data/errors.h"
#include "exchange/import.h"
#include "data/rowsource.h"

#include <algorithm>

namespace Export {

namespace {

Spreadsheet::Kind kindOf(const FieldDef &field)
{
    switch (field.type) {
    case FieldDef::Type::Integer:
        return Spreadsheet::Kind::Number;
    case FieldDef::Type::DateTime:
        return Spreadsheet::Kind::Date;
    case FieldDef::Type::Text:
        break;
    }
    return Spreadsheet::Kind::Text;
}

// The columns under their titles, one row per row in view.
Spreadsheet::Sheet sheetOf(const RowSource &source, const QStringList &columns, const QStringList &titles)
{
    Spreadsheet::Sheet sheet;
    sheet.titles = titles;
    QList<int> fields;
    for (const QString &c : columns) {
        // Names are resolved before the rows are read, so an unknown column fails early. fields
        // and kinds grow together and stay in step with titles.
        const int f = source.fieldIndex(c);
        if (f < 0)
            throw EngineError(QStringLiteral("В таблице «%1» нет столбца «%2».").arg(source.tableName(), c));
        fields << f;
        sheet.kinds << kindOf(source.fields()[f]);
    }
    const int n = source.recordCount();
    sheet.rows.reserve(n);
    for (int row = 0; row < n; ++row) {
        QVariantList values;
        values.reserve(fields.size());
        for (int f : fields)
            values << source.valueAt(row, f);
        sheet.rows << values;
    }
    return sheet;
}

} // namespace

Spreadsheet::Sheet words(const RowSource &words)
{
    return sheetOf(words, Import::columnsOf(Import::Kind::Words), Import::titlesOf(Import::Kind::Words));
}

Spreadsheet::Sheet questions(const RowSource &bank)
{
    // The number goes first because the sort below reads cell 0. The import expects no column
    // titled №, so on the way back it lands among the unused titles.
    const QStringList columns = QStringList{QStringLiteral("nom")} + Import::columnsOf(Import::Kind::Questions);
    const QStringList titles = QStringList{QStringLiteral("№")} + Import::titlesOf(Import::Kind::Questions);
    Spreadsheet::Sheet sheet = sheetOf(bank, columns, titles);
    // In the order the editor lists them; a row without a number last.
    std::stable_sort(sheet.rows.begin(), sheet.rows.end(), [](const QVariantList &a, const QVariantList &b) {
        bool okA = false, okB = false;
        const qint64 na = a[0].toLongLong(&okA), nb = b[0].toLongLong(&okB);
        // Numbers 3, unreadable, 1 come out as 1, 3, unreadable; two unreadable ones compare equal
        // and keep their order.
        if (okA != okB)
            return okA;
        return okA && na < nb;
    });
    return sheet;
}

Spreadsheet::Sheet results(const RowSource &results)
{
    QStringList columns, titles;
    for (const FieldDef &f : results.fields()) {
        columns << f.name;
        titles << f.title();
    }
    return sheetOf(results, columns, titles);
}

} // namespace Export
