// ODS as the program writes it, in the module praktika_sheets: the content
// is written row by row by an XML writer straight into its ZIP entry, while
// libzip compresses it, so no document is held in memory whatever the size
// of the table (a few pieces of a few hundred rows each at most).
#include "exchange/cells.h"
#include "exchange/sheets_module.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QXmlStreamWriter>

#include <zip.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <ctime>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace Spreadsheet {

namespace {

const QString Office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString Style = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString Text = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString Table = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString Fo = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
const QString Number = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
const QString Meta = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:meta:1.0");
const QString Manifest = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
constexpr char MimeType[] = "application/vnd.oasis.opendocument.spreadsheet";

void namespaces(QXmlStreamWriter &xml)
{
    xml.writeNamespace(Office, QStringLiteral("office"));
    xml.writeNamespace(Style, QStringLiteral("style"));
    xml.writeNamespace(Text, QStringLiteral("text"));
    xml.writeNamespace(Table, QStringLiteral("table"));
    xml.writeNamespace(Fo, QStringLiteral("fo"));
    xml.writeNamespace(Number, QStringLiteral("number"));
}

// A text as paragraphs, one per line, with the spaces that ODF would fold
// written as its own elements. A tab stays a character: Calc keeps it in the
// cell, where it drops the tab element from the cell's text.
void writeText(QXmlStreamWriter &xml, const QString &text)
{
    static const QString Paragraph = QStringLiteral("text:p"), Space = QStringLiteral("text:s"),
                         Count = QStringLiteral("text:c");
    // Most texts are one line with single spaces between words.
    if (!text.startsWith(u' ') && !text.contains(u'\n') && !text.contains(QStringLiteral("  "))) {
        xml.writeTextElement(Paragraph, text);
        return;
    }
    for (const QStringView line : QStringView(text).split(u'\n')) {
        xml.writeStartElement(Paragraph);
        qsizetype i = 0;
        const qsizetype n = line.size();
        while (i < n) {
            // The run up to the next space that would be folded: one at the
            // start or after another.
            qsizetype end = i;
            while (end < n && !(line[end] == u' ' && (end == 0 || line[end - 1] == u' ')))
                ++end;
            if (end > i)
                xml.writeCharacters(line.sliced(i, end - i).toString());
            if (end == n)
                break;
            qsizetype spaces = end;
            while (spaces < n && line[spaces] == u' ')
                ++spaces;
            xml.writeEmptyElement(Space);
            if (spaces - end > 1)
                xml.writeAttribute(Count, QString::number(spaces - end));
            i = spaces;
        }
        xml.writeEndElement();
    }
}

// A line of text fits a column this wide, in centimetres; a very long one
// is cut at the widest column, where it goes on past the column's edge.
QString columnWidth(int characters)
{
    const double cm = std::clamp(0.4 + 0.21 * characters, 1.5, 15.0);
    return QString::number(cm, 'f', 2) + QStringLiteral("cm");
}

// The dates as the grid shows them: 12.03.2024, and 12.03.2024 10:15:00.
void dateStyle(QXmlStreamWriter &xml, const QString &name, bool withTime)
{
    xml.writeStartElement(Number, QStringLiteral("date-style"));
    xml.writeAttribute(Style, QStringLiteral("name"), name);
    auto part = [&](const char *element) {
        xml.writeEmptyElement(Number, QLatin1String(element));
        xml.writeAttribute(Number, QStringLiteral("style"), QStringLiteral("long"));
    };
    auto literal = [&](const QString &text) { xml.writeTextElement(Number, QStringLiteral("text"), text); };
    part("day");
    literal(QStringLiteral("."));
    part("month");
    literal(QStringLiteral("."));
    part("year");
    if (withTime) {
        literal(QStringLiteral(" "));
        part("hours");
        literal(QStringLiteral(":"));
        part("minutes");
        literal(QStringLiteral(":"));
        part("seconds");
    }
    xml.writeEndElement();
}

void cellStyle(QXmlStreamWriter &xml, const QString &name, const QString &dataStyle, bool bold)
{
    xml.writeStartElement(Style, QStringLiteral("style"));
    xml.writeAttribute(Style, QStringLiteral("name"), name);
    xml.writeAttribute(Style, QStringLiteral("family"), QStringLiteral("table-cell"));
    xml.writeAttribute(Style, QStringLiteral("parent-style-name"), QStringLiteral("Default"));
    if (!dataStyle.isEmpty())
        xml.writeAttribute(Style, QStringLiteral("data-style-name"), dataStyle);
    if (bold) {
        xml.writeEmptyElement(Style, QStringLiteral("text-properties"));
        xml.writeAttribute(Fo, QStringLiteral("font-weight"), QStringLiteral("bold"));
        xml.writeAttribute(Style, QStringLiteral("font-weight-asian"), QStringLiteral("bold"));
        xml.writeAttribute(Style, QStringLiteral("font-weight-complex"), QStringLiteral("bold"));
    }
    xml.writeEndElement();
}

// content.xml, a piece at a time.
class Content
{
public:
    // The writer writes into a text, turned into UTF-8 a few hundred rows at
    // a time: much faster than a device, which takes each piece on its own.
    explicit Content(const Sheet &sheet) : m_sheet(sheet), m_xml(&m_text) {}

    bool done() const { return m_state == State::Done; }

    // The next piece; empty once done.
    QByteArray next()
    {
        switch (m_state) {
        case State::Start:
            start();
            m_state = State::Rows;
            break;
        case State::Rows:
            for (qsizetype end = std::min(m_row + RowsAtATime, m_sheet.rows.size()); m_row < end; ++m_row)
                row(m_sheet.rows[m_row]);
            if (m_row == m_sheet.rows.size()) {
                m_xml.writeEndDocument();
                m_state = State::Done;
            }
            break;
        case State::Done:
            break;
        }
        QByteArray piece = m_text.toUtf8();
        m_text.resize(0);
        return piece;
    }

private:
    enum class State { Start, Rows, Done };
    static constexpr qsizetype RowsAtATime = 256;

    void start()
    {
        const QList<int> widest = Cells::widestTexts(m_sheet);
        m_width = widest.size();
        m_xml.setAutoFormatting(false);
        m_xml.writeStartDocument();
        namespaces(m_xml);
        m_xml.writeStartElement(Office, QStringLiteral("document-content"));
        m_xml.writeAttribute(Office, QStringLiteral("version"), QStringLiteral("1.2"));
        m_xml.writeStartElement(Office, QStringLiteral("automatic-styles"));
        for (qsizetype c = 0; c < m_width; ++c) {
            m_xml.writeStartElement(Style, QStringLiteral("style"));
            m_xml.writeAttribute(Style, QStringLiteral("name"), QStringLiteral("co%1").arg(c + 1));
            m_xml.writeAttribute(Style, QStringLiteral("family"), QStringLiteral("table-column"));
            m_xml.writeEmptyElement(Style, QStringLiteral("table-column-properties"));
            // The bold titles a little wider than their letters.
            m_xml.writeAttribute(Style, QStringLiteral("column-width"), columnWidth(widest[c] + 1));
            m_xml.writeEndElement();
        }
        dateStyle(m_xml, QStringLiteral("N1"), false);
        dateStyle(m_xml, QStringLiteral("N2"), true);
        cellStyle(m_xml, QStringLiteral("ce1"), {}, true);
        cellStyle(m_xml, QStringLiteral("ce2"), QStringLiteral("N1"), false);
        cellStyle(m_xml, QStringLiteral("ce3"), QStringLiteral("N2"), false);
        m_xml.writeEndElement(); // automatic-styles
        m_xml.writeStartElement(Office, QStringLiteral("body"));
        m_xml.writeStartElement(Office, QStringLiteral("spreadsheet"));
        m_xml.writeStartElement(Table, QStringLiteral("table"));
        m_xml.writeAttribute(Table, QStringLiteral("name"), QStringLiteral("Лист1"));
        for (qsizetype c = 0; c < m_width; ++c) {
            m_xml.writeEmptyElement(Table, QStringLiteral("table-column"));
            m_xml.writeAttribute(Table, QStringLiteral("style-name"), QStringLiteral("co%1").arg(c + 1));
            // A date column shows its dates as dates without a style in each cell.
            if (c < m_sheet.kinds.size() && m_sheet.kinds[c] == Kind::Date)
                m_xml.writeAttribute(Table, QStringLiteral("default-cell-style-name"), QStringLiteral("ce2"));
        }
        m_xml.writeStartElement(Table, QStringLiteral("table-row"));
        for (const QString &title : m_sheet.titles) {
            m_xml.writeStartElement(Table, QStringLiteral("table-cell"));
            m_xml.writeAttribute(Table, QStringLiteral("style-name"), QStringLiteral("ce1"));
            if (!title.isEmpty()) {
                m_xml.writeAttribute(Office, QStringLiteral("value-type"), QStringLiteral("string"));
                writeText(m_xml, title);
            }
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
    }

    // The names with the prefixes the root declares: the writer then has
    // no namespaces to look up for each of a long table's cells.
    void row(const QVariantList &values)
    {
        static const QString Row = QStringLiteral("table:table-row"), Cell = QStringLiteral("table:table-cell"),
                             Type = QStringLiteral("office:value-type"), Value = QStringLiteral("office:value"),
                             DateValue = QStringLiteral("office:date-value"),
                             StyleName = QStringLiteral("table:style-name"), Float = QStringLiteral("float"),
                             DateType = QStringLiteral("date"), String = QStringLiteral("string"),
                             DateTimeStyle = QStringLiteral("ce3");
        m_xml.writeStartElement(Row);
        for (qsizetype c = 0; c < values.size(); ++c) {
            const QVariant &value = values[c];
            const Kind kind = c < m_sheet.kinds.size() ? m_sheet.kinds[c] : Kind::Text;
            const Cells::Type type = Cells::typeOf(value, kind);
            if (type == Cells::Type::Empty) {
                m_xml.writeEmptyElement(Cell);
                continue;
            }
            // A number or a date without its text: the office shows the value
            // by the cell's style.
            switch (type) {
            case Cells::Type::Number:
                m_xml.writeEmptyElement(Cell);
                m_xml.writeAttribute(Type, Float);
                m_xml.writeAttribute(Value, value.toString());
                break;
            case Cells::Type::Date:
                // Styled by its column.
                m_xml.writeEmptyElement(Cell);
                m_xml.writeAttribute(Type, DateType);
                m_xml.writeAttribute(DateValue, isoDate(Cells::dateOf(value)));
                break;
            case Cells::Type::DateTime:
                m_xml.writeEmptyElement(Cell);
                m_xml.writeAttribute(StyleName, DateTimeStyle);
                m_xml.writeAttribute(Type, DateType);
                m_xml.writeAttribute(DateValue, value.toDateTime().toString(u"yyyy-MM-ddTHH:mm:ss"));
                break;
            case Cells::Type::Text:
            case Cells::Type::Empty:
                // A text is a string cell whatever it looks like: never a formula.
                m_xml.writeStartElement(Cell);
                m_xml.writeAttribute(Type, String);
                writeText(m_xml, value.toString());
                m_xml.writeEndElement();
                break;
            }
        }
        m_xml.writeEndElement();
    }

    // A register holds a few hundred days in many rows: each day's text made once.
    const QString &isoDate(const QDate &date)
    {
        auto found = m_dates.find(date.toJulianDay());
        if (found == m_dates.end())
            found = m_dates.insert(date.toJulianDay(), date.toString(Qt::ISODate));
        return *found;
    }

    const Sheet &m_sheet;
    QHash<qint64, QString> m_dates;
    QString m_text;
    QXmlStreamWriter m_xml;
    State m_state = State::Start;
    qsizetype m_row = 0;
    qsizetype m_width = 0;
};

// The content as libzip reads it while it compresses: made by a thread of
// its own a few pieces ahead, so that the making and the compressing go on
// side by side.
class Stream
{
public:
    explicit Stream(const Sheet &sheet) : m_sheet(sheet) {}
    ~Stream() { stop(); }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    void open()
    {
        stop();
        m_queue.clear();
        m_current.clear();
        m_taken = 0;
        m_stopping = false;
        m_done = false;
        m_maker = std::thread([this] { make(); });
    }

    // Fills to with up to n bytes; 0 at the end.
    qint64 read(char *to, qint64 n)
    {
        qint64 given = 0;
        while (given < n) {
            if (m_taken == m_current.size()) {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_queue.empty() || m_done; });
                if (m_queue.empty())
                    break;
                m_current = std::move(m_queue.front());
                m_queue.pop_front();
                m_taken = 0;
                m_room.notify_one();
            }
            const qint64 count = std::min<qint64>(n - given, m_current.size() - m_taken);
            std::memcpy(to + given, m_current.constData() + m_taken, size_t(count));
            m_taken += count;
            given += count;
        }
        return given;
    }

    void stop()
    {
        if (!m_maker.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_room.notify_all();
        m_maker.join();
    }

private:
    static constexpr size_t PiecesAhead = 4;

    void make()
    {
        Content content(m_sheet);
        while (!content.done()) {
            QByteArray piece = content.next();
            std::unique_lock lock(m_mutex);
            m_room.wait(lock, [this] { return m_queue.size() < PiecesAhead || m_stopping; });
            if (m_stopping)
                return;
            m_queue.push_back(std::move(piece));
            m_ready.notify_one();
        }
        const std::lock_guard lock(m_mutex);
        m_done = true;
        m_ready.notify_one();
    }

    const Sheet &m_sheet;
    std::thread m_maker;
    std::mutex m_mutex;
    std::condition_variable m_ready; // a piece or the end is there
    std::condition_variable m_room;  // the reader took a piece, or the maker is to stop
    std::deque<QByteArray> m_queue;
    bool m_stopping = false;
    bool m_done = false;
    QByteArray m_current; // the reader's own
    qsizetype m_taken = 0;
};

// libzip's side of the content: it asks for bytes as it compresses them.
zip_int64_t contentSource(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *content = static_cast<Stream *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        content->open();
        return 0;
    case ZIP_SOURCE_READ:
        return content->read(static_cast<char *>(data), qint64(std::min<zip_uint64_t>(length, 1 << 30)));
    case ZIP_SOURCE_CLOSE:
        content->stop();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, nullptr);
        if (!stat)
            return -1;
        zip_stat_init(stat);
        stat->mtime = std::time(nullptr);
        stat->valid |= ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(nullptr, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

QByteArray manifest()
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeNamespace(Manifest, QStringLiteral("manifest"));
    xml.writeStartElement(Manifest, QStringLiteral("manifest"));
    xml.writeAttribute(Manifest, QStringLiteral("version"), QStringLiteral("1.2"));
    auto entry = [&](const QString &path, const QString &type) {
        xml.writeEmptyElement(Manifest, QStringLiteral("file-entry"));
        xml.writeAttribute(Manifest, QStringLiteral("full-path"), path);
        if (path == u"/")
            xml.writeAttribute(Manifest, QStringLiteral("version"), QStringLiteral("1.2"));
        xml.writeAttribute(Manifest, QStringLiteral("media-type"), type);
    };
    entry(QStringLiteral("/"), QLatin1String(MimeType));
    entry(QStringLiteral("content.xml"), QStringLiteral("text/xml"));
    entry(QStringLiteral("styles.xml"), QStringLiteral("text/xml"));
    entry(QStringLiteral("meta.xml"), QStringLiteral("text/xml"));
    xml.writeEndDocument();
    return out;
}

// The one named style the cells' styles build on.
QByteArray styles()
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    namespaces(xml);
    xml.writeStartElement(Office, QStringLiteral("document-styles"));
    xml.writeAttribute(Office, QStringLiteral("version"), QStringLiteral("1.2"));
    xml.writeStartElement(Office, QStringLiteral("styles"));
    xml.writeEmptyElement(Style, QStringLiteral("style"));
    xml.writeAttribute(Style, QStringLiteral("name"), QStringLiteral("Default"));
    xml.writeAttribute(Style, QStringLiteral("family"), QStringLiteral("table-cell"));
    xml.writeEndDocument();
    return out;
}

QByteArray meta()
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeNamespace(Office, QStringLiteral("office"));
    xml.writeNamespace(Meta, QStringLiteral("meta"));
    xml.writeStartElement(Office, QStringLiteral("document-meta"));
    xml.writeAttribute(Office, QStringLiteral("version"), QStringLiteral("1.2"));
    xml.writeStartElement(Office, QStringLiteral("meta"));
    xml.writeTextElement(Meta, QStringLiteral("generator"), QStringLiteral("praktika"));
    xml.writeTextElement(Meta, QStringLiteral("creation-date"),
                         QDateTime::currentDateTime().toString(u"yyyy-MM-ddTHH:mm:ss"));
    xml.writeEndDocument();
    return out;
}

struct Discard
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

} // namespace

namespace module {

QString writeOds(const Sheet &sheet, const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    auto failed = [&](const QString &why) {
        return QStringLiteral("Не удалось записать файл «%1»: %2.").arg(shown, why);
    };
    int openError = 0;
    // libzip writes a file of its own beside the path and puts it in the
    // path's place only when it is whole.
    std::unique_ptr<zip_t, Discard> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const QString why = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return failed(why);
    }
    zip_t *zip = archive.get();
    auto why = [&] { return QString::fromLocal8Bit(zip_strerror(zip)); };

    // The parts libzip reads at its close live until then.
    std::list<QByteArray> parts;
    auto add = [&](const char *name, QByteArray data, bool compressed) {
        parts.push_back(std::move(data));
        zip_source_t *source = zip_source_buffer(zip, parts.back().constData(), zip_uint64_t(parts.back().size()), 0);
        if (!source)
            return false;
        const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        return zip_set_file_compression(zip, zip_uint64_t(index), compressed ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) == 0;
    };
    // The type first and stored as it is, so that it can be read at a fixed place.
    if (!add("mimetype", QByteArray(MimeType), false) || !add("META-INF/manifest.xml", manifest(), true) ||
        !add("styles.xml", styles(), true) || !add("meta.xml", meta(), true))
        return failed(why());

    Stream content(sheet);
    zip_source_t *source = zip_source_function(zip, contentSource, &content);
    if (!source)
        return failed(why());
    const zip_int64_t index = zip_file_add(zip, "content.xml", source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return failed(why());
    }
    // The fastest deflate: a long table shrinks nearly as much.
    if (zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0)
        return failed(why());
    if (zip_close(zip) != 0)
        return failed(why());
    archive.release();
    return {};
}

} // namespace module

} // namespace Spreadsheet
