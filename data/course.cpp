/*
 * Fills the course tables from CSV files in one folder, one file per table. Each file's text is
 * parsed into records, its first record is taken as column names, and the rest go in through one
 * prepared INSERT. Failures travel up as EngineError. One entry point opens and ends its own
 * transaction; the other runs inside a transaction the caller already holds, and both use the same
 * table loading.
 */
#include "data/course.h"

#include "data/errors.h"
#include "data/sqlitefailure.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace Course {

// Walks the text once, character by character. A failure discards the records read so far and
// returns an empty list, just as empty input does, so only a message in error tells the two apart.
QList<QVariantList> parseCsv(const QString &text, QString *error)
{
    QList<QVariantList> records;
    QVariantList record;
    QString field;
    bool quoted = false, inQuotes = false, fieldStarted = false;
    int line = 1;

    // Keeps NULL distinct from empty text: a,,"" yields the text a, a null value and an empty
    // string.
    auto endField = [&] {
        if (quoted)
            record << field;
        else if (field.isEmpty())
            record << QVariant();
        else
            record << field;
        field.clear();
        quoted = false;
        fieldStarted = false;
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                // A doubled quote inside quotes stands for one, so "a""b" reads as a"b; the second
                // is skipped lest it close the field.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens quoting only as the first character of a field; in a"b it is ordinary
        // text.
        if (c == u'"' && !fieldStarted) {
            inQuotes = quoted = fieldStarted = true;
        } else if (c == u',') {
            endField();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            // Blank lines yield no record, while a line holding just a comma yields two nulls.
            if (!record.isEmpty() || fieldStarted || !field.isEmpty()) {
                endField();
                records << record;
                record.clear();
            }
            ++line;
        } else if (quoted) {
            if (error)
                *error = QStringLiteral("строка %1: текст после закрывающей кавычки").arg(line);
            return {};
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (inQuotes) {
        if (error)
            *error = QStringLiteral("незакрытая кавычка");
        return {};
    }
    // The last record may lack a line break.
    if (!record.isEmpty() || fieldStarted || !field.isEmpty()) {
        endField();
        records << record;
    }
    return records;
}

namespace {

// A table without a file is skipped. The header may list the columns in any order or leave some
// out. Rows are only added; nothing already in the table is removed.
void loadTable(QSqlDatabase db, const QString &folder, const QString &table, const QStringList &columns)
{
    const QString path = QDir(folder).filePath(table + QStringLiteral(".csv"));
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("Не удалось прочитать «%1»: %2").arg(path, file.errorString()));
    QString text = QString::fromUtf8(file.readAll());
    // A byte order mark left here would become part of the first column name and fail the check
    // below.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QString error;
    const QList<QVariantList> records = parseCsv(text, &error);
    if (!error.isEmpty())
        throw EngineError(QStringLiteral("Ошибка в «%1»: %2").arg(path, error));
    if (records.isEmpty())
        return;

    QStringList header;
    for (const QVariant &v : records.first())
        header << v.toString().trimmed();
    // Column names go into the SQL text and cannot be bound, so only those listed by the caller
    // pass.
    for (const QString &h : header)
        if (!columns.contains(h))
            throw EngineError(QStringLiteral("Ошибка в «%1»: неизвестный столбец «%2»").arg(path, h));

    QStringList marks;
    for (qsizetype i = 0; i < header.size(); ++i)
        marks << QStringLiteral("?");
    QStringList quotedHeader;
    for (const QString &h : header)
        quotedHeader << u'"' + h + u'"';
    QSqlQuery q(db);
    // Unquoted: a server keeps the program's table names in lower case.
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, quotedHeader.join(u", "), marks.join(u", "))))
        throw EngineError(q.lastError().text());
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QVariantList &rec = records[r];
        // Values are bound by position, so lengths must match. The number shown counts the header
        // as 1: the first data record, r = 1, is reported as 2.
        if (rec.size() != header.size())
            throw EngineError(QStringLiteral("Ошибка в «%1»: запись %2 содержит %3 полей вместо %4")
                                  .arg(path)
                                  .arg(r + 1)
                                  .arg(rec.size())
                                  .arg(header.size()));
        // A null field is bound as a null of string type, so it is stored as NULL and not as empty
        // text.
        for (qsizetype i = 0; i < rec.size(); ++i)
            q.bindValue(int(i), rec[i].isNull() ? QVariant(QMetaType(QMetaType::QString)) : rec[i]);
        if (!q.exec())
            throw EngineError(QStringLiteral("Ошибка в «%1», запись %2: %3")
                                  .arg(path)
                                  .arg(r + 1)
                                  .arg(db.driverName() == u"QSQLITE" ? SqliteFailure::why(q.lastError())
                                                                     : q.lastError().text()));
    }
}

} // namespace

// Begins and commits nothing: the caller must hold a transaction and roll it back on an exception,
// or the tables loaded before the failure keep their new rows.
void loadInTransaction(QSqlDatabase db, const QString &folder)
{
    if (!QDir(folder).exists())
        throw EngineError(QStringLiteral("Папка учебного курса «%1» не найдена.").arg(folder));
    loadTable(db, folder, QStringLiteral("Teoria"), {QStringLiteral("nom"), QStringLiteral("file"), QStringLiteral("glava")});
    loadTable(db, folder, QStringLiteral("Glava"), {QStringLiteral("nom"), QStringLiteral("file"), QStringLiteral("tema")});
    loadTable(db, folder, QStringLiteral("Leksika"), {QStringLiteral("kaz"), QStringLiteral("rus"), QStringLiteral("tema")});
    loadTable(db, folder, QStringLiteral("Test"),
              {QStringLiteral("nom"), QStringLiteral("vop"), QStringLiteral("ot1"), QStringLiteral("ot2"),
               QStringLiteral("ot3"), QStringLiteral("ot4"), QStringLiteral("ot5"), QStringLiteral("ot")});
    loadTable(db, folder, QStringLiteral("Result"),
              {QStringLiteral("fio"), QStringLiteral("data"), QStringLiteral("kol"), QStringLiteral("ocenka")});
}

void load(QSqlDatabase db, const QString &folder)
{
    // Checked before the transaction begins, so a missing folder leaves nothing to roll back.
    if (!QDir(folder).exists())
        throw EngineError(QStringLiteral("Папка учебного курса «%1» не найдена.").arg(folder));
    if (!db.transaction())
        throw EngineError(SqliteFailure::text(QStringLiteral("Учебный курс не загружен"), db.lastError()));
    try {
        loadInTransaction(db, folder);
    } catch (...) {
        // Undoes the earlier tables too: if Test fails, the rows added to Teoria, Glava and
        // Leksika go as well. The original exception then reaches the caller.
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw EngineError(SqliteFailure::text(QStringLiteral("Учебный курс не загружен"), db.lastError()));
}

} // namespace Course
