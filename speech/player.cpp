/*
 * Plays one sound at a time, through the sound module or through a function set for tests. play()
 * ends the previous sound, checks that output is possible, then hands the samples over and emits
 * started(). Both a natural end and stop() go through done(), which releases the sink and the
 * buffer and emits finished() if something was playing. m_sink also tells a callback of the
 * current sink from one of a sink already given up.
 */
#include "speech/player.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTimer>

#ifdef PRAKTIKA_WITH_MULTIMEDIA
#include "speech/sound.h"
#endif

namespace {

std::function<void(const Audio &)> &testOutput()
{
    static std::function<void(const Audio &)> output;
    return output;
}

} // namespace

Player::Player(QObject *parent) : QObject(parent) {}

Player::~Player()
{
    stop();
}

// Created at the first call, which should come after the application object exists, since that
// becomes the owner.
Player *Player::instance()
{
    static Player *one = new Player(QCoreApplication::instance());
    return one;
}

void Player::setOutputForTests(std::function<void(const Audio &)> output)
{
    testOutput() = std::move(output);
}

QString Player::unavailableReason()
{
    if (testOutput())
        return {};
#ifdef PRAKTIKA_WITH_MULTIMEDIA
    QString why;
    const sound::module::Calls *sound = Sound::calls(&why);
    if (!sound)
        return why;
    if (!sound->hasOutput())
        return QStringLiteral("Звук не воспроизводится: на компьютере не найдено устройство вывода звука.");
    return {};
#else
    return QStringLiteral("Звук недоступен: программа собрана без Qt Multimedia (пакет qt6-multimedia-dev).");
#endif
}

void Player::play(const Audio &audio)
{
    // Before the empty check, so playing an empty sound still silences the current one. Listeners
    // get finished() for the old sound before started() for the new.
    stop();
    if (audio.isEmpty())
        return;
    if (testOutput()) {
        m_playing = true;
        emit started();
        testOutput()(audio);
        // Played at once: the end is told from the event loop, as a real one is.
        QTimer::singleShot(0, this, [this] {
            if (m_playing)
                done();
        });
        return;
    }
    const QString problem = unavailableReason();
    if (!problem.isEmpty()) {
        emit failed(problem);
        return;
    }
#ifdef PRAKTIKA_WITH_MULTIMEDIA
    QString why;
    const sound::module::Calls *sound = Sound::calls(&why);
    // The sink reads from this buffer while it plays, so the buffer is a member kept until done()
    // and not a local.
    m_buffer = new QBuffer(this);
    m_buffer->setData(audio.samples);
    m_buffer->open(QIODevice::ReadOnly);
    m_playing = true;
    m_sink = sound->createSink(audio.sampleRate, this, [this](QObject *sink, bool failedOnError) {
        // Stopping a sink can report a state once more; done() has cleared m_sink by then, so the
        // report is dropped here.
        if (sink != m_sink)
            return;
        // Taken before done() clears it. On an error listeners hear finished() first and failed()
        // after it.
        const bool playing = m_playing;
        done();
        if (failedOnError && playing)
            emit failed(QStringLiteral("Звук не воспроизводится: устройство вывода звука не отвечает."));
    });
    sound->startPlaying(m_sink, m_buffer);
    emit started();
#endif
}

void Player::done()
{
    const bool wasPlaying = m_playing;
    m_playing = false;
#ifdef PRAKTIKA_WITH_MULTIMEDIA
    if (QObject *sink = m_sink) {
        m_sink = nullptr;
        QString why;
        if (const sound::module::Calls *sound = Sound::calls(&why))
            sound->stopPlaying(sink);
        // Deleted later because done() may be running inside a signal of this very sink.
        sink->deleteLater();
    }
#endif
    if (m_buffer) {
        m_buffer->deleteLater();
        m_buffer = nullptr;
    }
    if (wasPlaying)
        emit finished();
}

void Player::stop()
{
    if (m_playing || m_sink)
        done();
}
