/*
 * Runs one drill session in memory: the constructor turns words and stored states into cards and
 * sorts the waiting ones into three queues, next picks a card's index, and grade moves that card
 * to its new state and queue. The caller alternates next and grade and has to store the returned
 * Answer itself, as nothing here writes to disk. Cards go by their index in m_cards, which stays
 * valid because the list is filled once, in the constructor. The end of the day is fixed there
 * too, whereas the forecasts count from the moment passed to them.
 */
#include "learning/drillsession.h"

#include <QDateTime>

#include <algorithm>

namespace Drill {

namespace {

// A card recalled for three weeks and more counts as known.
constexpr double KnownStability = 21.0;

// Goes through the calendar date instead of adding 86400 seconds a day, so a local day of 23 or 25
// hours at a clock change still ends where the next one begins.
qint64 dayStartAfter(qint64 t, int days)
{
    const QDate d = QDateTime::fromSecsSinceEpoch(t).date().addDays(days);
    return d.startOfDay().toSecsSinceEpoch();
}

} // namespace

// Without separators, topic "ab" with word "c" would share a key with topic "a" and word "bc".
QString cardKey(const Word &word, Direction direction)
{
    // Unit separators cannot be typed into a word.
    return word.tema + QChar(0x1f) + word.kaz + QChar(0x1f) + word.rus + QChar(0x1f) +
           QChar(direction == Direction::KazRus ? u'k' : u'r');
}

// Counts changes of date, not spans of 24 hours: 23:50 to 00:10 is 1, 00:10 to 23:50 of the same
// day is 0.
int calendarDaysBetween(qint64 from, qint64 to)
{
    return int(QDateTime::fromSecsSinceEpoch(from).date().daysTo(QDateTime::fromSecsSinceEpoch(to).date()));
}

qint64 startOfNextDay(qint64 t)
{
    return dayStartAfter(t, 1);
}

qint64 startOfDay(qint64 t)
{
    return dayStartAfter(t, 0);
}

// Stability matters only in the review phase: 21.0 is known, 20.9 still learning. A card sent back
// to relearning stops being known whatever its stability.
WordStage stageOf(const Fsrs::CardState &state)
{
    switch (state.phase) {
    case Fsrs::Phase::New:
        return WordStage::New;
    case Fsrs::Phase::Review:
        return state.stability >= KnownStability ? WordStage::Known : WordStage::Learning;
    default:
        return WordStage::Learning;
    }
}

Session::Session(QList<Word> words, Directions directions, const QHash<QString, Fsrs::CardState> &states, qint64 now,
                 int newPerDay, int newToday, Fsrs::Parameters parameters)
    : m_words(std::move(words)), m_directions(directions), m_params(std::move(parameters))
{
    m_dayEnd = startOfNextDay(now);
    const qint64 today = startOfDay(now);
    m_cards.reserve(size_t(m_words.size()) * (directions == Directions::Both ? 2 : 1));
    // Limit 20 with 5 begun leaves room for 15; a limit below what was already begun leaves 0.
    int newRoom = std::max(0, newPerDay - newToday);
    for (int w = 0; w < m_words.size(); ++w) {
        int recognised = -1; // this word's kk→ru card
        // KazRus must come first, because the RusKaz case below looks at the state of the card
        // just pushed for the same word.
        for (Direction d : {Direction::KazRus, Direction::RusKaz}) {
            if (!asks(directions, d))
                continue;
            Card card{w, d, states.value(cardKey(m_words[w], d))};
            const int index = int(m_cards.size());
            m_cards.push_back(card);
            if (d == Direction::KazRus)
                recognised = index;
            switch (card.state.phase) {
            case Fsrs::Phase::New: {
                // Both ways: a word is first recognised, and asked the other
                // way round on a later day.
                if (d == Direction::RusKaz && recognised >= 0) {
                    const Fsrs::CardState &first = m_cards[size_t(recognised)].state;
                    // A card held back here stays in m_cards, so it counts in the standing, but it
                    // enters no queue and uses up no room for new cards.
                    if (first.phase == Fsrs::Phase::New || first.lastReview >= today)
                        break;
                }
                if (newRoom > 0) {
                    m_new.push_back(index);
                    --newRoom;
                }
                break;
            }
            case Fsrs::Phase::Learning:
            case Fsrs::Phase::Relearning:
                m_learning.insert({card.state.due, index});
                break;
            case Fsrs::Phase::Review:
                // A review due on a later day is left out of the queue, which is why next can take
                // from m_review without looking at the time.
                if (card.state.due < m_dayEnd)
                    m_review.insert({card.state.due, index});
                break;
            }
        }
    }
}

std::optional<int> Session::next(qint64 now)
{
    // In order: steps whose minutes are up, reviews due, new cards, then
    // steps not up yet. The card just answered waits while another is there.
    std::optional<int> fallback;
    // Passes over the card answered last but remembers it, so it is shown again at once only if it
    // is the sole card waiting.
    const auto take = [&](int index) -> bool {
        if (index != m_last)
            return true;
        if (!fallback)
            fallback = index;
        return false;
    };
    for (auto it = m_learning.begin(); it != m_learning.end() && it->first <= now; ++it)
        if (take(it->second))
            return it->second;
    for (auto it = m_review.begin(); it != m_review.end(); ++it)
        if (take(it->second))
            return it->second;
    for (int index : m_new)
        if (take(index))
            return index;
    for (const auto &[due, index] : m_learning)
        if (take(index))
            return index;
    return fallback;
}

Fsrs::CardState Session::preview(int index, Fsrs::Grade g, qint64 now) const
{
    const Fsrs::CardState &before = m_cards[size_t(index)].state;
    // A lastReview of 0 means the card has no earlier review to count days from.
    const int elapsed = before.lastReview > 0 ? calendarDaysBetween(before.lastReview, now) : 0;
    return Fsrs::review(m_params, before, g, now, elapsed);
}

Answer Session::grade(int index, Fsrs::Grade g, qint64 now)
{
    Card &card = m_cards[size_t(index)];
    // Taken before the card changes: it keeps the old state as before, and the queue entries below
    // can only be found by the old due time.
    Answer answer{m_words[card.word], card.direction, card.state, preview(index, g, now), g, now};
    // Out of the queue it waited in.
    m_learning.erase({card.state.due, index});
    m_review.erase({card.state.due, index});
    if (card.state.phase == Fsrs::Phase::New) {
        // The search may find nothing, as a new card can be held back or over the limit and so
        // never queued.
        const auto it = std::find(m_new.begin(), m_new.end(), index);
        if (it != m_new.end())
            m_new.erase(it);
        ++m_newBegun;
    }
    card.state = answer.after;
    schedule(index, now);
    ++m_answered;
    m_last = index;
    return answer;
}

// A review due after the session's day goes into no queue and is finished for this session.
void Session::schedule(int index, qint64)
{
    const Fsrs::CardState &s = m_cards[size_t(index)].state;
    if (s.phase == Fsrs::Phase::Learning || s.phase == Fsrs::Phase::Relearning)
        m_learning.insert({s.due, index});
    else if (s.phase == Fsrs::Phase::Review && s.due < m_dayEnd)
        m_review.insert({s.due, index});
}

std::vector<int> Session::duePerDay(qint64 now, int days) const
{
    std::vector<qint64> ends;
    ends.reserve(size_t(days));
    for (int d = 1; d <= days; ++d)
        ends.push_back(dayStartAfter(now, d));
    std::vector<int> counts(size_t(days), 0);
    for (const Card &c : m_cards) {
        if (c.state.phase == Fsrs::Phase::New)
            continue;
        // Finds the first day that ends after the due time. A card due exactly at midnight belongs
        // to the day that starts then, and an overdue one falls into day 0.
        const auto it = std::upper_bound(ends.begin(), ends.end(), c.state.due);
        if (it != ends.end())
            ++counts[size_t(it - ends.begin())];
    }
    return counts;
}

int Session::dueTomorrow(qint64 now) const
{
    const std::vector<int> days = duePerDay(now, 2);
    return days[0] + days[1];
}

int Session::dueWithinWeek(qint64 now) const
{
    int sum = 0;
    for (int n : duePerDay(now, 8))
        sum += n;
    return sum;
}

QList<std::pair<QString, Standing>> Session::standingByTopic() const
{
    QList<std::pair<QString, Standing>> out;
    // Holds positions in out, not pointers, since appending a topic may move the entries.
    QHash<QString, qsizetype> where;
    // A word's cards lie next to each other, in the order of the words.
    for (size_t i = 0; i < m_cards.size();) {
        const int word = m_cards[i].word;
        bool allNew = true, allKnown = true;
        for (; i < m_cards.size() && m_cards[i].word == word; ++i) {
            // A word known one way and new the other is neither all new nor all known, so it
            // counts as learning.
            const WordStage stage = stageOf(m_cards[i].state);
            allNew = allNew && stage == WordStage::New;
            allKnown = allKnown && stage == WordStage::Known;
        }
        const QString &topic = m_words[word].tema;
        auto it = where.constFind(topic);
        if (it == where.constEnd()) {
            it = where.insert(topic, out.size());
            out.append({topic, Standing{}});
        }
        Standing &s = out[*it].second;
        if (allNew)
            ++s.fresh;
        else if (allKnown)
            ++s.known;
        else
            ++s.learning;
    }
    return out;
}

} // namespace Drill
