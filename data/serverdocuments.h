#pragma once

#include <QSqlDatabase>
#include <QStringList>

// The course's documents on a classroom server: kept in a table of files,
// so every computer shows what the teacher added.
namespace ServerDocuments {

// The table of files and its rights: the computers read it, the teacher
// changes it. Names checked by the caller.
QStringList statements(const QString &computers, const QString &teacher);
// Puts the documents of a documents folder (the folder of the assignments,
// which holds Text/ with the texts and the guide: the program's own Glava/)
// into the table, inside the caller's transaction. Throws EngineError.
void upload(QSqlDatabase db, const QString &documentsFolder);

} // namespace ServerDocuments
