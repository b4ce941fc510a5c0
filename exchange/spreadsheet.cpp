/*
 * Turns spreadsheet files into rows of text, and sheets into files. CSV is parsed and built here.
 * Other formats are read by having the office convert them to a temporary CSV, which goes through
 * the same parser, while ODS and XLSX are written by the loaded module. Text that a spreadsheet
 * program might run as a formula gets an apostrophe when CSV is written and loses it when CSV is
 * parsed, so the two sides must keep to the same test. Failures found here are thrown as
 * FileError.
 */
#include "exchange/spreadsheet.h"

#include "data/values.h"
#include "exchange/cells.h"
#include "exchange/sheets_module.h"
#include "exchange/sheetsize.h"
#include "office/calc.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace Spreadsheet {

namespace {

QString shownName(const QString &source)
{
    return QDir::toNativeSeparators(source);
}

bool startsFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// Whether the text, after any apostrophes, begins as a formula would.
bool looksLikeFormula(const QString &text)
{
    // Apostrophes are skipped so that the guard can be undone exactly: =1 is written as '=1 and
    // '=1 as ''=1, and parse() takes one apostrophe off each.
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'\'')
        ++i;
    return i < text.size() && startsFormula(text[i]);
}

// The line (counted from 1) of the first byte that is not UTF-8.
int firstBadLine(QByteArrayView data)
{
    // Cutting at '\n' splits no valid character, since in UTF-8 that byte never occurs inside a
    // longer one. Each line gets a new decoder, so an error found belongs to that line.
    int line = 1;
    qsizetype start = 0;
    while (start <= data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The decoder works lazily: it is the conversion to QString that runs it, and hasError()
        // means nothing before that.
        const QString decoded = decoder.decode(data.sliced(start, end - start));
        if (decoder.hasError())
            return line;
        ++line;
        start = end + 1;
    }
    return line;
}

QChar findDelimiter(const QString &text)
{
    // Counts in the first line only. A doubled quote flips the flag twice and so changes nothing.
    // For a;"b,c,d";e this finds two semicolons and no commas.
    int semicolons = 0, commas = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\n' || c == u'\r')
            break;
        else if (c == u';')
            ++semicolons;
        else if (c == u',')
            ++commas;
    }
    // A tie goes to ';', and so does a single column with neither sign.
    return commas > semicolons ? u',' : u';';
}

QString cellText(const QVariant &value, Kind kind)
{
    // Only text gets the guard: the number -5 goes out as -5, while the text -5 becomes '-5.
    switch (Cells::typeOf(value, kind)) {
    case Cells::Type::Empty:
        return {};
    case Cells::Type::Number:
        return value.toString();
    case Cells::Type::Date:
    case Cells::Type::DateTime:
        // As the grid shows it, which a Russian spreadsheet reads as a date.
        return Values::shown(value);
    case Cells::Type::Text:
        break;
    }
    const QString text = value.toString();
    return looksLikeFormula(text) ? u'\'' + text : text;
}

void appendField(QString &out, const QString &field, QChar delimiter)
{
    // Quotes are put only where the bare field would be split or misread; inside them a quote is
    // doubled, so a"b becomes "a""b".
    const bool quote = field.contains(delimiter) || field.contains(u'"') || field.contains(u'\n') ||
                       field.contains(u'\r');
    if (!quote) {
        out += field;
        return;
    }
    out += u'"';
    for (QChar c : field) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Не удалось прочитать файл «%1»: %2.")
                            .arg(shownName(path), file.errorString()));
    return file.readAll();
}

} // namespace

namespace Csv {

Rows parse(const QByteArray &bytes, const QString &source, bool undoFormulaGuard)
{
    QByteArrayView data(bytes);
    // The bytes FF and FE never occur in UTF-8, so testing for them first gives a UTF-16 file its
    // own message instead of the guess at Windows-1251 below.
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    else if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))
        throw FileError(QStringLiteral("Файл «%1» записан в кодировке UTF-16. Сохраните таблицу в формате "
                                       "«CSV UTF-8» (или ODS, XLSX) и повторите импорт.")
                            .arg(shownName(source)));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        throw FileError(QStringLiteral("Файл «%1» не в кодировке UTF-8 (первая ошибка в строке %2 файла): "
                                       "вероятно, он сохранён в кодировке Windows-1251. Сохраните таблицу в "
                                       "формате «CSV UTF-8» (или ODS, XLSX) и повторите импорт.")
                            .arg(shownName(source))
                            .arg(firstBadLine(data)));

    const QChar delimiter = findDelimiter(text);
    Rows rows;
    QStringList record;
    QString field;
    // A quote opens a quoted field only while atFieldStart holds. line counts the lines of the
    // file, not the records, and quoteLine keeps where the last quoted field began, for the
    // message about an unclosed quote.
    bool inQuotes = false, atFieldStart = true;
    int line = 1, quoteLine = 0;

    // Runs once the quotes are off. One apostrophe goes, and only before what looks like a
    // formula: '=1 becomes =1, but 'abc stays.
    auto endField = [&] {
        if (undoFormulaGuard && field.startsWith(u'\'') && looksLikeFormula(field.sliced(1)))
            field.remove(0, 1);
        record << field;
        field.clear();
        atFieldStart = true;
    };
    // The last field has no delimiter after it, so it is added here. A blank line therefore gives
    // a row with one empty cell, which keeps the later rows at their places.
    auto endRecord = [&] {
        endField();
        rows << record;
        record.clear();
    };

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                // A doubled quote stands for one and the field goes on; both characters are used
                // up here, or the second would close the field.
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    // atFieldStart stays false, so a later quote in the same field is plain text:
                    // "a"b" reads as ab".
                    inQuotes = false;
                }
            } else if (c == u'\r' || c == u'\n') {
                // A line break in a cell is "\n", however the file ends its lines.
                if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                    ++i;
                field += u'\n';
                ++line;
            } else {
                field += c;
            }
        } else if (c == u'"' && atFieldStart) {
            inQuotes = true;
            atFieldStart = false;
            quoteLine = line;
        } else if (c == delimiter) {
            endField();
        } else if (c == u'\n' || c == u'\r') {
            // CRLF is one line end; taken as two, it would add a blank row after each record.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRecord();
            ++line;
        } else {
            // A quote inside a field, or text after a closing quote, is kept
            // as it stands, as spreadsheet programs read it.
            field += c;
            atFieldStart = false;
        }
    }
    // Checked before the leftover text is stored, so that a table with its tail swallowed by one
    // cell is not returned.
    if (inQuotes)
        throw FileError(QStringLiteral("Файл «%1» не прочитан: кавычка в строке %2 файла не закрыта, и весь текст "
                                       "после неё оказался бы в одной ячейке.")
                            .arg(shownName(source))
                            .arg(quoteLine));
    // The last line without its line end.
    if (!field.isEmpty() || !record.isEmpty())
        endRecord();
    return rows;
}

QByteArray write(const Sheet &sheet)
{
    const QChar delimiter = u';';
    QString out;
    auto writeRow = [&](const QVariantList &values, bool titles) {
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                out += delimiter;
            // Titles, and values beyond the listed kinds, go out as text and so get the formula
            // guard too.
            const Kind kind = titles || i >= sheet.kinds.size() ? Kind::Text : sheet.kinds[i];
            appendField(out, cellText(values[i], kind), delimiter);
        }
        out += QStringLiteral("\r\n");
    };
    QVariantList titles;
    for (const QString &t : sheet.titles)
        titles << t;
    writeRow(titles, true);
    for (const QVariantList &row : sheet.rows)
        writeRow(row, false);
    return "\xEF\xBB\xBF" + out.toUtf8();
}

} // namespace Csv

QStringList readableSuffixes()
{
    return {QStringLiteral("csv"), QStringLiteral("ods"), QStringLiteral("xlsx"), QStringLiteral("xls"),
            QStringLiteral("fods"), QStringLiteral("txt")};
}

QStringList writableSuffixes()
{
    // writeFile() treats a suffix from this list that is neither csv nor ods as XLSX, so a new
    // format needs its own branch there.
    return {QStringLiteral("csv"), QStringLiteral("ods"), QStringLiteral("xlsx")};
}

QStringList writableFilters()
{
    // In the same order as writableSuffixes(); a format added to one belongs in the other.
    return {QStringLiteral("CSV UTF-8, для любой программы электронных таблиц (*.csv)"),
            QStringLiteral("Таблица OpenDocument (*.ods)"), QStringLiteral("Книга Excel (*.xlsx)")};
}

Table readFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw FileError(QStringLiteral("Файл «%1» не найден.").arg(shownName(path)));
    if (!info.isFile())
        throw FileError(QStringLiteral("«%1» — не файл.").arg(shownName(path)));
    const QString suffix = info.suffix().toLower();
    if (suffix == u"csv" || suffix == u"txt")
        return Csv::parse(readAll(path), path);

    // Comes before the conversion because the office spends time and memory on the size a file
    // declares.
    checkSize(path);
    // The folder goes with its contents when temp leaves scope, also on a throw, so the CSV is
    // read into memory before the function returns.
    QTemporaryDir temp;
    if (!temp.isValid())
        throw FileError(QStringLiteral("Не удалось создать временную папку для чтения «%1».").arg(shownName(path)));
    const QString csv = temp.filePath(QStringLiteral("sheet.csv"));
    // The limits are passed again for the files checkSize() lets through unmeasured, such as other
    // formats or any file when the module did not load.
    const office::calc::CsvResult result = office::calc::toCsv(path, csv, MaxRows, MaxColumns);
    if (result.tooLarge)
        throw FileError(tooLargeMessage(path, {result.sheet, result.rows, result.columns, true}));
    QList<CellError> errors;
    errors.reserve(result.errors.size());
    for (const office::calc::CellError &e : result.errors)
        errors.append({e.row, e.column, e.shown});
    // The office's CSV holds the cells as they are, no guard to undo.
    return Table(Csv::parse(readAll(csv), path, false), std::move(errors));
}

void checkWritableName(const QString &path)
{
    // Only the part after the last dot counts, in any case: marks.2024.XLSX passes as xlsx.
    if (!writableSuffixes().contains(QFileInfo(path).suffix().toLower()))
        throw FileError(QStringLiteral("Файл «%1» не записан: таблицы сохраняются в форматах CSV, ODS и XLSX; укажите "
                                       "имя с расширением .csv, .ods или .xlsx.")
                            .arg(shownName(path)));
}

void writeFile(const QString &path, const Sheet &sheet)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv") {
        // QSaveFile writes to a temporary file and puts it in place at commit(); if a step fails,
        // the later ones are skipped and the existing file stays as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(Csv::write(sheet)) < 0 || !file.commit())
            throw FileError(QStringLiteral("Не удалось записать файл «%1»: %2.")
                                .arg(shownName(path), file.errorString()));
        return;
    }
    // Before the module is loaded, so that a wrong suffix is reported as such and not as a missing
    // module.
    checkWritableName(path);
    QString why;
    const module::Calls *calls = module::calls(&why);
    if (!calls)
        throw FileError(QStringLiteral("Файл «%1» не записан: таблицы ODS и XLSX недоступны — %2. Сохраните "
                                       "таблицу в формате CSV.")
                            .arg(shownName(path), why));
    // The module reports failure as a whole message rather than by throwing; it becomes a
    // FileError on this side.
    const QString problem = suffix == u"ods" ? calls->writeOds(sheet, path) : calls->writeXlsx(sheet, path);
    if (!problem.isEmpty())
        throw FileError(problem);
}

} // namespace Spreadsheet
