/*
 * Holds the rows of one table or view in memory, with a cursor, an optional filter and at most one
 * pending change. open() reads the fields alone; the rows follow at first use through loadRows().
 * m_rowIds and the flat m_cells hold the storage rows, m_view lists the storage rows that pass the
 * filter, and the cursor and the search indexes count in view rows, so a change to any of these
 * must drop the indexes. A change runs from insert() or edit() through setValue() to post(), and
 * moving the cursor writes it first.
 */
#include "data/rowsource.h"

#include "data/casefold.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/sqlitefailure.h"
#include "data/sqlitereader.h"
#include "data/values.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <numeric>

namespace {

// Doubling the quotes inside keeps the name one identifier: a"b becomes "a""b".
QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Works on parts of the declared name, so SQLite's and the server's spellings both fit:
// "VARCHAR(40)" and "character varying(40)" give Text with size 40, "timestamp" gives DateTime. A
// size of 0 means no limit to checkSizes().
FieldDef::Type typeFromDeclaration(const QString &declared, int *size)
{
    const QString t = declared.toUpper();
    *size = 0;
    if (t.contains(u"INT"))
        return FieldDef::Type::Integer;
    if (t.contains(u"DATE") || t.contains(u"TIME"))
        return FieldDef::Type::DateTime;
    static const QRegularExpression sizeRe(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    const auto m = sizeRe.match(t);
    if (m.hasMatch() && (t.contains(u"CHAR") || t.contains(u"TEXT")))
        *size = m.captured(1).toInt();
    return FieldDef::Type::Text;
}

// Key under which a non-null value is found by an exact locate: numbers
// compare as numbers in integer columns, everything else as its text.
QString canonicalKey(const FieldDef &field, const QVariant &v)
{
    if (field.type == FieldDef::Type::Integer) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return QString::number(n);
        // The prefix keeps text found in an integer column apart from the numbers: " 07 " and 7
        // share the key "7", while "abc" becomes "sabc".
        return u's' + Values::asText(v);
    }
    return Values::asText(v);
}

} // namespace

// Built by indexFor() for one field. The rows in it are view rows, not storage rows, so it holds
// only until the view or a cell changes.
struct RowSource::Index
{
    QHash<QString, int> exact;                  // canonical key -> first view row
    int nullRow = -1;                           // first view row holding null
    std::vector<std::pair<QString, int>> keys;  // (search key, view row), in the alphabet's order
};

RowSource::RowSource(const QString &objectName, const QString &tableName, QObject *parent)
    : QObject(parent), m_table(tableName)
{
    setObjectName(objectName);
}

RowSource::~RowSource() = default;

void RowSource::setConnectionName(const QString &connectionName)
{
    m_connectionName = connectionName;
}

void RowSource::setDeclaredFields(const FieldList &fields)
{
    m_declared = fields;
}

void RowSource::setCollatedOrder(const QString &column, const QLocale &locale)
{
    m_collated = qMakePair(column, locale);
}

void RowSource::setConnection(Connection *connection)
{
    // Without this the former connection would go on clearing the statements kept for the new one.
    if (m_connection)
        disconnect(m_connection, nullptr, this, nullptr);
    m_connection = connection;
    m_connectionName = connection->connectionName();
    m_statements.clear();
    // Statements prepared on the old login end with it.
    connect(connection, &Connection::loginChanging, this, [this] { m_statements.clear(); });
}

QSqlDatabase RowSource::database() const
{
    // The false keeps Qt from opening the connection here; readFields() checks that it is open and
    // reports it.
    return m_connection ? m_connection->database() : QSqlDatabase::database(m_connectionName, false);
}

void RowSource::reconnectIfLost(const QString &what)
{
    if (m_connection)
        m_connection->reconnectIfLost(what);
}

void RowSource::prepare(QSqlQuery &query, const QString &sql, const QString &what)
{
    if (m_connection)
        m_connection->prepare(query, sql, what);
    else if (!query.prepare(sql))
        throw failure(what, query.lastError());
}

void RowSource::send(QSqlQuery &query, Connection::Repeat repeat, const QString &what, const QString &sql)
{
    if (m_connection)
        m_connection->exec(query, repeat, what, sql);
    else if (!(sql.isEmpty() ? query.exec() : query.exec(sql)))
        throw failure(what, query.lastError());
}

EngineError RowSource::failure(const QString &what, const QSqlError &error) const
{
    // With no Connection object there is nobody to tell of the failure, and the text is made here.
    // Otherwise the connection is told first and then words the message.
    if (!m_connection)
        return EngineError(m_server ? QStringLiteral("%1: %2").arg(what, error.text()) : SqliteFailure::text(what, error));
    m_connection->noteFailure();
    return EngineError(m_connection->failureText(what, error));
}

void RowSource::requireOpen() const
{
    if (m_state == State::Inactive)
        throw EngineError(QStringLiteral("Набор данных «%1» закрыт: таблица «%2» базы данных не открыта, "
                                         "операция невозможна.")
                              .arg(objectName(), m_table));
}

int RowSource::requireField(const QString &column) const
{
    const int f = fieldIndex(column);
    if (f < 0)
        throw EngineError(QStringLiteral("В наборе данных «%1» нет поля «%2».")
                              .arg(objectName(), column));
    return f;
}

int RowSource::fieldIndex(const QString &column) const
{
    // Names match whatever their letter case, and the first match wins. The result indexes
    // m_fields and thereby the cells of a row; -1 means no such field.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QList<int> RowSource::visibleFields() const
{
    QList<int> out;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].visible)
            out.append(i);
    return out;
}

std::shared_ptr<QSqlQuery> RowSource::prepared(const QString &sql, const QString &what)
{
    // This must come before the lookup: a new login empties m_statements, and a statement found
    // earlier would belong to the old one.
    reconnectIfLost(what);
    const auto kept = m_statements.constFind(sql);
    if (kept != m_statements.constEnd())
        return *kept;
    // Kept under its SQL text, so the same statement is prepared once per login. The shared
    // pointer lets a caller finish with its query even when the map is emptied meanwhile.
    auto q = std::make_shared<QSqlQuery>(database());
    prepare(*q, sql, what);
    m_statements.insert(sql, q);
    return q;
}

void RowSource::readFields()
{
    reconnectIfLost(QStringLiteral("Не удалось открыть «%1»").arg(objectName()));
    QSqlDatabase db = database();
    if (!db.isOpen())
        throw EngineError(QStringLiteral("Нет соединения с базой данных для «%1».").arg(objectName()));

    // Decided anew at each opening; table names, reading and saving all branch on it later.
    m_server = db.driverName() == u"QPSQL";
    FieldList actual;
    if (m_server) {
        // The connection may be replaced while the catalogue is asked.
        db = QSqlDatabase();
        readServerFields(actual);
    } else {
        QSqlQuery kind(db);
        kind.prepare(QStringLiteral("SELECT type FROM sqlite_master WHERE name = ? AND type IN ('table','view')"));
        kind.addBindValue(m_table);
        if (!kind.exec() || !kind.next())
            throw EngineError(QStringLiteral("Не удалось открыть «%1»: в базе данных нет таблицы или запроса «%2».")
                                  .arg(objectName(), m_table));
        // A view has no row id of its own. Without one the rows can be read but insert(), edit()
        // and the deletions refuse.
        m_hasRowId = kind.value(0).toString() == u"table";

        QSqlQuery info(db);
        if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(m_table))))
            throw EngineError(SqliteFailure::text(QStringLiteral("Не удалось открыть «%1»").arg(objectName()),
                                                  info.lastError()));
        while (info.next()) {
            FieldDef f;
            f.name = info.value(1).toString();
            f.type = typeFromDeclaration(info.value(2).toString(), &f.size);
            // Column 5 is the place in the primary key, 0 for none. An integer key is numbered by
            // the database, so setValue() refuses it.
            f.readOnly = info.value(5).toInt() > 0 && f.type == FieldDef::Type::Integer;
            actual.append(f);
        }
    }

    if (m_declared.isEmpty()) {
        m_fields = actual;
        return;
    }
    // Declared fields win over what the table says: their order, types, sizes and visibility are
    // kept, and the table has only to contain each of them. Columns that are not declared are not
    // read.
    for (const FieldDef &d : m_declared) {
        const bool present = std::any_of(actual.begin(), actual.end(), [&](const FieldDef &a) {
            return a.name.compare(d.name, Qt::CaseInsensitive) == 0;
        });
        if (!present)
            throw EngineError(QStringLiteral("Не удалось открыть «%1»: в таблице «%2» нет поля «%3».")
                                  .arg(objectName(), m_table, d.name));
    }
    m_fields = m_declared;
}

// PostgreSQL folds unquoted names to lower case but takes quoted ones literally, so the name is
// lowered before it is quoted.
QString RowSource::sqlTable() const
{
    return quoted(m_server ? m_table.toLower() : m_table);
}

// The server's catalogue in place of SQLite's: a table has its id column
// as identity, a view none.
void RowSource::readServerFields(FieldList &actual)
{
    // One look at the server's own catalogue: the information schema's
    // views cost the server milliseconds to plan and run.
    const QString what = QStringLiteral("Не удалось открыть «%1»").arg(objectName());
    QSqlQuery info(database());
    prepare(info, QStringLiteral("SELECT c.relkind, a.attname, format_type(a.atttypid, a.atttypmod), "
                                "a.attidentity <> '', pg_get_expr(d.adbin, d.adrelid) FROM pg_class c "
                                "JOIN pg_namespace n ON n.oid = c.relnamespace AND n.nspname = current_schema() "
                                "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                                // Only the columns this login may read: a computer never sees the keys.
                                "AND has_column_privilege(c.oid, a.attnum, 'SELECT') "
                                "LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
                                "WHERE c.relname = ? AND c.relkind IN ('r', 'p', 'v', 'm', 'f') ORDER BY a.attnum"),
            what);
    info.addBindValue(m_table.toLower());
    send(info, Connection::Repeat::Safe, what);
    bool found = false, table = false, hasId = false;
    while (info.next()) {
        found = true;
        const QString kind = info.value(0).toString();
        table = kind == u"r" || kind == u"p";
        // The left join gives a table with no readable column one row with a null name. It counts
        // as found but adds no field, so the message about a missing table is not shown for it.
        if (info.value(1).isNull())
            continue;
        FieldDef f;
        f.name = info.value(1).toString();
        f.type = typeFromDeclaration(info.value(2).toString(), &f.size);
        // Both ways in which the server numbers a column count: an identity, and a default that
        // draws from a sequence.
        f.readOnly = info.value(3).toBool() || info.value(4).toString().startsWith(QStringLiteral("nextval("));
        hasId = hasId || f.name == u"id";
        actual.append(f);
    }
    if (!found)
        throw EngineError(QStringLiteral("Не удалось открыть «%1»: в базе данных нет таблицы или запроса «%2».")
                              .arg(objectName(), m_table));
    // A table whose id this login may not read has no usable row id either, and is treated as
    // read-only like a view.
    m_hasRowId = table && hasId;
}

// Date columns may arrive as text, so the length decides: "2024-05-01" has ten characters and
// becomes a QDate, anything longer is tried as a date with time. Text that is neither is passed on
// unchanged, so that an odd old value still shows.
QVariant RowSource::fromDatabase(const FieldDef &field, const QVariant &value) const
{
    if (field.type != FieldDef::Type::DateTime || isNullValue(value))
        return value;
    const QString s = value.toString();
    if (s.size() == 10) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (d.isValid())
            return d;
    }
    const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
    return dt.isValid() ? QVariant(dt) : value;
}

QVariant RowSource::toDatabase(const FieldDef &field, const QVariant &value) const
{
    Q_UNUSED(field);
    // A null still needs a type to be bound, so it goes as a null string whatever the field.
    if (isNullValue(value))
        return QVariant(QMetaType(QMetaType::QString));
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Midnight is written as the bare date: 2024-05-01 00:00 is stored as "2024-05-01", and
        // fromDatabase() then gives back a QDate instead of a QDateTime.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(Qt::ISODate);
        return dt.toString(u"yyyy-MM-dd HH:mm:ss");
    }
    default:
        return value;
    }
}

void RowSource::readRows()
{
    const QString what = QStringLiteral("Не удалось открыть «%1»").arg(objectName());
    reconnectIfLost(what);
    QStringList columns;
    for (const FieldDef &f : m_fields)
        columns << quoted(f.name);
    // On a server a field "id" is the identity itself: it is read once.
    const int idField = m_server && m_hasRowId ? fieldIndex(QStringLiteral("id")) : -1;
    // There are three layouts: the row id in front of the fields, the row id as one of the fields,
    // and no row id at all. In the first the fields start at result column 1, in the others at 0.
    const bool readIdentity = m_hasRowId && idField < 0;
    QString sql = QStringLiteral("SELECT %1%2 FROM %3")
                      .arg(readIdentity ? identity() + QStringLiteral(", ") : QString(), columns.join(u", "),
                           sqlTable());
    if (m_hasRowId)
        sql += QStringLiteral(" ORDER BY ") + identity();

    const int nf = int(m_fields.size());
    const int offset = readIdentity ? 1 : 0;
    bool anyDate = false;
    for (const FieldDef &f : m_fields)
        anyDate = anyDate || f.type == FieldDef::Type::DateTime;
    qint64 serial = 0;
    // A generic lambda, because SqliteRows and QSqlQuery share next() and value() but no base
    // class. Both ways of reading thus fill the rows by the same rules.
    auto readAll = [&](auto &rows) {
        while (rows.next()) {
            // Rows without an id are numbered 1, 2, 3 in reading order, so that m_rowIds stays as
            // long as the rows; no statement uses these numbers.
            m_rowIds.push_back(!m_hasRowId ? ++serial : rows.value(readIdentity ? 0 : idField).toLongLong());
            for (int i = 0; i < nf; ++i) {
                // With no date field in the table the conversion would return each value as it is,
                // so the call is spared for all cells.
                if (anyDate)
                    m_cells.push_back(fromDatabase(m_fields[i], rows.value(i + offset)));
                else
                    m_cells.push_back(rows.value(i + offset));
            }
        }
    };

    // A null from prepare() is no error: the same statement then goes through the Qt driver below,
    // as it does for a server.
    if (const std::unique_ptr<SqliteRows> direct = m_server ? nullptr : SqliteRows::prepare(database(), sql)) {
        readAll(*direct);
        if (!direct->error().isEmpty())
            throw EngineError(SqliteFailure::text(QStringLiteral("Ошибка чтения «%1»").arg(objectName()),
                                                  direct->errorCode(), direct->error()));
    } else {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        send(q, Connection::Repeat::Safe, what, sql);
        readAll(q);
        // Reading writes nothing: rows cut off with the connection are read
        // once more, whole, after a new login.
        if (q.lastError().isValid() && m_connection && !m_connection->inTransaction() && m_connection->noteFailure()) {
            // Otherwise the part read before the break would stand twice: 300 rows received and
            // then 1000 read again would make 1300.
            m_cells.clear();
            m_rowIds.clear();
            serial = 0;
            send(q, Connection::Repeat::Safe, what, sql);
            readAll(q);
        }
        if (q.lastError().isValid())
            throw failure(QStringLiteral("Ошибка чтения «%1»").arg(objectName()), q.lastError());
    }

    if (m_collated) {
        const int f = fieldIndex(m_collated->first);
        if (f >= 0) {
            const size_t n = m_rowIds.size();
            // Row numbers are sorted rather than rows, since one row is a run of cells in m_cells.
            // The sort is stable, so rows with equal text stay in the order they were read.
            std::vector<size_t> order(n);
            std::iota(order.begin(), order.end(), size_t(0));
            QCollator collator(m_collated->second);
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                return collator.compare(Values::asText(storageValue(a, f)),
                                        Values::asText(storageValue(b, f))) < 0;
            });
            // The rows are copied into new vectors because the order refers to places in the old
            // ones. Ids and cells must move together, or later updates would reach other records.
            std::vector<QVariant> cells;
            std::vector<qint64> ids;
            cells.reserve(m_cells.size());
            ids.reserve(n);
            for (size_t r : order) {
                ids.push_back(m_rowIds[r]);
                for (int i = 0; i < nf; ++i)
                    cells.push_back(storageValue(r, i));
            }
            m_cells.swap(cells);
            m_rowIds.swap(ids);
        }
    }
}

// Leaves the source in Browse state with its fields known and no row read. On an open source it
// starts over, and close() then drops a pending change unsaved; readAgain() is the way to keep
// one.
void RowSource::open()
{
    if (isOpen())
        close();
    m_cells.clear();
    m_rowIds.clear();
    m_view.clear();
    m_current = -1;
    m_loaded = false;
    readFields();
    // A filter set while closed names its column only now that the fields are known.
    m_filterField = m_filterColumn.isEmpty() ? -1 : resolveFilterColumn(m_filterColumn);
    // Set after the steps that can throw, so a failed opening leaves the source closed.
    m_state = State::Browse;
    emit rowsReset();
    emit stateChanged();
}

// The rows are read at their first use, so that start-up reads only what it
// shows; the table itself was checked when the row source was opened.
void RowSource::ensureLoaded() const
{
    // Reading on demand changes the object, yet it happens inside const readers such as
    // recordCount() and value(); hence the cast.
    const_cast<RowSource *>(this)->loadRows(true);
}

// The same reading without the two signals, for a caller that must not be told to reset while it
// is asking for rows.
void RowSource::loadQuietly() const
{
    const_cast<RowSource *>(this)->loadRows(false);
}

// Gives a beginning of the table and the row total without loading the rest. It answers only where
// that beginning is what a full load would show first: a sort by alphabet or an active filter
// would choose other rows. An empty result is not an error; the caller has to load in the usual
// way.
std::optional<RowSource::FirstRows> RowSource::firstRows(int count) const
{
    if (m_loaded || m_state != State::Browse || m_server || !m_hasRowId || m_collated
        || (m_filtered && m_filterField >= 0))
        return std::nullopt;
    const auto total = SqliteRows::prepare(database(), QStringLiteral("SELECT count(*) FROM ") + sqlTable());
    if (!total || !total->next())
        return std::nullopt;
    FirstRows first;
    first.total = total->value(0).toInt();
    QStringList columns;
    for (const FieldDef &f : m_fields)
        columns << quoted(f.name);
    // SQLite takes a negative limit as no limit, so a count of -5 is raised to 0 and gives no
    // rows.
    const auto rows = SqliteRows::prepare(database(), QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid LIMIT %3")
                                                          .arg(columns.join(u", "), sqlTable())
                                                          .arg(std::max(count, 0)));
    if (!rows)
        return std::nullopt;
    while (rows->next()) {
        for (int i = 0; i < int(m_fields.size()); ++i)
            first.cells.push_back(fromDatabase(m_fields[i], rows->value(i)));
    }
    if (!rows->error().isEmpty())
        return std::nullopt;
    return first;
}

void RowSource::loadRows(bool notify)
{
    if (m_loaded || m_state == State::Inactive)
        return;
    // Set before the reading, so that a nested request for the rows returns at once instead of
    // reading them a second time.
    m_loaded = true;
    try {
        readRows();
    } catch (...) {
        // A half-read table is not kept. With m_loaded false again, the next use tries the whole
        // reading anew.
        m_cells.clear();
        m_rowIds.clear();
        m_loaded = false;
        throw;
    }
    showRowsAgain(notify);
}

// The visible rows built anew, standing on the first of them.
void RowSource::showRowsAgain(bool notify)
{
    // The view comes first, since the cursor depends on whether anything passed the filter: row 0,
    // or -1 for an empty view.
    rebuildView();
    m_current = m_view.empty() ? -1 : 0;
    if (notify) {
        emit rowsReset();
        emit currentChanged(m_current);
    }
}

int RowSource::resolveFilterColumn(const QString &column) const
{
    const int field = fieldIndex(column);
    if (field < 0)
        throw EngineError(QStringLiteral("Фильтр: в наборе данных «%1» нет поля «%2».").arg(objectName(), column));
    return field;
}

int RowSource::recordNo() const
{
    ensureLoaded();
    return m_current;
}

// Reads everything again while keeping the user's place and unsaved input. The place is remembered
// by row id, because rows added or deleted by others shift the row numbers.
void RowSource::readAgain()
{
    if (!isOpen())
        return;
    const bool wasLoaded = m_loaded;
    const qint64 currentId = wasLoaded ? rowIdAt(m_current) : -1;
    // Taken out before open(), whose close() would discard it.
    std::unique_ptr<Pending> pending = std::move(m_pending);
    const qsizetype fieldCount = m_fields.size();
    open();
    // Rows that nobody has asked for yet stay unread, unless a pending change needs them.
    if (!wasLoaded && !pending)
        return;
    ensureLoaded();
    int row = -1;
    for (int r = 0; currentId >= 0 && r < int(m_view.size()) && row < 0; ++r)
        if (m_rowIds[size_t(m_view[size_t(r)])] == currentId)
            row = r;
    if (row >= 0)
        setCurrent(row);
    // A change of a row that is gone has nothing left to change.
    if (!pending || m_fields.size() != fieldCount || (!pending->inserting && row < 0))
        return;
    // Reached by a new record in any case, and by an edit only when its row was found and is
    // current again; post() writes an edit to the current row. The state is restored with it, as
    // open() left it at Browse.
    m_pending = std::move(pending);
    m_state = m_pending->inserting ? State::Insert : State::Edit;
    emit stateChanged();
}

void RowSource::close()
{
    if (!isOpen())
        return;
    m_pending.reset();
    m_state = State::Inactive;
    m_loaded = false;
    m_cells.clear();
    m_rowIds.clear();
    m_view.clear();
    m_current = -1;
    // Statements are tied to the table as it was; a later opening prepares its own.
    m_statements.clear();
    invalidateIndexes();
    m_locatedFields.clear();
    emit rowsReset();
    emit currentChanged(-1);
    emit stateChanged();
}

// Values are compared as text, so the number 7 passes the filter value "7". Letter case counts,
// and a null passes no filter, not even an empty value.
bool RowSource::passesFilter(size_t storageRow) const
{
    if (!m_filtered || m_filterField < 0)
        return true;
    const QVariant v = storageValue(storageRow, m_filterField);
    return !isNullValue(v) && Values::asText(v) == m_filterValue;
}

void RowSource::rebuildView()
{
    m_view.clear();
    const size_t n = m_rowIds.size();
    m_view.reserve(n);
    for (size_t r = 0; r < n; ++r)
        if (passesFilter(r))
            m_view.push_back(int(r));
    // View row numbers have just changed, so the old indexes would point at other rows.
    invalidateIndexes();
    // A column searched before is searched again after a change of filter:
    // indexing it now keeps the next search as quick as the later ones.
    for (int f : std::as_const(m_locatedFields))
        if (f < m_fields.size())
            indexFor(f);
}

// Accepts the form column='value', with a quote inside the value doubled: fio='O''Neil' filters
// the column fio by O'Neil. An empty text removes the condition. The text is parsed in full before
// a member changes, so a refused one leaves the former filter in force.
void RowSource::setFilter(const QString &filter)
{
    int field = -1;
    QString column;
    QString literal;
    const QString text = filter.trimmed();
    if (!text.isEmpty()) {
        const qsizetype eq = text.indexOf(u'=');
        column = eq > 0 ? text.left(eq).trimmed() : QString();
        const QString rest = eq > 0 ? text.mid(eq + 1).trimmed() : QString();
        // The length check matters for a lone quote, which both starts and ends with a quote but
        // encloses nothing.
        bool ok = !column.isEmpty() && rest.size() >= 2 && rest.startsWith(u'\'') && rest.endsWith(u'\'');
        if (ok) {
            const QString body = rest.mid(1, rest.size() - 2);
            for (qsizetype i = 0; i < body.size() && ok; ++i) {
                if (body[i] == u'\'') {
                    if (i + 1 < body.size() && body[i + 1] == u'\'') {
                        literal += u'\'';
                        ++i;
                    } else {
                        // A single quote within the value would end it early, so 'a'b' is refused.
                        ok = false;
                    }
                } else {
                    literal += body[i];
                }
            }
        }
        if (!ok)
            throw EngineError(QStringLiteral("Неверный текст фильтра: %1").arg(filter));
        if (isOpen())
            field = resolveFilterColumn(column);
    }
    // The pending change still belongs to the old filter: post() fills the filter's value into a
    // new record, so it must run before the members below change.
    if (isOpen())
        writePending();
    m_filterText = filter;
    m_filterColumn = column;
    m_filterField = field;
    m_filterValue = literal;
    if (isOpen() && m_loaded && m_filtered)
        showRowsAgain(true);
    else if (isOpen() && m_filtered)
        emit rowsReset(); // a view that only counted the rows counts them again
}

void RowSource::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    // Written before the switch for the same reason: post() looks at m_filtered.
    if (isOpen())
        writePending();
    m_filtered = on;
    if (isOpen() && m_loaded)
        showRowsAgain(true);
    else if (isOpen())
        emit rowsReset(); // a view that only counted the rows counts them again
}

int RowSource::recordCount() const
{
    ensureLoaded();
    return int(m_view.size());
}

// Silent when the number stays the same. Code that puts another record under the same number has
// to emit the signal itself, as deleteCurrent() does.
void RowSource::setCurrent(int row)
{
    if (row == m_current)
        return;
    m_current = row;
    emit currentChanged(row);
}

// The moves share one order: load, write the pending change, then step. post() saves an edit to
// the current row, so the cursor must not leave before, and when saving throws it stays where it
// was.
void RowSource::first()
{
    requireOpen();
    ensureLoaded();
    writePending();
    setCurrent(m_view.empty() ? -1 : 0);
}

void RowSource::next()
{
    requireOpen();
    ensureLoaded();
    writePending();
    // The size is taken after the pending change is written. A new record that passes the filter
    // has then become the last row and the current one, so next() stays on it.
    if (m_current + 1 < int(m_view.size()))
        setCurrent(m_current + 1);
}

void RowSource::prior()
{
    requireOpen();
    ensureLoaded();
    writePending();
    if (m_current > 0)
        setCurrent(m_current - 1);
}

void RowSource::last()
{
    requireOpen();
    ensureLoaded();
    writePending();
    setCurrent(int(m_view.size()) - 1);
}

// A row outside the view is ignored, but the pending change has been written all the same.
void RowSource::moveTo(int row)
{
    requireOpen();
    ensureLoaded();
    writePending();
    if (row >= 0 && row < int(m_view.size()))
        setCurrent(row);
}

void RowSource::invalidateIndexes()
{
    m_indexes.clear();
}

// Built at the first search of a field and kept until invalidateIndexes(). One pass over the view
// fills all three parts; the sorted keys are made for text fields alone, since no other search
// uses them.
const RowSource::Index &RowSource::indexFor(int field) const
{
    auto it = m_indexes.find(field);
    if (it != m_indexes.end())
        return **it;
    auto index = std::make_shared<Index>();
    const FieldDef &fd = m_fields[field];
    const int n = int(m_view.size());
    index->exact.reserve(n);
    if (fd.type == FieldDef::Type::Text)
        index->keys.reserve(size_t(n));
    for (int r = 0; r < n; ++r) {
        const QVariant v = storageValue(size_t(m_view[size_t(r)]), field);
        if (isNullValue(v)) {
            if (index->nullRow < 0)
                index->nullRow = r;
            continue;
        }
        const QString key = canonicalKey(fd, v);
        // Of several equal values the first row is kept, so a search lands on the topmost one.
        if (!index->exact.contains(key))
            index->exact.insert(key, r);
        if (fd.type == FieldDef::Type::Text && !isNullValue(v))
            index->keys.emplace_back(searchKey(v.toString()), r);
    }
    // Pairs sort by key and then by row, so among equal keys the first row also comes first.
    std::sort(index->keys.begin(), index->keys.end());
    return **m_indexes.insert(field, index);
}

// Moves to the first row that matches and returns true; when nothing matches, the cursor stays.
// The pending change is written in either case.
bool RowSource::locate(const QString &column, const QVariant &key, LocateOptions options)
{
    requireOpen();
    ensureLoaded();
    const int f = requireField(column);
    // This has to precede indexFor(): saving drops the indexes, and the reference taken below
    // would lose its object.
    writePending();
    // Remembered so that rebuildView() can index the field again at once.
    if (!m_locatedFields.contains(f))
        m_locatedFields.append(f);
    if (m_view.empty())
        return false;

    const FieldDef &fd = m_fields[f];
    const Index &index = indexFor(f);
    int found = -1;

    const QString keyText = Values::asText(key);
    // The options matter for text fields with a key that is not empty. Numbers, dates and an empty
    // key are looked up exactly, whatever the options say.
    const bool textSearch = fd.type == FieldDef::Type::Text && !isNullValue(key) && !keyText.isEmpty()
                            && (options & (CaseInsensitive | PartialKey));
    if (isNullValue(key)) {
        found = index.nullRow;
    } else if (!textSearch) {
        found = index.exact.value(canonicalKey(fd, key), -1);
    } else {
        // An exact match goes first, even when options allow more: with "IVANOV" above "Ivanov",
        // the key "Ivanov" finds the second.
        found = index.exact.value(keyText, -1);
        if (found < 0 && (options & CaseInsensitive)) {
            // The first value in the alphabet's order that begins with the
            // key, letter case and ё/е aside.
            const QString wanted = searchKey(keyText);
            // Keys with a common beginning stand together in the sorted list, and the first key
            // not less than the wanted one opens that group. Among "anna", "ivanov" and "ivanova"
            // the key "iva" lands on "ivanov", so looking at this one entry is enough.
            auto it = std::lower_bound(index.keys.begin(), index.keys.end(), wanted,
                                       [](const std::pair<QString, int> &e, const QString &k) { return e.first < k; });
            if (it != index.keys.end()
                && ((options & PartialKey) ? it->first.startsWith(wanted) : it->first == wanted))
                found = it->second;
        } else if (found < 0) {
            // Partial key with letter case kept: the least value that begins with the key.
            QString best;
            // The sorted keys have lost the letter case, so the rows themselves are walked
            // through.
            for (int r = 0; r < int(m_view.size()); ++r) {
                const QVariant v = storageValue(size_t(m_view[size_t(r)]), f);
                if (isNullValue(v))
                    continue;
                const QString s = v.toString();
                // The strict comparison keeps the earlier row when two values are equal.
                if (s.startsWith(keyText) && (found < 0 || s < best)) {
                    best = s;
                    found = r;
                }
            }
        }
    }
    if (found >= 0)
        setCurrent(found);
    return found >= 0;
}

// Gives a value the form in which the field keeps it, or throws so that nothing is stored. Blank
// input means null for numbers and dates, while in a text field it remains a text.
QVariant RowSource::convertForField(const FieldDef &field, const QVariant &value) const
{
    if (isNullValue(value))
        return {};
    switch (field.type) {
    case FieldDef::Type::Integer:
        if (value.metaType().id() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return {};
        return QVariant::fromValue(Values::toInteger(value, field.title()));
    case FieldDef::Type::DateTime: {
        const int t = value.metaType().id();
        if (t == QMetaType::QDate || t == QMetaType::QDateTime)
            return value;
        const QString s = value.toString().trimmed();
        if (s.isEmpty())
            return {};
        // Both spellings give the same day: "2024-05-01" and "01.05.2024". Text with a time falls
        // through to the ISO form below.
        for (const QString &fmt : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy")}) {
            const QDate d = QDate::fromString(s, fmt);
            if (d.isValid())
                return d;
        }
        const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
        if (dt.isValid())
            return dt;
        throw ConversionError(QStringLiteral("«%1» не является датой (поле «%2»).").arg(s, field.title()));
    }
    case FieldDef::Type::Text: {
        // An empty text is a text: the driver would bind a null QString as
        // NULL, and the row in memory would then disagree with the file.
        const QString text = Values::asText(value);
        return text.isNull() ? QStringLiteral("") : text;
    }
    }
    return value;
}

// Starts a record that lives in m_pending alone. It gets a place in the view when post() has
// stored it; until then the cursor keeps its old row and cancel() has nothing to undo in the rows.
void RowSource::insert()
{
    requireOpen();
    ensureLoaded();
    if (!m_hasRowId)
        throw EngineError(QStringLiteral("Набор данных «%1» только для чтения.").arg(objectName()));
    writePending();
    m_pending = std::make_unique<Pending>();
    m_pending->inserting = true;
    m_pending->values.assign(size_t(m_fields.size()), QVariant());
    // The flags decide what is written: a column never set is left out of the INSERT, so the
    // database's default applies to it.
    m_pending->set.assign(size_t(m_fields.size()), false);
    m_state = State::Insert;
    emit stateChanged();
}

void RowSource::edit()
{
    requireOpen();
    ensureLoaded();
    // A second call goes on with the change under way instead of replacing what was typed.
    if (m_state == State::Insert || m_state == State::Edit)
        return;
    if (!m_hasRowId)
        throw EngineError(QStringLiteral("Набор данных «%1» только для чтения.").arg(objectName()));
    if (m_current < 0)
        throw EngineError(QStringLiteral("Набор данных «%1» пуст: нет записи для изменения.").arg(objectName()));
    m_pending = std::make_unique<Pending>();
    const size_t nf = size_t(m_fields.size());
    const size_t s = size_t(m_view[size_t(m_current)]);
    // Row s takes the cells from s * nf up to but not including (s + 1) * nf: with 4 fields,
    // storage row 2 is cells 8 to 11. The copy leaves the stored cells untouched until post()
    // succeeds.
    m_pending->values.assign(m_cells.begin() + ptrdiff_t(s * nf), m_cells.begin() + ptrdiff_t((s + 1) * nf));
    m_pending->set.assign(nf, false);
    m_state = State::Edit;
    emit stateChanged();
}

// Changes the pending record only; the database sees nothing before post().
void RowSource::setValue(const QString &column, const QVariant &value)
{
    requireOpen();
    const int f = requireField(column);
    if (m_state != State::Insert && m_state != State::Edit)
        throw EngineError(QStringLiteral("Поле «%1» можно изменить только при добавлении или изменении записи.")
                              .arg(m_fields[f].name));
    if (m_fields[f].readOnly)
        throw EngineError(QStringLiteral("Поле «%1» только для чтения.").arg(m_fields[f].name));
    // Conversion may throw, so it comes before the flags: a refused value leaves the field as it
    // was and not marked as set.
    m_pending->values[size_t(f)] = convertForField(m_fields[f], value);
    m_pending->set[size_t(f)] = true;
    m_pending->modified = true;
    // A record being inserted has no view row yet, so there is no row to announce.
    if (m_state == State::Edit)
        emit rowChanged(m_current);
}

// Looks at the text fields that were set. A value already too long in the table therefore does not
// stop a change to another field.
void RowSource::checkSizes(const Pending &pending) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        const FieldDef &f = m_fields[i];
        if (!pending.set[size_t(i)] || f.type != FieldDef::Type::Text)
            continue;
        const QVariant &v = pending.values[size_t(i)];
        const QString text = isNullValue(v) ? QString() : v.toString();
        if (const qsizetype at = Values::firstUnfitCharacter(text); at >= 0)
            throw ValueError(QStringLiteral("Значение поля «%1» содержит недопустимый символ (U+%2, позиция %3). "
                                             "Запись не сохранена; удалите этот символ.")
                                  .arg(f.title())
                                  .arg(text[at].unicode(), 4, 16, QLatin1Char('0'))
                                  .arg(at + 1));
        const qsizetype len = Values::characterCount(text);
        // Length is counted in characters by Values::characterCount(), not taken from QString's
        // size. A field size of 0 sets no limit.
        if (f.size > 0 && len > f.size)
            throw ValueError(QStringLiteral("Значение поля «%1» слишком длинное: %2 символов, "
                                             "допускается не более %3. Запись не сохранена; "
                                             "сократите значение.")
                                  .arg(f.title())
                                  .arg(len)
                                  .arg(f.size));
    }
}

// Fetches a row as the database holds it after a write, so that defaults and anything else filled
// in there show. The vector must already have a place for each field.
void RowSource::readBackRow(qint64 rowId, std::vector<QVariant> &values)
{
    QStringList columns;
    for (const FieldDef &f : m_fields)
        columns << quoted(f.name);
    const QString what = QStringLiteral("Ошибка базы данных (%1)").arg(m_table);
    const std::shared_ptr<QSqlQuery> q =
        prepared(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(columns.join(u", "), sqlTable(), identity()), what);
    q->bindValue(0, rowId);
    send(*q, Connection::Repeat::Safe, what);
    if (!q->next())
        throw EngineError(QStringLiteral("Запись в «%1» не найдена: её удалил другой пользователь.").arg(m_table));
    for (int i = 0; i < m_fields.size(); ++i)
        values[size_t(i)] = fromDatabase(m_fields[i], q->value(i));
    // The statement stays in m_statements, and an unfinished SELECT would keep SQLite's read open.
    q->finish();
}

// The identity stands in front, so field f is result column f + 1 for the callers.
QString RowSource::returningRow() const
{
    QStringList all;
    for (const FieldDef &f : m_fields)
        all << quoted(f.name);
    return QStringLiteral(" RETURNING ") + identity() + QStringLiteral(", ") + all.join(u", ");
}

// Checks the pending record, writes it, then takes the stored row into memory. Until the write has
// succeeded m_pending is left in place, so after an exception the input is still there to correct,
// post again or cancel.
void RowSource::post()
{
    requireOpen();
    if (!m_pending)
        return;
    Pending &p = *m_pending;
    // A new row made under a filter stays in view: it takes the filter's
    // value where it leaves that column unset.
    if (p.inserting && m_filtered && m_filterField >= 0 && !p.set[size_t(m_filterField)]) {
        p.values[size_t(m_filterField)] = convertForField(m_fields[m_filterField], m_filterValue);
        p.set[size_t(m_filterField)] = true;
    }
    checkSizes(p);
    const QString what = QStringLiteral("Не удалось сохранить запись в «%1»").arg(m_table);
    // Before the change is taken up: a row source read again keeps it.
    reconnectIfLost(what);
    // A reading again may have dropped the change with its row, and p would then refer to nothing.
    // When the change is kept, readAgain() moves only the pointer, so p still names the same
    // object.
    if (!m_pending)
        return;

    QStringList columns;
    QVariantList binds;
    // Names and values are collected in one pass, so the nth mark in the statement gets the nth
    // value.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!p.set[size_t(i)])
            continue;
        columns << quoted(m_fields[i].name);
        binds << toDatabase(m_fields[i], p.values[size_t(i)]);
    }

    if (p.inserting) {
        QString sql;
        // SQL allows no empty column list, so a record with nothing set needs this form.
        if (columns.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(sqlTable());
        } else {
            QStringList marks;
            for (qsizetype i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(sqlTable(), columns.join(u", "), marks.join(u", "));
        }
        // The server's driver knows no last insert id without row OIDs; the
        // row as stored comes back with it, in the same round trip.
        if (m_server)
            sql += returningRow();
        const std::shared_ptr<QSqlQuery> q = prepared(sql, what);
        for (qsizetype i = 0; i < binds.size(); ++i)
            q->bindValue(int(i), binds[i]);
        // Unlike a read, an INSERT run twice would leave two records, so it is not passed as safe
        // to repeat.
        send(*q, Connection::Repeat::IfUnsent, what);
        if (m_server && !q->next())
            throw failure(what, q->lastError());
        const qint64 rowId = m_server ? q->value(0).toLongLong() : q->lastInsertId().toLongLong();
        std::vector<QVariant> values = p.values;
        if (m_server) {
            for (int i = 0; i < m_fields.size(); ++i)
                values[size_t(i)] = fromDatabase(m_fields[i], q->value(i + 1));
            q->finish();
        } else {
            q->finish();
            readBackRow(rowId, values);
        }

        // New rows go to the end of the storage, which leaves the storage numbers in m_view valid.
        // This holds under a collated order too: the record takes its sorted place when the rows
        // are read again.
        m_rowIds.push_back(rowId);
        m_cells.insert(m_cells.end(), values.begin(), values.end());
        m_pending.reset();
        m_state = State::Browse;
        invalidateIndexes();
        const size_t storageRow = m_rowIds.size() - 1;
        // A record that does not match the filter is stored but not shown, and the cursor stays.
        // Otherwise the row is announced before the cursor moves to it, so that a listener already
        // knows it.
        if (passesFilter(storageRow)) {
            m_view.push_back(int(storageRow));
            const int row = int(m_view.size()) - 1;
            emit rowInserted(row);
            setCurrent(row);
        }
        emit stateChanged();
        return;
    }

    // Editing: write only the columns that were set.
    if (!columns.isEmpty()) {
        const size_t s = size_t(m_view[size_t(m_current)]);
        QStringList assignments;
        for (const QString &c : columns)
            assignments << c + QStringLiteral(" = ?");
        const std::shared_ptr<QSqlQuery> q = prepared(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                                          .arg(sqlTable(), assignments.join(u", "), identity())
                                                      + (m_server ? returningRow() : QString()),
                                                  what);
        qsizetype i = 0;
        for (; i < binds.size(); ++i)
            q->bindValue(int(i), binds[i]);
        // The row id belongs to the mark in the WHERE clause, after the values: with two columns
        // set it is bound at position 2.
        q->bindValue(int(i), m_rowIds[s]);
        send(*q, Connection::Repeat::IfUnsent, what);
        // Read back whole: another user's change to the other fields shows
        // too. On a server the row comes back with the update itself.
        std::vector<QVariant> values = p.values;
        // Setting a column to the value it already had still counts as a row, so nothing found
        // means that the row no longer exists.
        const bool found = m_server ? q->next() : q->numRowsAffected() > 0;
        if (found && m_server)
            for (int f = 0; f < m_fields.size(); ++f)
                values[size_t(f)] = fromDatabase(m_fields[f], q->value(f + 1));
        q->finish();
        // Another user may have deleted the row: what was typed stays pending.
        if (!found)
            throw EngineError(QStringLiteral("Запись в «%1» не сохранена: её удалил другой пользователь. "
                                             "Отмените изменение.")
                                  .arg(m_table));
        if (!m_server)
            readBackRow(m_rowIds[s], values);
        const size_t nf = size_t(m_fields.size());
        for (size_t f = 0; f < nf; ++f)
            m_cells[s * nf + f] = values[f];
        // The edited value may be a search key. The view is not filtered again here, so a row that
        // ceases to match stays visible until the view is next rebuilt.
        invalidateIndexes();
    }
    m_pending.reset();
    m_state = State::Browse;
    emit rowChanged(m_current);
    emit stateChanged();
}

// The stored cells were never touched, so dropping the pending copy brings the old values back.
void RowSource::cancel()
{
    if (!m_pending)
        return;
    const bool wasEdit = !m_pending->inserting;
    m_pending.reset();
    m_state = State::Browse;
    // While edited the row showed its pending values, so a view has to draw it again. A cancelled
    // insert had no row to draw.
    if (wasEdit)
        emit rowChanged(m_current);
    emit stateChanged();
}

// Called before the cursor or the filter changes. A record opened but never given a value is
// dropped, so paging past an untouched insert adds no empty row.
void RowSource::writePending()
{
    if (!m_pending)
        return;
    if (m_pending->modified)
        post();
    else
        cancel();
}

void RowSource::deleteCurrent()
{
    requireOpen();
    ensureLoaded();
    // A record not yet saved has nothing in the database to delete, and the row under the cursor
    // is not the one meant.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    cancel();
    if (m_current < 0)
        throw EngineError(QStringLiteral("Набор данных «%1» пуст: нет записи для удаления.").arg(objectName()));
    if (!m_hasRowId)
        throw EngineError(QStringLiteral("Набор данных «%1» только для чтения.").arg(objectName()));

    const QString what = QStringLiteral("Не удалось удалить запись из «%1»").arg(m_table);
    const qint64 id = rowIdAt(m_current);
    reconnectIfLost(what);
    // Read again after a lost connection: a row the server never kept is gone already.
    if (rowIdAt(m_current) != id)
        return;
    const int row = m_current;
    const size_t s = size_t(m_view[size_t(row)]);
    const std::shared_ptr<QSqlQuery> q =
        prepared(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(sqlTable(), identity()), what);
    q->bindValue(0, m_rowIds[s]);
    send(*q, Connection::Repeat::IfUnsent, what);
    q->finish();

    const size_t nf = size_t(m_fields.size());
    m_cells.erase(m_cells.begin() + ptrdiff_t(s * nf), m_cells.begin() + ptrdiff_t((s + 1) * nf));
    m_rowIds.erase(m_rowIds.begin() + ptrdiff_t(s));
    m_view.erase(m_view.begin() + row);
    // Storage rows after the removed one moved up by one, and m_view must follow: after storage
    // row 3 is erased, an entry 5 becomes 4.
    for (int &v : m_view)
        if (v > int(s))
            --v;
    invalidateIndexes();

    // The cursor takes the row that moved into the gap, or the last one when the end was deleted:
    // removing row 4 of rows 0 to 4 gives 3, and removing the only row gives -1.
    m_current = row < int(m_view.size()) ? row : int(m_view.size()) - 1;
    emit rowRemoved(row);
    // Sent even when the number is unchanged, because another record stands there now.
    emit currentChanged(m_current);
}

// Deletes what the filter lets through; rows hidden by it stay, in the database and in memory. A
// pending change is cancelled, not saved.
void RowSource::deleteAllInView()
{
    requireOpen();
    ensureLoaded();
    cancel();
    if (m_view.empty())
        return;
    if (!m_hasRowId)
        throw EngineError(QStringLiteral("Набор данных «%1» только для чтения.").arg(objectName()));
    const QString what = QStringLiteral("Не удалось удалить запись из «%1»").arg(m_table);
    reconnectIfLost(what);
    const std::shared_ptr<QSqlQuery> q =
        prepared(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(sqlTable(), identity()), what);
    for (int s : m_view) {
        q->bindValue(0, m_rowIds[size_t(s)]);
        send(*q, Connection::Repeat::IfUnsent, what);
    }
    q->finish();

    // The rows kept close up once, instead of once per row deleted.
    std::vector<bool> gone(m_rowIds.size(), false);
    for (int s : m_view)
        gone[size_t(s)] = true;
    const size_t nf = size_t(m_fields.size());
    size_t kept = 0;
    // Each kept row moves down to the next free place. Of rows 0 to 4 with 1 and 3 gone, row 2
    // moves to 1 and row 4 to 2, which leaves kept at 3.
    for (size_t r = 0; r < m_rowIds.size(); ++r) {
        if (gone[r])
            continue;
        // Rows before the first gap are in place already, and moving a cell onto itself is
        // avoided.
        if (kept != r) {
            m_rowIds[kept] = m_rowIds[r];
            std::move(m_cells.begin() + ptrdiff_t(r * nf), m_cells.begin() + ptrdiff_t((r + 1) * nf),
                      m_cells.begin() + ptrdiff_t(kept * nf));
        }
        ++kept;
    }
    m_rowIds.resize(kept);
    m_cells.resize(kept * nf);
    m_view.clear();
    m_current = -1;
    invalidateIndexes();
    emit rowsReset();
    emit currentChanged(m_current);
}

// Reads the record being worked on: the pending values during an insert or edit, otherwise the
// stored row under the cursor. In an empty view the result is an invalid QVariant, but an unknown
// column throws.
QVariant RowSource::value(const QString &column) const
{
    requireOpen();
    ensureLoaded();
    const int f = requireField(column);
    if (m_pending)
        return m_pending->values[size_t(f)];
    if (m_current < 0)
        return {};
    return storageValue(size_t(m_view[size_t(m_current)]), f);
}

QString RowSource::text(const QString &column) const
{
    return Values::asText(value(column));
}

// Made for drawing: it neither loads nor throws, and before the rows are loaded each position
// gives an invalid QVariant.
QVariant RowSource::valueAt(int row, int field) const
{
    if (row < 0 || row >= int(m_view.size()) || field < 0 || field >= m_fields.size())
        return {};
    // An edit shows in its own row as it is typed. An insert is left out, because the current row
    // is then still another record.
    if (m_pending && !m_pending->inserting && row == m_current)
        return m_pending->values[size_t(field)];
    return storageValue(size_t(m_view[size_t(row)]), field);
}

// The -1 for a position outside the view also covers a cursor of -1, which readAgain() relies on
// when no row is current.
qint64 RowSource::rowIdAt(int row) const
{
    if (row < 0 || row >= int(m_view.size()))
        return -1;
    return m_rowIds[size_t(m_view[size_t(row)])];
}
