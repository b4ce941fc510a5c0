#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// On a classroom server the documents are the server's: each computer keeps
// a copy of them in the user's data folder and shows them from there, so
// what the teacher adds on one computer shows on every other.
namespace DocumentCache {

// The folder of this computer's copy, with a trailing separator: its Glava/
// is the documents' folder as the server holds it. In the user's
// application data folder.
QString folder();
// Tests keep their copies in folders of their own; empty restores the default.
void useFolderForTests(const QString &folder);

// The base of every document path (Content::documentPath, viewerDocument,
// guidePath, the word processor's documents): the program's own folder, on
// a classroom server this computer's copy.
QString documentsBase();

struct SyncResult
{
    QStringList downloaded; // paths in the server's table, as written into the copy
    QStringList removed;    // no longer on the server
    QStringList refused;    // their path would leave the copy: never written
    QStringList failed;     // could not be written here, each with why
    QString problem;        // all that went wrong, in words for the user; empty when nothing did
};

// Brings the copy below base up to date with the server: the lists of
// SHA-256 are compared first and only the documents that differ are read;
// what the server no longer holds is removed. The copy's own SHA-256 of a
// file is kept beside it and worked out again only when the file changed.
// Each document is written whole or not at all. Throws EngineError when the
// server's list cannot be read; the copy then stays as it was.
SyncResult sync(QSqlDatabase db, const QString &base);

// The same for the data module's server into folder(); nothing on a file.
// Run at start-up and whenever the server says its documents changed.
// Never throws: what went wrong is in the result's problem, and the copy
// keeps what it had.
SyncResult syncDocuments() noexcept;

// A document the teacher chose, placed on the server within the caller's
// transaction under its bare name in folder (Content::assignmentsFolder or
// textsFolder).
struct Placed
{
    QString name;       // as the entry stores it
    QString path;       // in the server's table
    QByteArray content;
};
// The same document already there is used; a different one of that name is
// never replaced. Throws DocumentError, EngineError.
Placed placeOnServer(QSqlDatabase db, const QString &source, const QString &folder);
// Writes one document of the server's into the copy below base, whole or
// not at all; false when it cannot be (the next sync brings it then).
bool keep(const QString &base, const QString &path, const QByteArray &content) noexcept;

} // namespace DocumentCache
