#pragma once

#include "learning/fsrs.h"

#include <QList>
#include <QString>
#include <QStringList>

// One word of the course as the drill sees it, and the two ways it is asked.
namespace Drill {

struct Word
{
    QString kaz;
    QString rus;
    QString tema;
};

enum class Direction { KazRus = 0, RusKaz = 1 };
// Which directions a session asks.
enum class Directions { KazRus, RusKaz, Both };

inline bool asks(Directions d, Direction one)
{
    return d == Directions::Both || (d == Directions::KazRus) == (one == Direction::KazRus);
}

// A text as the tables keep it: a null (a word's missing form) as empty.
inline QString stored(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// What progress is kept under: the word's texts and topic as stored, and the
// direction. A teacher's edit of the word makes it another word.
QString cardKey(const Word &word, Direction direction);

// The state a grade was given from and left, for the store.
struct Answer
{
    Word word;
    Direction direction = Direction::KazRus;
    Fsrs::CardState before;
    Fsrs::CardState after;
    Fsrs::Grade grade = Fsrs::Grade::Good;
    qint64 at = 0;
};

} // namespace Drill

class Connection;

namespace Drill {

// The words of the topics named (all words when none), in the course's
// order, each once; a word without its Kazakh or Russian form is no card.
// Throws EngineError.
QList<Word> loadWords(Connection &connection, const QStringList &topics = {});

} // namespace Drill
