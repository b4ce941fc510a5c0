#pragma once

#include "learning/drillcard.h"

#include <QByteArray>

#include <optional>

class Connection;

// The teacher's recordings of the Kazakh words, in the course's database
// beside the words (on a classroom server beside the documents), as WAV
// files keyed by the word's texts and topic. The file gets the table with
// the first recording; a database without it holds no recording.
namespace Recordings {

// The recording of the word; none when there is none. Throws EngineError.
std::optional<QByteArray> find(Connection &connection, const Drill::Word &word);
// Keeps a recording (a WAV file), replacing the word's earlier one.
void store(Connection &connection, const Drill::Word &word, const QByteArray &wav);
// Removes the word's recording; nothing when there is none.
void remove(Connection &connection, const Drill::Word &word);

} // namespace Recordings
