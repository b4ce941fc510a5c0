// The measuring side of sheetsize.h, in the module praktika_sheets: ODS
// (also flat .fods) and XLSX read as what they are, zipped XML, a little at
// a time, and only as far as needed.
#include "exchange/sheets_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <memory>
#include <optional>

#include <zip.h>

namespace Spreadsheet {

namespace {

constexpr qint64 ChunkBytes = 64 * 1024;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A sheet larger than the program reads.
struct TooLarge
{
    // Measured up to the place where reading stopped; area.complete tells whether that was the
    // whole sheet.
    UsedArea area;
};

FileError notASpreadsheet(const QString &path, const QString &why)
{
    return FileError(QStringLiteral("Файл «%1» не является таблицей ODS/XLSX: %2. Откройте его в программе, где он "
                                    "сделан, сохраните таблицу в формате ODS, XLSX или CSV и повторите.")
                         .arg(shown(path), why));
}

FileError broken(const QString &path, const QString &detail)
{
    return FileError(QStringLiteral("Файл «%1» не прочитан: он повреждён или защищён паролем (%2).")
                         .arg(shown(path), detail));
}

// A repeat count as a file gives it: at least 1, and never so large that
// sums of them overflow.
qint64 repeatOf(QStringView text)
{
    // A missing attribute comes as empty text, which fails to parse and so counts as 1, the
    // default for a repeat; "0" and "-3" give 1 as well, and "5" gives 5.
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n > 1 ? qMin<qint64>(n, qint64(1) << 40) : 1;
}

// The column of an XLSX cell reference ("AB12": 28), 0 when it has none.
qint64 columnOf(QStringView reference)
{
    // Letters are digits from 1 to 26 with no zero: for "AB12", A gives 1, B gives 1 * 26 + 2 =
    // 28, and the digit 1 ends the loop.
    qint64 column = 0;
    for (const QChar c : reference) {
        if (c >= u'A' && c <= u'Z')
            column = column * 26 + (c.unicode() - u'A' + 1);
        else
            break;
        // Checked after each letter, so the next multiplication by 26 still fits in 64 bits
        // however long the reference is.
        if (column > (qint64(1) << 40))
            break;
    }
    return column;
}

// Follows the filled area of every sheet of an XML stream fed to it a piece
// at a time, and stops as soon as one is larger than the program reads.
class AreaReader
{
public:
    enum class Format { Ods, Xlsx };

    // An XLSX sheet's name stands in the workbook and not in the sheet's own part, so the caller
    // passes it in; for ODS each table element brings its name.
    AreaReader(Format format, QString sheet = {}) : m_format(format) { m_area.sheet = std::move(sheet); }

    // False once there is no need to read on: an area too large, or XML
    // that is not well-formed.
    bool feed(const QByteArray &data)
    {
        m_xml.addData(data);
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                // Running out of data in the middle of the document is the normal end of a piece:
                // the parser goes on from there after the next addData. Other errors are final and
                // are kept for judge.
                if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                    return true;
                m_error = m_xml.errorString();
                return false;
            }
            // Both formats share the cell state: text other than white space inside an open cell
            // marks it as filled, whichever elements surround it.
            if (token == QXmlStreamReader::StartElement)
                m_format == Format::Ods ? startOds() : startXlsx();
            else if (token == QXmlStreamReader::EndElement)
                m_format == Format::Ods ? endOds() : endXlsx();
            else if (token == QXmlStreamReader::Characters && m_cellDepth > 0 && !m_xml.isWhitespace())
                m_filled = true;
            // Tested after every token, so one cell with a huge repeat count ends the reading at
            // once instead of after the rest of the sheet.
            if (tooLarge())
                return false;
        }
        return true;
    }

    // After the last piece: whether the stream ended where the XML does.
    void finish()
    {
        if (m_error.isEmpty() && !tooLarge() && !m_xml.atEnd() && m_xml.hasError())
            m_error = m_xml.errorString();
    }

    // The limits themselves still fit: a sheet of exactly MaxRows rows is not too large.
    bool tooLarge() const { return m_area.rows > MaxRows || m_area.columns > MaxColumns; }
    UsedArea area() const
    {
        UsedArea a = m_area;
        // Reading stops as soon as a limit is passed, so a large area is a lower bound unless the
        // end of its sheet was reached.
        a.complete = !tooLarge() || m_sheetDone;
        return a;
    }
    QString error() const { return m_error; }
    // ODS: whether the stream held a spreadsheet's body at all.
    bool sawSpreadsheet() const { return m_sawSpreadsheet; }

private:
    // Rows and columns grow separately, so the area is the rectangle from the first cell that
    // covers all filled ones: cells filled at row 10, column 2 and at row 3, column 7 give 10 rows
    // by 7 columns.
    void noteRow(qint64 lastRow, qint64 lastColumn)
    {
        m_area.rows = qMax(m_area.rows, lastRow);
        m_area.columns = qMax(m_area.columns, lastColumn);
    }

    void startOds()
    {
        static const QString table = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
        static const QString office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
        // Everything inside a cell is counted by depth alone, so a table or a cell nested in it
        // cannot disturb the position in the sheet, and endOds knows which end tag closes the cell
        // itself.
        if (m_cellDepth > 0) {
            ++m_cellDepth; // a paragraph, a note, a picture: the cell is filled
            m_filled = true;
            return;
        }
        const QStringView ns = m_xml.namespaceUri();
        const QStringView name = m_xml.name();
        if (ns == office && name == u"spreadsheet")
            m_sawSpreadsheet = true;
        if (ns != table)
            return;
        if (name == u"table") {
            // Each sheet measured on its own; the reading stops in the first one too large.
            if (m_tableDepth++ == 0) {
                // The previous sheet's area can be dropped here, because feed would have stopped
                // already had it been too large.
                m_area = UsedArea{m_xml.attributes().value(table, QStringLiteral("name")).toString()};
                m_rowIndex = 0;
                m_sheetDone = false;
            }
        } else if (m_tableDepth == 1 && name == u"table-row") {
            // The repeat counts are applied at the end tags, once it is known whether the row or
            // cell holds anything.
            m_rowRepeat = repeatOf(m_xml.attributes().value(table, QStringLiteral("number-rows-repeated")));
            m_columnIndex = 0;
            m_rowLastColumn = 0;
        } else if (m_tableDepth == 1 && (name == u"table-cell" || name == u"covered-table-cell")) {
            const QXmlStreamAttributes attributes = m_xml.attributes();
            m_cellDepth = 1;
            m_cellRepeat = repeatOf(attributes.value(table, QStringLiteral("number-columns-repeated")));
            // A value or a formula fills the cell even without any text in it. The assignment also
            // clears the flag left by the cell before.
            m_filled = attributes.hasAttribute(office, QStringLiteral("value-type")) ||
                       attributes.hasAttribute(table, QStringLiteral("formula"));
        }
    }

    void endOds()
    {
        if (m_cellDepth > 0) {
            if (--m_cellDepth == 0) {
                // Empty cells move the position but not the area: after 2 empty cells, a filled
                // one makes the last column 3, and 1000 repeated empty cells after it leave it at
                // 3. Without this, the empty filler that office programs write up to the sheet's
                // edge would make small tables too large.
                if (m_filled) {
                    m_rowLastColumn = m_columnIndex + m_cellRepeat;
                    // m_rowIndex counts the rows before this one, so a filled row repeated 5 times
                    // after 10 others reaches row 15.
                    noteRow(m_rowIndex + m_rowRepeat, m_rowLastColumn);
                }
                m_columnIndex += m_cellRepeat;
            }
            return;
        }
        static const QString table = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
        if (m_xml.namespaceUri() != table)
            return;
        const QStringView name = m_xml.name();
        if (name == u"table") {
            if (--m_tableDepth == 0)
                m_sheetDone = true;
        } else if (m_tableDepth == 1 && name == u"table-row") {
            if (m_rowLastColumn > 0)
                noteRow(m_rowIndex + m_rowRepeat, m_rowLastColumn);
            // Empty rows advance the index too, so that a filled row further down is measured at
            // its true place.
            m_rowIndex += m_rowRepeat;
        }
    }

    void startXlsx()
    {
        // Names are compared without their namespace here, unlike in startOds.
        const QStringView name = m_xml.name();
        if (m_cellDepth > 0) {
            ++m_cellDepth;
            // A value, an inline string or a formula fills the cell; a cell that carries just a
            // style has none of these and stays empty.
            if (name == u"v" || name == u"is" || name == u"f")
                m_filled = true;
            return;
        }
        if (name == u"row") {
            const QStringView r = m_xml.attributes().value(QStringLiteral("r"));
            // The row number is optional in XLSX: after row 7, a row without one is row 8.
            // repeatOf serves here as a bounded number parser. Unlike in ODS, m_rowIndex is the
            // number of the current row itself, counted from 1.
            m_rowIndex = r.isEmpty() ? m_rowIndex + 1 : repeatOf(r);
            m_columnIndex = 0;
            m_rowLastColumn = 0;
        } else if (name == u"c") {
            const qint64 column = columnOf(m_xml.attributes().value(QStringLiteral("r")));
            // The same holds for cells: after "C5", which is column 3, a cell without a reference
            // is column 4.
            m_columnIndex = column > 0 ? column : m_columnIndex + 1;
            m_cellDepth = 1;
            // No attribute marks the cell as filled, so the flag starts false and is left to the
            // children and the text.
            m_filled = false;
        }
    }

    void endXlsx()
    {
        if (m_cellDepth > 0) {
            if (--m_cellDepth == 0 && m_filled) {
                m_rowLastColumn = qMax(m_rowLastColumn, m_columnIndex);
                noteRow(m_rowIndex, m_rowLastColumn);
            }
            return;
        }
        if (m_xml.name() == u"row" && m_rowLastColumn > 0)
            noteRow(m_rowIndex, m_rowLastColumn);
    }

    Format m_format;
    QXmlStreamReader m_xml;
    UsedArea m_area; // of the sheet read now, or the one too large
    QString m_error;
    bool m_sawSpreadsheet = false;
    bool m_sheetDone = false;
    int m_tableDepth = 0;
    // 0 outside a cell, 1 directly in it, and one more for each element open inside it.
    int m_cellDepth = 0;
    bool m_filled = false;
    // ODS keeps the rows and cells already passed here, XLSX the number of the current row and
    // cell; the repeats are used by ODS alone.
    qint64 m_rowIndex = 0, m_rowRepeat = 1, m_columnIndex = 0, m_rowLastColumn = 0, m_cellRepeat = 1;
};

// The verdict on one stream read.
void judge(const QString &path, AreaReader &reader)
{
    // Returns quietly when the sheet fits. Size is judged before errors, as the reading stops on
    // purpose in a large sheet and its XML is then left unfinished.
    reader.finish();
    if (reader.tooLarge())
        throw TooLarge{reader.area()};
    if (!reader.error().isEmpty())
        throw broken(path, reader.error());
}

void checkFlat(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return; // the reader says why
    AreaReader reader(AreaReader::Format::Ods);
    // The work is done in the condition: the loop ends with the file or when feed needs no more.
    while (!file.atEnd() && reader.feed(file.read(ChunkBytes))) {
    }
    // Judged before the test for a spreadsheet body, so that damaged XML is reported as damage and
    // not as a file without sheets.
    judge(path, reader);
    if (!reader.sawSpreadsheet())
        throw notASpreadsheet(path, QStringLiteral("в этом файле XML нет листов таблицы"));
}

struct ZipCloser
{
    // Frees the archive without writing anything back; it is opened for reading only.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// Reads one entry a piece at a time into reader; false when it is not there.
bool readEntry(const QString &path, zip_t *archive, const char *name, AreaReader &reader)
{
    const zip_int64_t index = zip_name_locate(archive, name, 0);
    if (index < 0)
        return false;
    zip_file_t *entry = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!entry)
        throw broken(path, QString::fromUtf8(zip_strerror(archive)));
    QByteArray buffer(ChunkBytes, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t got = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
        if (got < 0) {
            // The message belongs to the entry, so it is copied before the entry is closed.
            const QString why = QString::fromUtf8(zip_file_strerror(entry));
            zip_fclose(entry);
            throw broken(path, why);
        }
        if (got == 0 || !reader.feed(buffer.first(got)))
            break;
    }
    // Closed before judge, which may throw: nothing else owns the entry.
    zip_fclose(entry);
    judge(path, reader);
    return true;
}

// A small entry whole (the ODS type, the XLSX list of sheets); empty when missing.
std::optional<QByteArray> smallEntry(zip_t *archive, const char *name)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size comes from the archive and decides the allocation below, so an entry of unknown
    // size or above 16 MiB is treated like a missing one.
    if (zip_stat(archive, name, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || stat.size > 16 * 1024 * 1024)
        return std::nullopt;
    zip_file_t *entry = zip_fopen(archive, name, 0);
    if (!entry)
        return std::nullopt;
    QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(entry, data.data(), stat.size);
    zip_fclose(entry);
    if (got < 0)
        return std::nullopt;
    // Fewer bytes than announced may arrive, and the rest of the buffer is uninitialized.
    data.truncate(qsizetype(got));
    return data;
}

// The worksheets of an XLSX in the order of its sheets, with their names.
QList<QPair<QString, QString>> xlsxSheets(zip_t *archive)
{
    QHash<QString, QString> targets; // relationship id: the part
    if (const auto rels = smallEntry(archive, "xl/_rels/workbook.xml.rels")) {
        QXmlStreamReader xml(*rels);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
                continue;
            // Targets are relative to the workbook's folder unless they start with a slash:
            // "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both become
            // "xl/worksheets/sheet1.xml", the form in which ZIP entries are named.
            const QString target = xml.attributes().value(QStringLiteral("Target")).toString();
            targets.insert(xml.attributes().value(QStringLiteral("Id")).toString(),
                           target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target);
        }
    }
    QList<QPair<QString, QString>> sheets;
    if (const auto workbook = smallEntry(archive, "xl/workbook.xml")) {
        QXmlStreamReader xml(*workbook);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"sheet")
                continue;
            // The relationship id is found by its local name, whatever prefix the file gives it;
            // sheetId is a different name and does not match. A sheet whose id has no known target
            // is left out.
            for (const QXmlStreamAttribute &a : xml.attributes())
                if (a.name() == u"id" && targets.contains(a.value().toString()))
                    sheets.append({targets.value(a.value().toString()),
                                   xml.attributes().value(QStringLiteral("name")).toString()});
        }
    }
    return sheets;
}

// named says that the file's extension promises a spreadsheet. Without that promise, an archive
// that cannot be opened or holds no known sheets passes without a complaint here.
void checkZip(const QString &path, bool named)
{
    int error = 0;
    const Zip archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!archive) {
        if (named)
            throw broken(path, QStringLiteral("архив ZIP не читается"));
        return;
    }
    if (zip_name_locate(archive.get(), "content.xml", 0) >= 0) {
        // A missing type is accepted and just a different one refused. Comparing the start alone
        // lets the template type through, which has the same text with "-template" after it.
        const auto type = smallEntry(archive.get(), "mimetype");
        if (type && !type->startsWith("application/vnd.oasis.opendocument.spreadsheet"))
            throw notASpreadsheet(path, QStringLiteral("это документ OpenDocument другого рода (%1)")
                                            .arg(QString::fromLatin1(type->trimmed())));
        AreaReader reader(AreaReader::Format::Ods);
        readEntry(path, archive.get(), "content.xml", reader);
        if (!reader.sawSpreadsheet())
            throw notASpreadsheet(path, QStringLiteral("в архиве нет листов таблицы"));
        return;
    }
    if (zip_name_locate(archive.get(), "xl/workbook.xml", 0) >= 0) {
        for (const auto &[part, name] : xlsxSheets(archive.get())) {
            // A fresh reader for each sheet, since its position and area start from zero; the
            // first sheet too large throws and ends the loop. A part absent from the archive is
            // passed over.
            AreaReader reader(AreaReader::Format::Xlsx, name);
            readEntry(path, archive.get(), part.toUtf8().constData(), reader);
        }
        return;
    }
    if (named)
        throw notASpreadsheet(path, QStringLiteral("в архиве нет ни листов ODS, ни листов XLSX (возможно, это "
                                                   "документ другого рода)"));
}

void check(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return; // the reader says why
    // The first bytes decide before the extension does: a ZIP signature leads to checkZip under
    // any name. The second signature tested is that of an archive with no entries.
    const QByteArray head = file.read(4);
    file.close();
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QStringList zipped{QStringLiteral("ods"), QStringLiteral("ots"), QStringLiteral("xlsx"),
                                    QStringLiteral("xlsm"), QStringLiteral("xltx"), QStringLiteral("xltm")};
    // Files that are neither ZIP nor named as one of these, such as CSV, go unmeasured, except for
    // flat .fods.
    const bool named = zipped.contains(suffix);
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        checkZip(path, named);
    else if (named)
        throw notASpreadsheet(path, QStringLiteral("такие таблицы хранятся в архиве ZIP, а этот файл не архив; "
                                                   "возможно, у файла другого формата изменено расширение"));
    else if (suffix == u"fods")
        checkFlat(path);
}

} // namespace

namespace module {

// Turns the two exceptions used inside into fields of the result, so the caller gets either a
// size, a message or neither. Neither means that no objection was found, which includes a file
// that could not be opened here.
Measured measure(const QString &path)
{
    Measured measured;
    try {
        check(path);
    } catch (const TooLarge &large) {
        measured.tooLarge = true;
        measured.area = large.area;
    } catch (const FileError &e) {
        measured.problem = e.message();
    }
    return measured;
}

} // namespace module

} // namespace Spreadsheet
