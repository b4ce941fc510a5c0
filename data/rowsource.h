#pragma once

#include "data/connection.h"
#include "data/errors.h"
#include "data/fielddef.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

// A named, ordered, navigable set of rows over one table or view, read whole
// into memory when opened (a static client-side cursor). Every write goes to
// the database at once, with bound parameters.
class RowSource : public QObject
{
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Insert, Edit };
    enum LocateOption { NoOptions = 0, CaseInsensitive = 1, PartialKey = 2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)

    RowSource(const QString &objectName, const QString &tableName, QObject *parent = nullptr);
    ~RowSource() override;

    void setConnectionName(const QString &connectionName);
    // The program's connection: its login may change and a lost server
    // connection is reopened by the next step that needs it.
    void setConnection(Connection *connection);
    QString tableName() const { return m_table; }
    // A declared field list: the row source then sees exactly these fields.
    void setDeclaredFields(const FieldList &fields);
    // Rows of a view ordered by a locale's collation of one column.
    void setCollatedOrder(const QString &column, const QLocale &locale);

    void open();
    void close();
    // Opened again after the server dropped writes along with a lost
    // connection: a change being typed stays, on its row while that row is
    // still there; the rows are read at once then, else at their first use.
    void readAgain();
    bool isOpen() const { return m_state != State::Inactive; }
    // An open row source reads its rows when they are first used.
    bool isLoaded() const { return m_loaded; }
    void ensureLoaded() const;
    // Reads the rows without telling anyone: for an item model that is being
    // asked for its row count and must not be reset while it answers.
    void loadQuietly() const;
    // Before the rows are read: their number and the first count of them
    // (cells row-major, fields().size() per row), straight from the file, for
    // a view that shows a few of many rows before anyone needs them all.
    // Empty where only reading them all can tell: on a server, under a filter
    // or a collated order, or while a change is pending.
    struct FirstRows
    {
        int total = 0;
        std::vector<QVariant> cells;
    };
    std::optional<FirstRows> firstRows(int count) const;
    State state() const { return m_state; }

    // Navigation; each first writes or drops a pending change.
    void first();
    void next();
    void prior();
    void last();
    void moveTo(int row);
    bool locate(const QString &column, const QVariant &key, LocateOptions options = NoOptions);

    int recordCount() const;
    int recordNo() const; // -1 when there is no current row
    bool isEmpty() const { return recordCount() == 0; }

    // Filter text of the form column='literal', inner quotes doubled.
    void setFilter(const QString &filter);
    QString filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }

    // A row inserted under a filter takes the filter's value, when it is
    // posted, in a filtered column left unset.
    void insert();
    void append() { insert(); }
    void edit();
    void setValue(const QString &column, const QVariant &value);
    void post();
    void cancel();
    void deleteCurrent();
    // Every row in view (under the filter) removed from the database, as
    // many deleteCurrent() would; run it inside a Transaction to keep the
    // rows whole on a failure.
    void deleteAllInView();
    bool isModified() const { return m_pending && m_pending->modified; }
    // A pending change in which a column was set is written, any other dropped.
    void writePending();

    // Reading the current row (or the pending one while inserting or editing).
    QVariant value(const QString &column) const;
    QString text(const QString &column) const;
    QVariant valueAt(int row, int field) const;
    qint64 rowIdAt(int row) const;

    const FieldList &fields() const { return m_fields; }
    int fieldIndex(const QString &column) const; // -1 if unknown
    QList<int> visibleFields() const;

    QSqlDatabase database() const;

signals:
    void rowsReset();
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged();

private:
    struct Pending
    {
        bool inserting = false;
        bool modified = false;
        std::vector<QVariant> values;
        std::vector<bool> set;
    };
    struct Index;

    void requireOpen() const;
    int requireField(const QString &column) const;
    void readFields();
    void readRows();
    void loadRows(bool notify);
    int resolveFilterColumn(const QString &column) const;
    void showRowsAgain(bool notify);
    void rebuildView();
    bool passesFilter(size_t storageRow) const;
    void setCurrent(int row);
    void invalidateIndexes();
    const Index &indexFor(int field) const;
    QVariant convertForField(const FieldDef &field, const QVariant &value) const;
    QVariant fromDatabase(const FieldDef &field, const QVariant &value) const;
    QVariant toDatabase(const FieldDef &field, const QVariant &value) const;
    // Declared sizes and characters that a text may hold; throws EngineError.
    void checkSizes(const Pending &pending) const;
    QVariant storageValue(size_t storageRow, int field) const
    {
        return m_cells[storageRow * m_fields.size() + size_t(field)];
    }
    void readBackRow(qint64 rowId, std::vector<QVariant> &values);
    void readServerFields(FieldList &actual);
    // The table as SQL names it; PostgreSQL folds the names to lower case.
    QString sqlTable() const;
    // The row identity: SQLite's rowid, the id column on a server.
    QString identity() const { return m_server ? QStringLiteral("\"id\"") : QStringLiteral("rowid"); }
    // On a server the written row comes back in the same round trip.
    QString returningRow() const;
    // A statement kept prepared for the row source's connection; held by
    // the caller while it runs, as a new login drops the kept ones.
    std::shared_ptr<QSqlQuery> prepared(const QString &sql, const QString &what);
    // Before a step that asks the database: a lost connection is reopened once.
    void reconnectIfLost(const QString &what);
    // Prepares and sends through the program's connection, which logs in
    // again where it may (Connection::prepare, Connection::exec); throws
    // EngineError naming what did not happen.
    void prepare(QSqlQuery &query, const QString &sql, const QString &what);
    void send(QSqlQuery &query, Connection::Repeat repeat, const QString &what, const QString &sql = {});
    // A failed statement in the user's words (Connection::failureText).
    EngineError failure(const QString &what, const QSqlError &error) const;

    QString m_table;
    QString m_connectionName;
    QPointer<Connection> m_connection;
    FieldList m_declared;
    FieldList m_fields;
    bool m_hasRowId = true;
    bool m_server = false; // PostgreSQL rather than SQLite
    std::optional<QPair<QString, QLocale>> m_collated;

    State m_state = State::Inactive;
    bool m_loaded = false;
    std::vector<QVariant> m_cells; // row-major, m_fields.size() per row
    std::vector<qint64> m_rowIds;
    std::vector<int> m_view; // visible rows, as storage indexes
    int m_current = -1;      // index into m_view

    QString m_filterText;
    bool m_filtered = false;
    QString m_filterColumn;
    int m_filterField = -1; // m_filterColumn among the fields; -1 while closed
    QString m_filterValue;

    std::unique_ptr<Pending> m_pending;
    mutable QHash<int, std::shared_ptr<Index>> m_indexes;
    QList<int> m_locatedFields; // indexed again as soon as the rows in view change
    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(RowSource::LocateOptions)
