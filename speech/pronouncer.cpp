/*
 * Chooses where the sound of a word comes from and passes it to the player. say() cancels what is
 * pending, then tries the teacher's recording, the cache and at last the synthesizer, whose answer
 * arrives later in synthesized(). m_pending holds the id of the one request still wanted, 0 for
 * none, and answers with other ids are ignored. Recordings and synthesized words share one cache,
 * kept apart by key prefixes.
 */
#include "speech/pronouncer.h"

#include "data/errors.h"
#include "learning/recordings.h"
#include "speech/player.h"
#include "speech/synthesizer.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

constexpr int CacheSize = 64;

// Removing a remark can leave a double space, which simplified() closes up: "a (b) c" becomes "a
// c". A text that is nothing but a remark comes out empty, and say() then stays silent.
QString spoken(const Drill::Word &word, Pronouncer::Language language)
{
    // A remark in brackets is for the eye: "пожалуйста! (прошу)".
    QString text = language == Pronouncer::Language::Kazakh ? word.kaz : word.rus;
    static const QRegularExpression remark(QStringLiteral("\\([^)]*\\)"));
    return text.remove(remark).simplified();
}

// The direction is fixed, so say() and forget() arrive at the same key for a word.
QString recordingKey(const Drill::Word &word)
{
    return QStringLiteral("rec") + Drill::cardKey(word, Drill::Direction::KazRus);
}

} // namespace

Pronouncer::Pronouncer(QObject *parent) : QObject(parent)
{
    // The synthesizer emits from its own thread; with this object as the context the slots run in
    // this object's thread, so m_pending needs no lock.
    connect(Synthesizer::instance(), &Synthesizer::firstSamples, this, [this](int id) {
        if (id == m_pending)
            m_latencyMs = m_clock.nsecsElapsed() / 1e6;
    });
    connect(Synthesizer::instance(), &Synthesizer::finished, this, &Pronouncer::synthesized);
    connect(Synthesizer::instance(), &Synthesizer::failed, this, [this](int id, const QString &message) {
        if (id != m_pending)
            return;
        m_pending = 0;
        emit failed(message);
    });
    connect(Player::instance(), &Player::failed, this, &Pronouncer::failed);
}

Pronouncer *Pronouncer::instance()
{
    static Pronouncer *one = new Pronouncer(QCoreApplication::instance());
    return one;
}

QString Pronouncer::unavailableReason()
{
    const QString sound = Player::unavailableReason();
    return sound.isEmpty() ? Synthesizer::unavailableReason() : sound;
}

// m_cacheOrder lists the keys of m_cache, oldest first. Storing a known key replaces its sound but
// keeps its place, and reading does not move it either: the 65th key pushes out the one stored
// first, however often that was said.
void Pronouncer::remember(const QString &key, const Audio &audio)
{
    if (!m_cache.contains(key))
        m_cacheOrder.append(key);
    m_cache.insert(key, audio);
    while (m_cacheOrder.size() > CacheSize)
        m_cache.remove(m_cacheOrder.takeFirst());
}

// Both containers must lose the key, or the order list would count an entry that is gone. The
// synthesized sound of the word stays.
void Pronouncer::forget(const Drill::Word &word)
{
    const QString key = recordingKey(word);
    m_cache.remove(key);
    m_cacheOrder.removeAll(key);
}

void Pronouncer::say(const Drill::Word &word, Language language, Connection *connection)
{
    m_clock.start();
    // Cleared before any early return below, so a word still being synthesized cannot start to
    // sound after this call.
    m_pending = 0;
    Player::instance()->stop();
    const QString text = spoken(word, language);
    if (text.isEmpty())
        return;
    const QString problem = Player::unavailableReason();
    if (!problem.isEmpty()) {
        emit failed(problem);
        return;
    }
    if (language == Language::Kazakh && connection) {
        // A word without a recording is asked again next time: the teacher
        // may record it meanwhile, on another computer of the class too.
        const QString key = recordingKey(word);
        Audio recorded = m_cache.value(key);
        // Empty covers a word not in the cache, one without a recording and a recording that could
        // not be decoded; the last two go on to the synthesizer.
        if (recorded.isEmpty()) {
            try {
                if (const std::optional<QByteArray> wav = Recordings::find(*connection, word))
                    recorded = Wav::decode(*wav).value_or(Audio{});
            } catch (const PraktikaError &) {
                // The synthesizer says it all the same.
            }
            if (!recorded.isEmpty())
                remember(key, recorded);
        }
        if (!recorded.isEmpty()) {
            m_latencyMs = m_clock.nsecsElapsed() / 1e6;
            emit playing(true);
            Player::instance()->play(recorded);
            return;
        }
    }
    const Synthesizer::Voice voice =
        language == Language::Kazakh ? Synthesizer::Voice::Kazakh : Synthesizer::Voice::Russian;
    // Set before the lookup because synthesized() stores its result under the same key.
    m_pendingKey = (voice == Synthesizer::Voice::Kazakh ? QStringLiteral("kk:") : QStringLiteral("ru:")) + text;
    if (const auto it = m_cache.constFind(m_pendingKey); it != m_cache.constEnd()) {
        m_latencyMs = m_clock.nsecsElapsed() / 1e6;
        emit playing(false);
        Player::instance()->play(*it);
        return;
    }
    // Asked this late so that recordings and cached words can be said without a synthesizer,
    // though unavailableReason() reports it missing.
    const QString reason = Synthesizer::unavailableReason();
    if (!reason.isEmpty()) {
        emit failed(reason);
        return;
    }
    m_pending = Synthesizer::instance()->request(text, voice);
}

void Pronouncer::synthesized(int id, const Audio &audio)
{
    if (id != m_pending)
        return; // another word was asked for since
    m_pending = 0;
    // m_pendingKey still belongs to this id: say() sets m_pending to 0 before it changes the key,
    // so a matching id means no later word came between.
    remember(m_pendingKey, audio);
    emit playing(false);
    Player::instance()->play(audio);
}
