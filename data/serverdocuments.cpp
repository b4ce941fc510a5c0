/*
 * Keeps a tree of files in one PostgreSQL table, each row a relative path, the bytes and a hash
 * the server computes itself. upload() has gather() walk the whole folder and check it before the
 * first row is written, while add() inserts a single row. In the other direction list() and
 * storedSha256() fetch hashes without contents, so a caller can compare them with sha256() of its
 * own bytes and fetch through Reader only what differs. A failed query is thrown as EngineError,
 * with the server's own words where it sent some.
 */
#include "data/serverdocuments.h"

#include "data/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace ServerDocuments {

// CREATE comes first because both grants name the table. The hash column is generated, so no
// writer can store one that disagrees with the content, and INSERTs leave it out. In the last
// pattern the optional group stands for an empty, "." or ".." part: "a//b" matches at its two
// slashes, "Text/.." at the slash, the dots and the end.
QStringList statements(const QString &computers, const QString &teacher)
{
    return {
        // The server keeps the path rule too: a row written past the program
        // (by hand, by an older program) cannot name a place outside the folder.
        QStringLiteral("CREATE TABLE %1 ("
                       " path text PRIMARY KEY,"
                       " content bytea NOT NULL,"
                       " sha256 text GENERATED ALWAYS AS (encode(sha256(content), 'hex')) STORED,"
                       " CONSTRAINT document_path_inside CHECK (path <> '' AND length(path) <= 1024"
                       " AND position(chr(92) IN path) = 0 AND path !~ '[[:cntrl:]]' AND path !~ '^[A-Za-z]:'"
                       " AND path !~ '(^|/)(\\.\\.?)?(/|$)'))")
            .arg(tableName()),
        QStringLiteral("GRANT SELECT ON %1 TO %2").arg(tableName(), computers),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2").arg(tableName(), teacher),
    };
}

bool isValidPath(const QString &path)
{
    // size() counts UTF-16 units, so a character beyond U+FFFF counts twice here but once in the
    // server's length(): this limit is the stricter one.
    if (path.isEmpty() || path.size() > 1024 || path.contains(u'\\'))
        return false;
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    if (path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 0x80)
        return false; // "C:" names a drive
    // split() keeps empty parts, so "a/" gives "a" and "" and is refused as well.
    const QStringList parts = path.split(u'/');
    for (const QString &part : parts)
        if (part.isEmpty() || part == u"." || part == u"..")
            return false; // "/" at the start, "//", "." and ".." all end up here
    return true;
}

// The server's encode(..., 'hex') also writes lower case, so both hashes compare as plain strings.
QString sha256(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

namespace {

QString detail(const QSqlQuery &q)
{
    const QString text = q.lastError().databaseText().trimmed();
    return text.isEmpty() ? q.lastError().text() : text;
}

struct Found
{
    QString path;     // in the table
    QString location; // on disk
};

// The added "/" keeps "/srv/docs2" from passing as below "/srv/docs". A canonical path is empty
// when the target does not exist, so a dangling link fails too.
bool liesBelow(const QString &canonicalFolder, const QString &canonicalPath)
{
    return !canonicalPath.isEmpty() && canonicalPath.startsWith(canonicalFolder + u'/');
}

// The files below dir, each with its path in the table. Links are followed
// only where they stay inside the folder; every name is checked.
void gather(const QString &folder, const QString &dir, const QString &prefix, QStringList &above,
            QList<Found> &found)
{
    // Hidden and System bring in entries a plain listing leaves out, such as pipes and devices, so
    // that they are refused below instead of silently skipped.
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const QString shown = QDir::toNativeSeparators(folder);
    for (const QFileInfo &entry : entries) {
        const QString path = prefix + entry.fileName();
        if (!isValidPath(path))
            throw EngineError(QStringLiteral("Имя «%1» в папке документов «%2» не подходит для документа (в нём "
                                             "обратная косая черта или управляющий знак). Переименуйте файл.")
                                  .arg(path, shown));
        // A link to the documents folder itself is refused here too, as the folder does not lie
        // below itself.
        if (entry.isSymLink() && !liesBelow(folder, entry.canonicalFilePath()))
            throw EngineError(QStringLiteral("Ссылка «%1» в папке документов «%2» ведёт за её пределы или никуда; "
                                             "такие документы не загружаются. Положите в папку сам файл.")
                                  .arg(path, shown));
        if (entry.isDir()) {
            // A link back to a folder being read would go round for ever.
            if (!above.contains(entry.canonicalFilePath())) {
                // above holds only the folders from the top down to this one. Taking the entry off
                // afterwards lets a folder reached by two names side by side be read under both;
                // only a loop is skipped.
                above.append(entry.canonicalFilePath());
                gather(folder, entry.filePath(), path + u'/', above, found);
                above.removeLast();
            }
        } else if (entry.isFile()) {
            found.append({path, entry.filePath()});
        } else {
            throw EngineError(QStringLiteral("«%1» в папке документов «%2» — не файл, а устройство или канал.")
                                  .arg(path, shown));
        }
    }
}

} // namespace

void upload(QSqlDatabase db, const QString &documentsFolder)
{
    // The folder itself may be a link (an installed program's is).
    const QString folder = QFileInfo(documentsFolder).canonicalFilePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw EngineError(QStringLiteral("Папка документов «%1» не найдена.").arg(QDir::toNativeSeparators(documentsFolder)));
    QStringList above{folder};
    QList<Found> found;
    gather(folder, folder, QString(), above, found);

    QSqlQuery q(db);
    // The WHERE leaves a row with equal content unwritten. Rows whose file is no longer in the
    // folder stay in the table.
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (path, content) VALUES (?, ?) ON CONFLICT (path) DO UPDATE SET "
                                  "content = excluded.content WHERE %1.content IS DISTINCT FROM excluded.content")
                       .arg(tableName())))
        throw EngineError(detail(q));
    // A failure part-way leaves the earlier rows written; the caller's rollback has to undo them.
    for (const Found &f : found) {
        QFile file(f.location);
        if (!file.open(QIODevice::ReadOnly))
            throw EngineError(QStringLiteral("Документ «%1» не удаётся прочитать: %2").arg(f.path, file.errorString()));
        q.bindValue(0, f.path);
        q.bindValue(1, file.readAll());
        if (!q.exec())
            throw EngineError(QStringLiteral("Документ «%1» не записан на сервер: %2").arg(f.path, detail(q)));
    }
}

QList<Entry> list(QSqlDatabase db)
{
    QSqlQuery q(db);
    // Has to be set before exec(); rows already passed then need not be kept.
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT path, sha256 FROM %1").arg(tableName())))
        throw EngineError(QStringLiteral("Список документов на сервере не прочитан: %1").arg(detail(q)));
    QList<Entry> entries;
    while (q.next())
        entries.append({q.value(0).toString(), q.value(1).toString()});
    return entries;
}

Reader::Reader(QSqlDatabase db) : m_query(db)
{
    m_query.setForwardOnly(true);
}

std::optional<Document> Reader::read(const QString &path)
{
    // Prepared on first use. After a failure m_prepared stays false, so this call throws below and
    // the next one tries again.
    if (!m_prepared)
        m_prepared = m_query.prepare(QStringLiteral("SELECT content, sha256 FROM %1 WHERE path = ?").arg(tableName()));
    m_query.bindValue(0, path);
    if (!m_prepared || !m_query.exec())
        throw EngineError(QStringLiteral("Документ «%1» не прочитан с сервера: %2").arg(path, detail(m_query)));
    std::optional<Document> document;
    if (m_query.next())
        document = Document{m_query.value(0).toByteArray(), m_query.value(1).toString()};
    // Releases the result, content included, but keeps the statement prepared for the next path.
    m_query.finish();
    return document;
}

std::optional<QString> storedSha256(QSqlDatabase db, const QString &path)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT sha256 FROM %1 WHERE path = ?").arg(tableName()));
    q.addBindValue(path);
    if (!q.exec())
        throw EngineError(QStringLiteral("Документ «%1» не найден на сервере: %2").arg(path, detail(q)));
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

// Without ON CONFLICT a path already in the table breaks the primary key and throws, where
// upload() would overwrite. The path is not checked here; the table's CHECK refuses a bad one.
void add(QSqlDatabase db, const QString &path, const QByteArray &content)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO %1 (path, content) VALUES (?, ?)").arg(tableName()));
    q.addBindValue(path);
    q.addBindValue(content);
    if (!q.exec())
        throw EngineError(QStringLiteral("Документ «%1» не записан на сервер: %2").arg(path, detail(q)));
}

} // namespace ServerDocuments
