#pragma once

#include "learning/drillcard.h"
#include "learning/fsrs.h"

#include <QHash>
#include <QList>

#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// One sitting of the drill: the cards due, then new ones up to the day's
// limit; a card in its learning steps comes back when its minutes are up
// (or, when nothing else is left, a little early).
namespace Drill {

// Local calendar days between two moments (seconds since the epoch).
int calendarDaysBetween(qint64 from, qint64 to);
// The first second of the local day after the one that holds t.
qint64 startOfNextDay(qint64 t);
qint64 startOfDay(qint64 t);

struct Card
{
    int word = 0; // index into the session's words
    Direction direction = Direction::KazRus;
    Fsrs::CardState state;
};

// How the course's words stand for a student: per word, in the directions
// asked, "new" (never answered), "learning" (in steps, or recalled for less
// than three weeks) and "known".
struct Standing
{
    int fresh = 0;
    int learning = 0;
    int known = 0;
};
enum class WordStage { New, Learning, Known };
WordStage stageOf(const Fsrs::CardState &state);

class Session
{
public:
    // states: what the store holds, by cardKey. newToday: new cards the
    // student has begun today already (against the limit newPerDay).
    Session(QList<Word> words, Directions directions, const QHash<QString, Fsrs::CardState> &states, qint64 now,
            int newPerDay, int newToday, Fsrs::Parameters parameters = {});

    const QList<Word> &words() const { return m_words; }
    Directions directions() const { return m_directions; }
    const Fsrs::Parameters &parameters() const { return m_params; }

    // The card to show at now; none when the session is done.
    std::optional<int> next(qint64 now);
    const Card &card(int index) const { return m_cards[size_t(index)]; }
    int cardCount() const { return int(m_cards.size()); }

    // Grades the card shown; the answer for the store.
    Answer grade(int index, Fsrs::Grade g, qint64 now);
    // The state a grade would leave, for the buttons' hints.
    Fsrs::CardState preview(int index, Fsrs::Grade g, qint64 now) const;

    int dueLeft() const { return int(m_review.size()); }
    int newLeft() const { return int(m_new.size()); }
    int learningLeft() const { return int(m_learning.size()); }
    int answered() const { return m_answered; }
    int newBegun() const { return m_newBegun; }

    // Cards begun that are due by the end of tomorrow, and by the end of
    // the seventh day from today; per day for the next days (day 0, today,
    // also holds what is overdue).
    int dueTomorrow(qint64 now) const;
    int dueWithinWeek(qint64 now) const;
    std::vector<int> duePerDay(qint64 now, int days) const;
    // By topic, in the course's order of the topics.
    QList<std::pair<QString, Standing>> standingByTopic() const;

private:
    void schedule(int index, qint64 now);

    QList<Word> m_words;
    Directions m_directions;
    Fsrs::Parameters m_params;
    std::vector<Card> m_cards;
    // The cards waiting, each in one queue: in steps by due time, reviews
    // by due time, new ones in the course's order.
    std::set<std::pair<qint64, int>> m_learning;
    std::set<std::pair<qint64, int>> m_review;
    std::deque<int> m_new;
    qint64 m_dayEnd = 0;
    int m_last = -1;
    int m_answered = 0;
    int m_newBegun = 0;
};

} // namespace Drill
