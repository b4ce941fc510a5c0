#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <optional>

// The course's documents on a classroom server: kept in a table of files,
// so every computer shows what the teacher added.
namespace ServerDocuments {

// The table, as the server names it (also in its notifications).
inline QString tableName() { return QStringLiteral("document"); }

// The table of files and its rights: the computers read it, the teacher
// changes it. Names checked by the caller.
QStringList statements(const QString &computers, const QString &teacher);
// Puts the documents of a documents folder (the folder of the assignments,
// which holds Text/ with the texts and the guide: the program's own Glava/)
// into the table, inside the caller's transaction. A document already there
// takes the folder's content. Throws EngineError, also for a name the
// table may not hold and for a link that leads out of the folder.
void upload(QSqlDatabase db, const QString &documentsFolder);

// A path the table may hold, relative to the documents' folder: parts
// separated by "/", none empty, "." or "..", nothing absolute, no drive, no
// backslash (the program reads one as a separator), no control character.
// The server's table holds the same rule.
bool isValidPath(const QString &path);

// The content's SHA-256 as the table keeps it: lower-case hex.
QString sha256(const QByteArray &content);

struct Entry
{
    QString path;
    QString sha256;
};
// Every document's path and SHA-256, contents not read. Throws EngineError.
QList<Entry> list(QSqlDatabase db);

struct Document
{
    QByteArray content;
    QString sha256; // as the server holds it
};
// Reads documents one at a time through one prepared statement.
class Reader
{
public:
    explicit Reader(QSqlDatabase db);
    // None when the server does not hold it (any more). Throws EngineError.
    std::optional<Document> read(const QString &path);

private:
    QSqlQuery m_query;
    bool m_prepared = false;
};
// The SHA-256 the server holds for path; none when it holds no such document.
std::optional<QString> storedSha256(QSqlDatabase db, const QString &path);
// Adds a document the server does not hold yet. Throws EngineError.
void add(QSqlDatabase db, const QString &path, const QByteArray &content);

} // namespace ServerDocuments
