#pragma once

#include <QString>
#include <QStringList>

// The teacher's recordings of the words on a classroom server, kept beside
// the documents: the computers play them, the teacher records them.
namespace ServerRecordings {

// The table, as the file and the server name it.
inline QString tableName() { return QStringLiteral("WordRecording"); }
// The largest recording kept, in bytes (half a minute of speech is a tenth of it).
inline constexpr int MaximumSize = 5 * 1024 * 1024;

// The table and its rights: the computers read it, the teacher changes it.
// Names checked by the caller.
QStringList statements(const QString &computers, const QString &teacher);

} // namespace ServerRecordings
