/*
 * Plays a fuzz input as a script of operations on a RowSource over a temporary SQLite database,
 * and compares what it shows with a simple model of its own. initialize builds and fills the
 * database once and must come before run. run cuts the input into lines, hands them to a Session
 * inside one transaction, and rolls back so that the next input starts from the same rows. After
 * each line the Session compares the rows in view with a Reference read by plain queries. A
 * mismatch ends in fail, which prints the input and aborts.
 */
#include "harness.h"

#include "data/errors.h"
#include "data/rowsource.h"
#include "data/schema.h"
#include "data/values.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// The filling, the row source and the reference queries share this one connection, so the queries
// see what the row source has written inside the open transaction.
const QString ConnectionName = QStringLiteral("fuzz");
// Lines past this number are ignored, which bounds the work for one input. A leading !T counts
// towards it.
constexpr int MaxLines = 64;

QStringList g_words; // what the rows are made of; keys and values pick from it too
QString g_input;     // the input being run, shown with a fault

// A text as a report shows it: quoted, anything unprintable as \uXXXX.
QString shown(const QString &text, qsizetype limit = 200)
{
    QString out = QStringLiteral("\"");
    for (qsizetype i = 0; i < text.size() && i < limit; ++i) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\\')
            out += QStringLiteral("\\") + c;
        else if (c.isPrint() && !c.isSurrogate())
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    if (text.size() > limit)
        out += QStringLiteral("...(%1 in all)").arg(text.size());
    return out + u'"';
}

QString shown(const QVariant &value)
{
    // A null is shown without quotes, which tells it apart from empty text, shown as a pair of
    // quotes, and from the word null as a value.
    return !value.isValid() || value.isNull() ? QStringLiteral("null") : shown(Values::asText(value));
}

[[noreturn]] void fail(const QString &what)
{
    // g_input is split again here, so the report shows the lines as they were typed, escapes
    // included, and not the decoded arguments.
    QString input;
    for (const QString &line : g_input.split(u'\n'))
        input += QStringLiteral("  ") + shown(line, 2000) + u'\n';
    std::fprintf(stderr, "\n*** row-source fault: %s\n*** input, line by line:\n%s", qUtf8Printable(what),
                 qUtf8Printable(input));
    // abort need not flush open streams, so the report is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// The description is built only for a fault.
#define REQUIRE(ok, what)                                                                                             \
    do {                                                                                                               \
        if (!(ok))                                                                                                     \
            fail(what);                                                                                                \
    } while (false)

bool isNull(const QVariant &v)
{
    // An invalid variant and a typed null, such as the one from nullText, count as the same thing
    // throughout the checks.
    return !v.isValid() || v.isNull();
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // Null equals only null, not empty text. Other values are compared as text, so the number 5
    // and the text 5 are the same whichever type the two sides hold.
    return isNull(a) == isNull(b) && (isNull(a) || a.toString() == b.toString());
}

// "Ignoring case", as the search must read it: full Unicode case folding,
// with ё read as е.
QString folded(const QString &text)
{
    // Full folding turns one UTF-16 unit into at most three, and one more is left for the
    // terminator. ß, for example, becomes ss.
    std::vector<UChar> buffer(size_t(text.size()) * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = u_strFoldCase(buffer.data(), int32_t(buffer.size()),
                                      reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()),
                                      U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        fail(QStringLiteral("case folding failed for %1").arg(shown(text)));
    QString out(reinterpret_cast<const QChar *>(buffer.data()), len);
    // Folding has already made Ё into ё, so one replacement covers both cases. An е followed by a
    // combining mark is not composed first and stays different from ё.
    out.replace(u'ё', u'е');
    return out;
}

// At most n characters, never half a pair.
QString fit(const QString &text, qsizetype n)
{
    QString out = QStringLiteral(""); // empty text, not null
    qsizetype count = 0;
    // A surrogate pair is copied whole and counts as one, so fit of "😀а" to 1 gives 😀. A combining
    // mark counts as a character of its own.
    for (qsizetype i = 0; i < text.size() && count < n; ++i, ++count) {
        out += text[i];
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            out += text[++i];
    }
    return out;
}

QStringList makeWords()
{
    // The order matters to saved inputs: \w in an argument and the numbers in !K and !P pick words
    // by position, so a word put in the middle changes what they mean.
    static const char *const utf8[] = {
        // Kazakh letters of both cases, and words that differ only in case
        "", "а", "ақ", "Ақ", "АҚ", "ат", "әже", "ӘЖЕ", "ғалым", "Ғалым", "қала", "ҚАЛА", "Қала",
        "таң", "ТАҢ", "тағы", "өзен", "Өзен", "ұл", "Ұлы", "үй", "Үй", "ҮЙ", "һа", "Һа", "іні",
        "Іні", "ІНІ", "кітап", "Кітап",
        // Russian, ё and е: some words in both spellings, some in one only
        "ёж", "Ёж", "ЁЖ", "еж", "ёлка", "Ёлка", "елка", "ель", "ребёнок", "ребенок", "РЕБЁНОК",
        "актёр", "Щётка", "белка", "ЛЕС", "книга", "Книга", "КНИГА", "мост", "Москва", "яблоко",
        "ЯБЛОКО", "Урок 1", "урок 10", "Урок 2",
        // quotes and filter syntax as values, blanks, control characters
        "O'Neil", "'", "''", "a''b", "tema='x'", "x' OR '1'='1", "=", " ", " Үй ", "Үй\t",
        "line\nbreak", "\abell", "Ана'ның тілі", "Отбасы", "отбасы",
        // folding that changes length or is not one to one; pairs
        "Straße", "STRASSE", "ß", "ẞ", "ﬁ", "FI", "İstanbul", "ǅ", "ΣΊΣΥΦΟΣ", "σίσυφος", "😀", "😀а",
        "123", "007", "12a", "-5",
    };
    QStringList words;
    for (const char *w : utf8)
        words << (*w ? QString::fromUtf8(w) : QStringLiteral("")); // empty text, not null
    words << QString::fromUtf8("е\xcc\x88ж"); // ё written as е and a combining mark
    // Joined from parts because a zero character would end the C strings of the table above.
    words << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    // This word and the next are exactly 50 characters, so fit leaves them whole; the one of 100
    // is cut.
    words << QString(50, u'қ');
    words << QString(49, u'Қ') + u'ы';
    words << QString(100, u'ә');
    // Long texts: whole in Teoria, cut to the column's 50 in Leksika.
    words << QStringLiteral("Қазақ тілі ").repeated(400);
    // The repeated piece has 11 characters, so the two texts have 4400 and 4401, and the shorter
    // is the beginning of the longer. Cut to 50 for Leksika they become equal, which gives
    // duplicate values there.
    words << QStringLiteral("Қазақ тілі ").repeated(400) + u'!';
    words << QString(20000, u'ё');
    return words;
}

void exec(QSqlQuery &q, const QVariantList &binds)
{
    // Binding is by position and replaces the values of the previous row, so one prepared query
    // serves the whole table.
    for (qsizetype i = 0; i < binds.size(); ++i)
        q.bindValue(int(i), binds[i]);
    if (!q.exec())
        fail(QStringLiteral("filling the database: %1").arg(q.lastError().text()));
}

QVariant nullText()
{
    // The variant has the type of a text but holds none, so isNull is true for it, while it is
    // false for an empty QString.
    return QVariant(QMetaType::fromType<QString>());
}

void fillDatabase(QSqlDatabase db)
{
    const qsizetype n = g_words.size();
    // The list holds values that differ only in case, in outer blanks or in ё and е, beside both
    // empty text and null. A filter must tell all of these apart.
    const QVariantList topics = {QStringLiteral("Үй"), QStringLiteral("үй"), QStringLiteral("ҮЙ"),
                                 QString::fromUtf8("Отбасы"), QString::fromUtf8("Ана'ның тілі"), QStringLiteral(""),
                                 nullText(), QStringLiteral("tema='x'"), QStringLiteral(" Үй "),
                                 QStringLiteral("Ёлка"), QStringLiteral("елка"), QString(100, u'ә'),
                                 QString::fromUtf8("😀"), QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")};
    // The filling is committed as a whole before any input runs; the rollback at the end of run
    // returns to that state.
    if (!db.transaction())
        fail(QStringLiteral("no transaction: %1").arg(db.lastError().text()));
    QSqlQuery words(db);
    words.prepare(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES (?, ?, ?)"));
    // Going round the words three times repeats values in different rows, which is what tests the
    // demand that a plain locate finds the first equal row.
    for (qsizetype i = 0; i < 3 * n; ++i) {
        // Nulls are spread by remainders: rows 5, 22 and 39 have no kaz, rows 7, 26 and 45 no rus.
        const QVariant kaz = i % 17 == 5 ? nullText() : QVariant(fit(g_words[i % n], 50));
        // The step of 7 keeps the two columns from running in parallel: row 0 takes word 0 for kaz
        // and word 3 for rus.
        const QVariant rus = i % 19 == 7 ? nullText() : QVariant(fit(g_words[(i * 7 + 3) % n], 50));
        exec(words, {kaz, rus, topics[i % topics.size()]});
    }
    QSqlQuery teoria(db);
    teoria.prepare(QStringLiteral("INSERT INTO Teoria (nom, file, glava) VALUES (?, ?, ?)"));
    for (qsizetype i = 0; i < n; ++i) {
        QVariant nom;
        // The six cases mix nulls, small repeated numbers, negative ones, ones next to the 64-bit
        // limit, text and plain numbers. Row 1 gets 1, row 2 gets -2, row 5 gets 5, and row 7 gets
        // 7 % 5 = 2.
        switch (i % 6) {
        case 0: nom = QVariant(); break;
        case 1: nom = qlonglong(i % 5); break;
        case 2: nom = qlonglong(-i); break;
        case 3: nom = std::numeric_limits<qlonglong>::max() - i; break;
        case 4: nom = QStringLiteral("12a"); break; // text in an integer column stays text
        default: nom = qlonglong(i); break;
        }
        const QVariant glava = i % 9 == 4 ? nullText() : QVariant(g_words[(i * 5 + 1) % n]);
        // The untyped null from case 0 is replaced by a null of the integer type before it is
        // bound.
        exec(teoria, {isNull(nom) ? QVariant(QMetaType::fromType<qlonglong>()) : nom, g_words[(i * 11) % n],
                      glava});
    }
    if (!db.commit())
        fail(QStringLiteral("commit: %1").arg(db.lastError().text()));

    // The checks lean on these being there.
    for (const char *sql : {"SELECT count(*) FROM Leksika WHERE kaz = ''", "SELECT count(*) FROM Leksika WHERE kaz IS NULL",
                            "SELECT count(*) FROM Leksika WHERE tema = ''", "SELECT count(*) FROM Teoria WHERE nom IS NULL",
                            "SELECT count(*) FROM Teoria WHERE length(glava) > 4000"}) {
        // A query that fails and a count of 0 are treated alike, so a change to the words or the
        // remainders above that loses such rows stops the start of the fuzzer instead of quietly
        // weakening the checks.
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(sql)) || !q.next() || q.value(0).toInt() == 0)
            fail(QStringLiteral("the database lacks rows for: %1").arg(QString::fromLatin1(sql)));
    }
}

// Argument text: UTF-8 with the escapes of harness.h. A \N makes it null.
// Empty text is never a null QString: the engine keeps a null QString set
// on an edit as empty text while the driver writes it as NULL, a difference
// of the write path, not of the parser or locate.
QVariant decodeArgument(QByteArrayView bytes)
{
    QString out = QStringLiteral("");
    // Plain bytes are gathered here and decoded together, since decoding them one at a time would
    // break up characters of several bytes.
    QByteArray run;
    bool null = false;
    auto flush = [&] {
        out += QString::fromUtf8(run);
        run.clear();
    };
    // Too few bytes left gives ok = false, as wrong digits do. The caller then leaves i on the
    // escape letter, so whatever follows is read as ordinary text.
    auto hex = [&](qsizetype at, int digits, bool *ok) {
        const QByteArray h = QByteArray(bytes.data() + at, std::min<qsizetype>(digits, bytes.size() - at));
        return h.size() == digits ? h.toUInt(ok, 16) : (*ok = false, 0u);
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // A backslash as the last byte has nothing to escape and stands for itself.
        if (c != '\\' || i + 1 == bytes.size()) {
            run += c;
            continue;
        }
        // The bytes gathered so far go out first, or the escaped character would land in front of
        // the text it follows.
        flush();
        const char e = bytes[++i];
        bool ok = false;
        switch (e) {
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case '0': out += QChar(u'\0'); break;
        // One \N anywhere makes the whole argument null, whatever text stands around it.
        case 'N': null = true; break;
        case 'u': {
            const uint unit = hex(i + 1, 4, &ok);
            if (ok) {
                out += QChar(char16_t(unit));
                i += 4;
            } else {
                out += u'u';
            }
            break;
        }
        case 'w': {
            // Two hex digits pick a word, wrapped round by the size of the list: \w0a is number
            // 10, қала.
            const uint w = hex(i + 1, 2, &ok);
            if (ok) {
                out += g_words[qsizetype(w) % g_words.size()];
                i += 2;
            } else {
                out += u'w';
            }
            break;
        }
        // Any other escaped character loses its backslash, so a doubled backslash gives a single
        // one.
        default: out += QChar::fromLatin1(e); break;
        }
    }
    flush();
    return null ? nullText() : QVariant(out);
}

// What a filter text means by the rule "column='literal'", inner quotes
// doubled, blanks around the parts allowed.
struct ParsedFilter
{
    // Invalid is the starting value, so each early return of parseFilter means a malformed text
    // without setting anything. column may already be filled in then, and callers must look at
    // kind first.
    enum Kind { Invalid, Clear, Column } kind = Invalid;
    QString column;
    QString literal;
};

// Written apart from the row source's own parser, so that the two can be compared. The text tema =
// 'a''b' gives the column tema and the literal a'b.
ParsedFilter parseFilter(const QString &filter)
{
    ParsedFilter p;
    const QString text = filter.trimmed();
    if (text.isEmpty()) {
        p.kind = ParsedFilter::Clear;
        return p;
    }
    // The first = divides the parts; a later one belongs to the literal, as in tema='x=y'.
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return p;
    p.column = text.left(eq).trimmed();
    const QString quoted = text.sliced(eq + 1).trimmed();
    // The length test is needed because a single quote both starts and ends with a quote; without
    // it the body's length would come out as -1.
    if (p.column.isEmpty() || quoted.size() < 2 || !quoted.startsWith(u'\'') || !quoted.endsWith(u'\''))
        return p;
    const QString body = quoted.sliced(1, quoted.size() - 2);
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] == u'\'') {
            // A quote inside must have its twin right after it. For tema='x' OR '1'='1' the body
            // begins with x' and a blank, so the text is malformed.
            if (i + 1 == body.size() || body[i + 1] != u'\'')
                return p;
            // Steps onto the second quote of the pair, which is then added once.
            ++i;
        }
        p.literal += body[i];
    }
    p.kind = ParsedFilter::Column;
    return p;
}

void requireMessage(const PraktikaError &e, const QString &context)
{
    // A message of blanks alone counts as none.
    REQUIRE(!e.message().trimmed().isEmpty(), QStringLiteral("%1: an error without a message").arg(context));
}

struct Row
{
    qint64 id;
    // One value for each field, in the order of the FieldList, so the field numbers of the row
    // source index it directly.
    std::vector<QVariant> values;
};

// A table as the database holds it, read with plain queries.
struct Reference
{
    // Rows stand in ascending rowid order, and index gives a rowid's position in this vector.
    std::vector<Row> rows;
    std::unordered_map<qint64, size_t> index;
};

std::shared_ptr<const Reference> readReference(const QString &table, const FieldList &fields)
{
    QStringList columns;
    for (const FieldDef &f : fields)
        columns << u'"' + f.name + u'"';
    QSqlQuery q(QSqlDatabase::database(ConnectionName, false));
    q.setForwardOnly(true);
    // The order by rowid is the order check expects of the view, so the two lists of ids can be
    // compared directly.
    if (!q.exec(QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid").arg(columns.join(u", "), table)))
        fail(QStringLiteral("reading %1 back: %2").arg(table, q.lastError().text()));
    auto ref = std::make_shared<Reference>();
    while (q.next()) {
        Row row{q.value(0).toLongLong(), {}};
        // Column 0 is the rowid, hence the shift by one.
        for (int i = 0; i < fields.size(); ++i)
            row.values.push_back(q.value(i + 1));
        // The index is noted before the push, while size() is still the position the row is about
        // to take, and before the row is moved from.
        ref->index.emplace(row.id, ref->rows.size());
        ref->rows.push_back(std::move(row));
    }
    return ref;
}

// Each input starts from the same rows: read once per table.
std::map<QString, std::shared_ptr<const Reference>> g_unchanged;

// Enough to tell whether an operation changed what the row source shows.
struct Snapshot
{
    bool open;
    QString filter;
    bool filtered;
    RowSource::State state;
    int current;
    // Only ids are kept, so the snapshot notices rows that come, go or change places, but not a
    // changed value within a row.
    std::vector<qint64> ids;
    bool operator==(const Snapshot &) const = default;
};

// One Session plays one input on its own RowSource. The row source may be closed or hold a pending
// row between lines, so each operation first notes the state it starts from and judges the outcome
// by that.
class Session
{
public:
    Session(const QString &table, Fuzz::PlainLine plain)
        : m_table(table), m_plain(plain),
          m_rs(std::make_unique<RowSource>(QStringLiteral("tbl") + table, table))
    {
        // The connection name must be set before open, which is the first call here that needs the
        // database; the fields are asked for once it is open.
        m_rs->setConnectionName(ConnectionName);
        m_rs->open();
        m_fields = m_rs->fields();
        m_rs->recordCount();
        // m_stale starts as true, so this first check compares every value shown and not only the
        // ids.
        check();
    }

    void line(QByteArrayView text);

private:
    QSqlDatabase db() const { return QSqlDatabase::database(ConnectionName, false); }
    QString fieldName(char selector) const;
    // The low two bits are taken: '0' gives 0 and '3' gives 3. Any other character falls into the
    // same range, and a missing one, passed as zero, gives 0.
    RowSource::LocateOptions options(char selector) const { return RowSource::LocateOptions(selector & 3); }
    int anyField(const QString &column) const;
    int exactField(const QString &column) const;
    Snapshot snapshot() const;
    void refresh();
    // To be called before the next check whenever rows may have changed. refresh clears m_stale,
    // but m_written stays set for the rest of the input, because the shared reference no longer
    // applies.
    void written()
    {
        m_stale = true;
        m_written = true;
    }
    const Row *refRow(qint64 id) const;
    void check();

    void setFilter(const QString &text);
    void setFiltered(bool on);
    void reopen(const std::optional<QString> &filterWhileClosed);
    void locate(const QString &column, RowSource::LocateOptions opts, const QVariant &key);
    void checkFound(int field, RowSource::LocateOptions opts, const QVariant &key, bool found,
                    std::optional<std::pair<int, qint64>> before);
    void derivedLocate(QByteArrayView args);
    void navigate(char how);
    void change(bool inserting, const QString &column, const QVariant &value);
    void leavePending(const QString &column, QByteArrayView word);
    void remove(bool all);

    QString m_table;
    Fuzz::PlainLine m_plain;
    std::unique_ptr<RowSource> m_rs;
    FieldList m_fields;
    std::shared_ptr<const Reference> m_ref;
    bool m_stale = true;    // m_ref to be read again
    bool m_written = false; // the rows may differ from those the input began with
    // False once an edit under a filter may have moved a row in or out of
    // it: the engine keeps what it shows until the filter is applied again.
    bool m_membershipExact = true;
};

QString Session::fieldName(char selector) const
{
    // Digits pick a field by number, wrapped round by the count, so with four fields '5' is number
    // 1. Letters a to j pick in the same way but give the name in capitals, to try column names in
    // another case.
    const qsizetype n = m_fields.size();
    if (selector >= '0' && selector <= '9' && n > 0)
        return m_fields[(selector - '0') % n].name;
    if (selector >= 'a' && selector <= 'j' && n > 0)
        return m_fields[(selector - 'a') % n].name.toUpper();
    // Any other selector gives a name meant to match no column, for the paths that must be
    // refused.
    return QStringLiteral("нет_поля");
}

int Session::anyField(const QString &column) const
{
    // The loose comparison tells whether a column could be meant at all; exactField tells whether
    // it is spelled as the table has it. The demands on setFilter use both.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Session::exactField(const QString &column) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == column)
            return i;
    return -1;
}

Snapshot Session::snapshot() const
{
    Snapshot s{m_rs->isOpen(), m_rs->filter(), m_rs->isFiltered(), m_rs->state(), m_rs->recordNo(), {}};
    // Reads the ids through the row source, so the snapshot holds the view as a caller would see
    // it.
    for (int r = 0, n = m_rs->recordCount(); r < n; ++r)
        s.ids.push_back(m_rs->rowIdAt(r));
    return s;
}

void Session::refresh()
{
    if (!m_stale)
        return;
    // Before the first write the rows are those left by the rollback, so one reading per table
    // serves all inputs. After a write the table is read anew for this Session alone.
    if (m_written) {
        m_ref = readReference(m_table, m_fields);
    } else {
        auto &unchanged = g_unchanged[m_table];
        if (!unchanged)
            unchanged = readReference(m_table, m_fields);
        m_ref = unchanged;
    }
    m_stale = false;
}

const Row *Session::refRow(qint64 id) const
{
    const auto it = m_ref->index.find(id);
    // The pointer leads into m_ref and holds only until refresh puts another reference in its
    // place.
    return it == m_ref->index.end() ? nullptr : &m_ref->rows[it->second];
}

// What the row source shows against what the database holds.
void Session::check()
{
    const int n = m_rs->recordCount();
    const int current = m_rs->recordNo();
    // The current row is -1 exactly when there are no rows. With three rows it must be 0, 1 or 2.
    REQUIRE(current >= -1 && current < n && (n == 0) == (current < 0),
            QStringLiteral("current row %1 of %2 rows").arg(current).arg(n));
    if (!m_rs->isOpen()) {
        REQUIRE(n == 0, QStringLiteral("a closed row source shows %1 rows").arg(n));
        return;
    }
    // The cached values change only by a write or a reload: compared then.
    const bool values = m_stale;
    // m_stale is copied just above because this call clears it; asked for afterwards, the values
    // would not be compared.
    refresh();
    // A row being edited may show typed values the database does not have yet, so its values are
    // left out below. Its id is still tested.
    const bool pendingEdit = m_rs->state() == RowSource::State::Edit;
    std::vector<qint64> ids;
    for (int r = 0; r < n; ++r) {
        const qint64 id = m_rs->rowIdAt(r);
        // Strictly rising ids rule out a row shown twice as well as a wrong order.
        REQUIRE(ids.empty() || id > ids.back(), QStringLiteral("row %1 out of the table's order").arg(r));
        ids.push_back(id);
        const Row *row = refRow(id);
        // A new row that is not yet written has no entry in the reference, so the row source must
        // not count it among its rows.
        REQUIRE(row, QStringLiteral("row %1 (id %2) is not in the database").arg(r).arg(id));
        if (!values || (pendingEdit && r == current))
            continue;
        for (int f = 0; f < m_fields.size(); ++f)
            REQUIRE(sameValue(m_rs->valueAt(r, f), row->values[size_t(f)]),
                    QStringLiteral("row %1, %2: shows %3, the database holds %4")
                        .arg(r)
                        .arg(m_fields[f].name, shown(m_rs->valueAt(r, f)), shown(row->values[size_t(f)])));
    }

    // Which rows must be in view.
    std::optional<std::pair<int, QString>> only;
    // A filter that is set but switched off hides nothing, so only stays empty and every row of
    // the table is expected.
    if (m_rs->isFiltered()) {
        const ParsedFilter p = parseFilter(m_rs->filter());
        if (p.kind == ParsedFilter::Column) {
            const int f = anyField(p.column);
            REQUIRE(f >= 0, QStringLiteral("an open row source filters on an unknown column %1").arg(shown(p.column)));
            // The ids and values above have been tested by now; only the question of which rows
            // belong in view is given up here.
            if (m_fields[f].type != FieldDef::Type::Text || !m_membershipExact)
                return; // how an integer column meets a text is the engine's choice
            only = std::make_pair(f, p.literal);
        } else if (p.kind == ParsedFilter::Invalid) {
            fail(QStringLiteral("the row source holds a malformed filter %1").arg(shown(m_rs->filter())));
        }
    }
    std::vector<qint64> expected;
    for (const Row &row : m_ref->rows) {
        const QVariant &v = only ? row.values[size_t(only->first)] : QVariant();
        // The comparison is exact, case included, and a null matches no literal. tema='' must show
        // the rows with empty text but not those with a null.
        if (!only || (!isNull(v) && v.toString() == only->second))
            expected.push_back(row.id);
    }
    // Both lists rise by rowid, so plain equality finds a missing row as well as one too many.
    if (ids != expected)
        fail(QStringLiteral("%1 rows in view, %2 expected under the filter %3 (filtered: %4)")
                 .arg(ids.size())
                 .arg(expected.size())
                 .arg(shown(m_rs->filter()))
                 .arg(m_rs->isFiltered()));
}

void Session::setFilter(const QString &text)
{
    // The state is taken before the call, since a refusal is later compared with it.
    const Snapshot before = snapshot();
    const ParsedFilter p = parseFilter(text);
    bool accepted = false;
    QString refusal;
    // Only EngineError counts as a refusal. Other exceptions pass through to run, which reports
    // them as a fault.
    try {
        m_rs->setFilter(text);
        accepted = true;
    } catch (const EngineError &e) {
        requireMessage(e, QStringLiteral("setFilter(%1)").arg(shown(text)));
        refusal = e.message();
    }
    const QString context = QStringLiteral("setFilter(%1)%2").arg(shown(text), accepted ? QString() : QStringLiteral(" refused (%1)").arg(refusal));
    switch (p.kind) {
    case ParsedFilter::Invalid:
        REQUIRE(!accepted, context + QStringLiteral(": a malformed filter was accepted"));
        break;
    case ParsedFilter::Clear:
        REQUIRE(accepted, context + QStringLiteral(": an empty filter was refused"));
        break;
    case ParsedFilter::Column:
        // Acceptance is demanded only for the exact name and refusal only for a name that fits in
        // no case. A name that differs in case alone may go either way, and a closed row source is
        // not judged on columns here; reopen does that.
        if (before.open && exactField(p.column) >= 0)
            REQUIRE(accepted, context + QStringLiteral(": a well-formed filter was refused"));
        if (before.open && anyField(p.column) < 0)
            REQUIRE(!accepted, context + QStringLiteral(": a filter on a column the table lacks was accepted"));
        break;
    }
    if (!accepted) {
        // All or nothing: the old filter, the rows, the current row and a pending state must
        // survive a refusal.
        REQUIRE(snapshot() == before, context + QStringLiteral(": a refused filter changed the row source"));
        return;
    }
    // The text is kept as given, outer blanks included, and not as a trimmed or rebuilt form.
    REQUIRE(m_rs->filter() == text, context + QStringLiteral(": the filter reads back as %1").arg(shown(m_rs->filter())));
    // Setting a filter while filtering is on applies it anew, so the rows in view can be predicted
    // again.
    if (m_rs->isFiltered())
        m_membershipExact = true;
}

void Session::setFiltered(bool on)
{
    const bool changed = m_rs->isFiltered() != on;
    m_rs->setFiltered(on);
    REQUIRE(m_rs->isFiltered() == on, QStringLiteral("setFiltered(%1) did not stick").arg(on));
    // Only a real switch is taken to renew the view. Asking for the state it already has leaves
    // the flag as it was.
    if (changed)
        m_membershipExact = true;
}

void Session::reopen(const std::optional<QString> &filterWhileClosed)
{
    m_rs->close();
    REQUIRE(!m_rs->isOpen() && m_rs->state() == RowSource::State::Inactive, QStringLiteral("close left it open"));
    // The filter goes in after close and before open, the one moment when an unknown column may
    // pass setFilter.
    if (filterWhileClosed)
        setFilter(*filterWhileClosed);
    const ParsedFilter p = parseFilter(m_rs->filter());
    // Judged from the text the row source now holds, whether it was set here or earlier, and
    // whether or not filtering is on.
    const bool unknownColumn = p.kind == ParsedFilter::Column && anyField(p.column) < 0;
    try {
        m_rs->open();
    } catch (const EngineError &e) {
        requireMessage(e, QStringLiteral("open"));
        // An unknown column is the only accepted reason for open to fail, and the test after the
        // catch demands that it does fail then.
        REQUIRE(unknownColumn, QStringLiteral("open failed: %1").arg(e.message()));
        REQUIRE(!m_rs->isOpen(), QStringLiteral("a failed open left the row source open"));
        return;
    }
    REQUIRE(!unknownColumn,
            QStringLiteral("opened with a filter on a column the table lacks: %1").arg(shown(m_rs->filter())));
    m_rs->recordCount();
    m_membershipExact = true;
    // The rows have been loaded afresh, so the next check compares the values again and not only
    // the ids.
    m_stale = true;
}

void Session::locate(const QString &column, RowSource::LocateOptions opts, const QVariant &key)
{
    const bool open = m_rs->isOpen();
    const int field = open ? m_rs->fieldIndex(column) : -1;
    const bool pending = open && m_rs->state() != RowSource::State::Browse;
    // Position and id are noted before the call, because a search that finds nothing must leave
    // both as they were.
    const int before = m_rs->recordNo();
    const qint64 beforeId = m_rs->rowIdAt(before);
    const QString context =
        QStringLiteral("locate(%1, %2, options %3)").arg(shown(column), shown(key)).arg(int(opts));
    bool found = false;
    try {
        found = m_rs->locate(column, key, opts);
    } catch (const EngineError &e) {
        requireMessage(e, context);
        // On an open row source with a known column a search may come up empty but must not throw.
        REQUIRE(!open || field < 0, context + QStringLiteral(": failed on an open row source: ") + e.message());
        return;
    }
    REQUIRE(open && field >= 0, context + QStringLiteral(": no error on a closed row source or an unknown column"));
    // The search writes a pending row first, so the reference has to be read again before check
    // uses it.
    if (pending)
        written();
    // check comes first: it ties the rows in view to the database, and checkFound then works from
    // the row source's own values.
    check();
    // After a pending row was written, the old position says nothing about where the current row
    // should be, so none is passed.
    checkFound(field, opts, key, found, pending ? std::nullopt : std::make_optional(std::make_pair(before, beforeId)));
}

// The properties of a locate that hold in any order of the search.
void Session::checkFound(int field, RowSource::LocateOptions opts, const QVariant &key, bool found,
                         std::optional<std::pair<int, qint64>> before)
{
    const QString context = QStringLiteral("locate(%1, %2, options %3)")
                                .arg(shown(m_fields[field].name), shown(key))
                                .arg(int(opts));
    const int n = m_rs->recordCount();
    const int current = m_rs->recordNo();
    // Both the number and the id are compared, since the same number could by then stand for
    // another row.
    if (!found && before)
        REQUIRE(current == before->first && m_rs->rowIdAt(current) == before->second,
                context + QStringLiteral(": not found, yet the current row moved from %1 to %2")
                              .arg(before->first)
                              .arg(current));
    if (found)
        REQUIRE(current >= 0 && current < n, context + QStringLiteral(": found, but no current row"));
    const QVariant got = found ? m_rs->valueAt(current, field) : QVariant();
    if (found)
        REQUIRE(sameValue(m_rs->value(m_fields[field].name), got),
                context + QStringLiteral(": value() and valueAt() disagree"));
    // A plain walk over the view from the top, giving -1 when nothing fits. It serves as the model
    // the search is measured against.
    auto firstRow = [&](auto &&pred) {
        for (int r = 0; r < n; ++r)
            if (pred(m_rs->valueAt(r, field)))
                return r;
        return -1;
    };

    // A null key looks for a null and nothing else: it must be found exactly when one is in view,
    // and empty text does not count.
    if (isNull(key)) {
        const int firstNull = firstRow([](const QVariant &v) { return isNull(v); });
        REQUIRE(found == (firstNull >= 0), context + QStringLiteral(": found %1, a null in view at %2").arg(found).arg(firstNull));
        REQUIRE(!found || isNull(got), context + QStringLiteral(": landed on %1").arg(shown(got)));
        return;
    }
    const QString k = Values::asText(key);
    const FieldDef &fd = m_fields[field];
    if (fd.type == FieldDef::Type::Integer) {
        bool keyOk = false, valueOk = false;
        const qlonglong keyNumber = k.trimmed().toLongLong(&keyOk);
        // Landing on an integer is right if the texts are equal or the numbers are: the key 007
        // may land on 7. valueOk is read last because the conversion to its left sets it.
        const bool sound = !found || Values::asText(got) == k
                           || (keyOk && !isNull(got) && got.toString().toLongLong(&valueOk) == keyNumber && valueOk);
        REQUIRE(sound, context + QStringLiteral(": landed on %1").arg(shown(got)));
        const int equal = firstRow([&](const QVariant &v) { return !isNull(v) && v.toString() == k; });
        // Only a value with the same text as the key must be found. Whether 007 finds 7 is left to
        // the row source.
        REQUIRE(found || equal < 0, context + QStringLiteral(": missed the equal value at row %1").arg(equal));
        return;
    }
    if (fd.type != FieldDef::Type::Text)
        return;

    const int equal = firstRow([&](const QVariant &v) { return !isNull(v) && v.toString() == k; });
    // An equal value goes before one that fits only by case or as a beginning. With Үй in an
    // earlier row and үй in a later one, the key үй must land on үй whatever the options.
    if (equal >= 0) {
        REQUIRE(found && Values::asText(got) == k,
                context + QStringLiteral(": a value equals the key (row %1), yet it landed on %2")
                              .arg(equal)
                              .arg(found ? shown(got) : QStringLiteral("nothing")));
        // Without options the first equal row is required; with them any equal row will do.
        if (!(opts & (RowSource::CaseInsensitive | RowSource::PartialKey)))
            REQUIRE(current == equal, context + QStringLiteral(": not the first equal row (%1, not %2)").arg(current).arg(equal));
        return;
    }
    const bool caseless = opts & RowSource::CaseInsensitive;
    const bool partial = opts & RowSource::PartialKey;
    const QString foldedKey = folded(k);
    auto matches = [&](const QVariant &v) {
        if (isNull(v))
            return false;
        const QString s = v.toString();
        // No value in view equals the key at this point, so this line yields no match. An empty
        // key in particular must not fit every row as a beginning.
        if (k.isEmpty() || (!caseless && !partial))
            return s == k;
        // Folding comes before the comparison, so the key s fits ß, which folds to ss, and STRASSE
        // fits Straße.
        if (caseless && partial)
            return folded(s).startsWith(foldedKey);
        if (caseless)
            return folded(s) == foldedKey;
        return s.startsWith(k);
    };
    const int match = firstRow(matches);
    // Found and not found must agree with the walk over the rows. The row reached need only match;
    // it does not have to be the first that does.
    REQUIRE(found == (match >= 0),
            found ? context + QStringLiteral(": landed on %1, which does not match").arg(shown(got))
                  : context + QStringLiteral(": missed %1 at row %2").arg(shown(m_rs->valueAt(match, field))).arg(match));
    REQUIRE(!found || matches(got), context + QStringLiteral(": landed on %1, which does not match").arg(shown(got)));
}

// Builds the key from a value in view, so searches hit far more often than with free text. The
// arguments 13u12 mean field 1, options 3, capitals, and the value in row 12, wrapped round by the
// row count.
void Session::derivedLocate(QByteArrayView args)
{
    const char f = args.size() > 0 ? args[0] : '1';
    const char o = args.size() > 1 ? args[1] : '3';
    const char t = args.size() > 2 ? args[2] : 'e';
    const QString column = fieldName(f);
    // Text that is no number gives 0, so the first row or word is taken.
    const qlonglong pick = args.size() > 3 ? QByteArray(args.sliced(3).data(), args.size() - 3).toLongLong() : 0;
    QVariant key;
    const int n = m_rs->recordCount();
    const int field = m_rs->fieldIndex(column);
    // The remainder is taken before abs, because the lowest 64-bit number has no positive
    // counterpart. With five rows, -7 gives -2 and so row 2.
    if (n > 0 && field >= 0)
        key = m_rs->valueAt(int(std::abs(pick % n)), field);
    else
        key = g_words[qsizetype(std::abs(pick % g_words.size()))];
    QString s = Values::asText(key);
    switch (t) {
    case 'e': break;
    case 'u': key = s.toUpper(); break;
    case 'l': key = s.toLower(); break;
    case 'y':
        // ё and е change places in both cases, so ёлка becomes елка and ребёнок becomes рёбенок.
        // folded reads both as е, so such a key must still hit when case is ignored.
        for (QChar &c : s)
            c = c == u'ё' ? u'е' : c == u'е' ? u'ё' : c == u'Ё' ? u'Е' : c == u'Е' ? u'Ё' : c;
        key = s;
        break;
    case 'n': key = nullText(); break;
    case 'i': key = pick; break;
    default:
        // Keeps the first one to nine UTF-16 units as a beginning. This can cut 😀 in half, which
        // makes a key of a lone surrogate.
        if (t >= '1' && t <= '9')
            key = s.left(t - '0');
        break;
    }
    locate(column, options(o), key);
}

void Session::navigate(char how)
{
    const bool open = m_rs->isOpen();
    const bool pending = open && m_rs->state() != RowSource::State::Browse;
    const int before = m_rs->recordNo();
    try {
        switch (how) {
        case 'f': m_rs->first(); break;
        case 'n': m_rs->next(); break;
        case 'p': m_rs->prior(); break;
        case 'l': m_rs->last(); break;
        // Any character is allowed, so the target may be negative or past the end: '/' asks for -1
        // and 'a' for 49.
        default: m_rs->moveTo(how - '0'); break;
        }
    } catch (const EngineError &e) {
        requireMessage(e, QStringLiteral("a move"));
        REQUIRE(!open, QStringLiteral("a move failed on an open row source: %1").arg(e.message()));
        return;
    }
    REQUIRE(open, QStringLiteral("a move on a closed row source did not fail"));
    // Writing the pending row may change the number and order of the rows, so no target is worked
    // out; the check that follows in line still applies.
    if (pending) {
        written();
        return;
    }
    const int n = m_rs->recordCount();
    int expected = before;
    // Moves stop at the ends and do not wrap round, and a target outside the view leaves the
    // current row alone. On an empty view each case comes to -1.
    switch (how) {
    case 'f': expected = n > 0 ? 0 : -1; break;
    case 'n': expected = before + 1 < n ? before + 1 : before; break;
    case 'p': expected = before > 0 ? before - 1 : before; break;
    case 'l': expected = n - 1; break;
    default: expected = how - '0' >= 0 && how - '0' < n ? how - '0' : before; break;
    }
    REQUIRE(m_rs->recordNo() == expected,
            QStringLiteral("move '%1' from row %2 of %3 reached %4").arg(QChar::fromLatin1(how)).arg(before).arg(n).arg(m_rs->recordNo()));
}

void Session::change(bool inserting, const QString &column, const QVariant &value)
{
    // Both operations must throw on a closed row source; getting past the try is the fault.
    if (!m_rs->isOpen()) {
        try {
            inserting ? m_rs->insert() : m_rs->edit();
        } catch (const EngineError &e) {
            requireMessage(e, QStringLiteral("insert or edit"));
            return;
        }
        fail(QStringLiteral("insert or edit on a closed row source did not fail"));
    }
    // Noted before the call, because insert and edit first deal with the row left pending, after
    // which the state no longer tells.
    const bool wasPending = m_rs->state() != RowSource::State::Browse;
    const bool empty = m_rs->recordCount() == 0;
    try {
        inserting ? m_rs->insert() : m_rs->edit();
    } catch (const EngineError &e) {
        requireMessage(e, QStringLiteral("edit"));
        // The one refusal allowed on an open row source is an edit with no row to edit and none
        // pending.
        REQUIRE(!inserting && empty && !wasPending, QStringLiteral("insert or edit failed: %1").arg(e.message()));
        return;
    }
    if (wasPending)
        written();
    // Taken from the state and not from the operation asked for; the tests below depend on what is
    // really under way.
    const bool editing = m_rs->state() == RowSource::State::Edit;
    const int field = m_rs->fieldIndex(column);
    try {
        // The refusals are told apart by type: a ConversionError may come only from an integer
        // column, any other EngineError only from an unknown or read-only one.
        m_rs->setValue(column, value);
    } catch (const ConversionError &e) {
        requireMessage(e, QStringLiteral("setValue"));
        REQUIRE(field >= 0 && m_fields[field].type == FieldDef::Type::Integer,
                QStringLiteral("setValue(%1, %2): %3").arg(column, shown(value), e.message()));
        // Each refusal in this method ends with cancel, so the row is dropped and the next line
        // starts without it.
        m_rs->cancel();
        return;
    } catch (const EngineError &e) {
        requireMessage(e, QStringLiteral("setValue"));
        REQUIRE(field < 0 || m_fields[field].readOnly,
                QStringLiteral("setValue(%1, %2): %3").arg(column, shown(value), e.message()));
        m_rs->cancel();
        return;
    }
    // The other direction: a column that is unknown or read-only must have thrown above.
    REQUIRE(field >= 0 && !m_fields[field].readOnly, QStringLiteral("setValue(%1) did not fail").arg(column));
    try {
        m_rs->post();
    } catch (const ConversionError &e) {
        // A new row takes the filter's literal, which an integer column may refuse.
        requireMessage(e, QStringLiteral("post"));
        const ParsedFilter p = parseFilter(m_rs->filter());
        const int filterField = p.kind == ParsedFilter::Column ? anyField(p.column) : -1;
        REQUIRE(!editing && m_rs->isFiltered() && filterField >= 0
                    && m_fields[filterField].type == FieldDef::Type::Integer,
                QStringLiteral("post: %1").arg(e.message()));
        REQUIRE(m_rs->state() != RowSource::State::Browse, QStringLiteral("a refused post dropped the row"));
        m_rs->cancel();
        return;
    } catch (const EngineError &e) {
        requireMessage(e, QStringLiteral("post"));
        // Nothing typed is lost: the row stays pending.
        REQUIRE(m_rs->state() != RowSource::State::Browse, QStringLiteral("a refused post dropped the row"));
        m_rs->cancel();
        return;
    }
    // Marked only after post went through, so that the next check reads the table with the new
    // values.
    written();
    REQUIRE(m_rs->state() == RowSource::State::Browse, QStringLiteral("post left the row pending"));
    // The value must read back whole, neither cut nor changed. A new row is left out, as it need
    // not be the current one afterwards.
    if (editing && m_fields[field].type == FieldDef::Type::Text)
        REQUIRE(m_rs->text(column) == Values::asText(value),
                QStringLiteral("edited %1 to %2, reads %3").arg(column, shown(value), shown(m_rs->text(column))));
    if (editing && m_rs->isFiltered()) {
        const ParsedFilter p = parseFilter(m_rs->filter());
        // Only an edit of the filter's own column can change which rows fit it; an edit of another
        // column leaves the prediction exact.
        if (p.kind == ParsedFilter::Column && anyField(p.column) == field)
            m_membershipExact = false;
    }
}

void Session::leavePending(const QString &column, QByteArrayView word)
{
    const int field = m_rs->fieldIndex(column);
    if (!m_rs->isOpen() || field < 0 || m_fields[field].readOnly)
        return;
    // The row is written by the next move, which must not fail on it: under
    // a filter it takes the literal, so that must fit its column too.
    if (m_rs->isFiltered()) {
        const ParsedFilter p = parseFilter(m_rs->filter());
        const int filterField = p.kind == ParsedFilter::Column ? anyField(p.column) : -1;
        // If the value below goes into the filter's own column, the literal does not matter and is
        // not tested.
        if (filterField >= 0 && filterField != field) {
            const FieldDef &fd = m_fields[filterField];
            bool number = false;
            p.literal.trimmed().toLongLong(&number);
            // For an integer column the literal must be a number or blank. For a text column it
            // must keep to the size, where 0 means no limit, and hold no control characters or
            // surrogates.
            const bool fits = fd.type == FieldDef::Type::Integer
                                  ? number || p.literal.trimmed().isEmpty()
                                  : (fd.size == 0 || p.literal.size() <= fd.size)
                                        && std::none_of(p.literal.cbegin(), p.literal.cend(), [](QChar c) {
                                               return c.category() == QChar::Other_Control || c.isSurrogate();
                                           });
            if (fd.readOnly || !fits)
                return;
        }
    }
    // insert writes the row that is still pending before it starts the new one.
    if (m_rs->state() != RowSource::State::Browse)
        written();
    m_rs->insert();
    QVariant value;
    if (m_fields[field].type == FieldDef::Type::Integer) {
        // The length of the argument serves as the number, so the column is given a real integer
        // whatever the bytes are: abc gives 3.
        value = qlonglong(word.size());
    } else {
        // A value any column takes: short, without characters a text may not hold.
        const qlonglong pick = QByteArray(word.data(), word.size()).toLongLong();
        QString s = fit(g_words[qsizetype(std::abs(pick % g_words.size()))], 40);
        s.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
        value = s;
    }
    // There is no post here on purpose: the row stays pending, and the next line meets it with a
    // move, a search, a filter or a close.
    m_rs->setValue(column, value);
}

void Session::remove(bool all)
{
    const bool open = m_rs->isOpen();
    // State and count are taken before the call, since the expected count depends on both.
    const RowSource::State state = m_rs->state();
    const int n = m_rs->recordCount();
    try {
        all ? m_rs->deleteAllInView() : m_rs->deleteCurrent();
    } catch (const EngineError &e) {
        requireMessage(e, QStringLiteral("delete"));
        // An open row source may refuse only to delete the current row of an empty view with no
        // new row pending. Deleting all from an empty view must go through.
        REQUIRE(!open || (!all && n == 0 && state != RowSource::State::Insert),
                QStringLiteral("delete failed: %1").arg(e.message()));
        return;
    }
    REQUIRE(open, QStringLiteral("delete on a closed row source did not fail"));
    written();
    // From five rows a plain delete leaves four. With a new row pending the delete drops that row
    // instead, and five remain.
    const int expected = all ? 0 : state == RowSource::State::Insert ? n : n - 1;
    REQUIRE(m_rs->recordCount() == expected,
            QStringLiteral("%1 rows after a delete from %2").arg(m_rs->recordCount()).arg(n));
}

void Session::line(QByteArrayView text)
{
    // A pending row is written (or dropped) by whatever comes next.
    if (m_rs->isOpen() && m_rs->state() != RowSource::State::Browse)
        written();
    // A single ! names no operation and is taken as plain text like any other line.
    if (!text.startsWith('!') || text.size() < 2) {
        const QVariant arg = decodeArgument(text);
        if (m_plain == Fuzz::PlainLine::Filter)
            setFilter(Values::asText(arg));
        else
            locate(m_table == u"Teoria" ? QStringLiteral("glava") : QStringLiteral("kaz"),
                   RowSource::CaseInsensitive | RowSource::PartialKey, arg);
        check();
        return;
    }
    const char op = text[1];
    const QByteArrayView args = text.sliced(2);
    // A missing argument becomes a zero character, which fieldName turns into the unknown column
    // and options into no options.
    const char a0 = args.size() > 0 ? args[0] : '\0';
    const char a1 = args.size() > 1 ? args[1] : '\0';
    switch (op) {
    case 'F': setFilter(Values::asText(decodeArgument(args))); break;
    case 'S': {
        QString literal = Values::asText(decodeArgument(args.sliced(std::min<qsizetype>(1, args.size()))));
        // Doubling the quotes makes a well-formed filter of any text: O'Neil becomes 'O''Neil'. !F
        // passes its text on as it is, malformed or not.
        literal.replace(QStringLiteral("'"), QStringLiteral("''"));
        setFilter(fieldName(a0) + QStringLiteral("='") + literal + u'\'');
        break;
    }
    case '+': setFiltered(true); break;
    case '-': setFiltered(false); break;
    case 'O': reopen(std::nullopt); break;
    // Unlike !O, which keeps the filter, this sets a new one while closed; with no argument that
    // is an empty one, which clears it.
    case 'C': reopen(Values::asText(decodeArgument(args))); break;
    // The min keeps sliced within the text when the line is shorter than its selectors; the key is
    // then empty.
    case 'L': locate(fieldName(a0), options(a1), decodeArgument(args.sliced(std::min<qsizetype>(2, args.size())))); break;
    case 'K': derivedLocate(args); break;
    case 'N': navigate(a0 ? a0 : 'f'); break;
    case 'E':
    case 'I':
        change(op == 'I', fieldName(a0), decodeArgument(args.sliced(std::min<qsizetype>(1, args.size()))));
        break;
    case 'P': leavePending(fieldName(a0), args.sliced(std::min<qsizetype>(1, args.size()))); break;
    case 'D': remove(false); break;
    case 'R': remove(true); break;
    default: break;
    }
    // Runs after unknown operations too, and again after locate, which has already checked for
    // itself.
    check();
}

} // namespace

namespace Fuzz {

void initialize(int *argc, char ***argv)
{
    // Kept for the whole run: libFuzzer ends the process itself.
    static int appArgc = 1;
    // QCoreApplication keeps references to both for as long as it lives, so they must not be
    // locals of this call.
    static char *appArgv[] = {(*argv)[0], nullptr};
    Q_UNUSED(argc);
    new QCoreApplication(appArgc, appArgv);
    // Static so that the folder outlasts this call: its destructor deletes the database file along
    // with it.
    static QTemporaryDir dir;
    if (!dir.isValid())
        fail(QStringLiteral("no temporary folder"));
    // The words must exist before fillDatabase, which takes its values and row counts from them.
    g_words = makeWords();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName);
    db.setDatabaseName(dir.filePath(QStringLiteral("praktika.db")));
    if (!db.open())
        fail(QStringLiteral("cannot create the database: %1").arg(db.lastError().text()));
    try {
        // The tables have to be there before the rows; a failure ends the run here, as no input
        // could be judged without them.
        Schema::create(db);
    } catch (const EngineError &e) {
        fail(e.message());
    }
    fillDatabase(db);
}

void run(const uint8_t *data, size_t size, PlainLine plain)
{
    // The lines are views into the fuzzer's bytes, good only for this call. The Session that reads
    // them ends within it.
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    // Set before anything below can fail, so that a report shows this input and not the previous
    // one.
    g_input = QString::fromUtf8(input);
    QList<QByteArrayView> lines;
    // The test is <= so that empty input still gives one empty line, and so does the end after a
    // final newline: "a\n" gives a and an empty line, which runs as an empty filter or key.
    for (qsizetype start = 0; start <= input.size() && lines.size() < MaxLines;) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0)
            end = input.size();
        lines << input.sliced(start, end - start);
        start = end + 1;
    }
    QString table = QStringLiteral("Leksika");
    // Chooses the table only as the first line. Further down !T reaches Session::line as an
    // unknown operation and changes nothing.
    if (!lines.isEmpty() && lines.first() == QByteArrayView("!T")) {
        table = QStringLiteral("Teoria");
        lines.removeFirst();
    }

    QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
    if (!db.transaction())
        fail(QStringLiteral("no transaction: %1").arg(db.lastError().text()));
    try {
        // The Session lives inside the try block, so its row source is gone before the rollback
        // takes the rows back.
        Session session(table, plain);
        for (const QByteArrayView &l : std::as_const(lines))
            session.line(l);
    } catch (const std::exception &e) {
        fail(QStringLiteral("unexpected exception: %1").arg(QString::fromUtf8(e.what())));
    }
    // Undoes whatever the lines wrote. The references kept in g_unchanged hold for the next input
    // only because of this.
    if (!db.rollback())
        fail(QStringLiteral("rollback: %1").arg(db.lastError().text()));
}

} // namespace Fuzz
