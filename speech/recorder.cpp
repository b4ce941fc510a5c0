/*
 * Collects microphone samples in memory as 16-bit mono. start() opens a source, either the sound
 * module's or one set for tests, and notes its rate, channels and format; from then on read() runs
 * whenever the device has data, converts it and appends it to m_audio. stop() serves the caller,
 * the limit, a failed start and the destructor alike, and emits stopped() if a recording was under
 * way. The samples remain readable until the next start().
 */
#include "speech/recorder.h"

#include "speech/sound_module.h"

#include <QIODevice>

#ifdef PRAKTIKA_WITH_MULTIMEDIA
#include "speech/sound.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

Recorder::Source &testSource()
{
    static Recorder::Source source;
    return source;
}

using sound::module::Float;
using sound::module::Int16;
using sound::module::Int32;
using sound::module::UInt8;

// The first channel of a frame as a 16-bit sample.
qint16 sampleAt(const char *frame, int format)
{
    switch (format) {
    case UInt8:
        // Unsigned 8-bit sound is silent at 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
        // 32512.
        return qint16((int(uchar(frame[0])) - 128) << 8);
    case Int32: {
        qint32 v;
        // Copied because a frame inside the byte array need not be aligned for a 4-byte value.
        std::memcpy(&v, frame, 4);
        return qint16(v >> 16);
    }
    case Float: {
        float v;
        std::memcpy(&v, frame, 4);
        // Clamped first, since a float sample may go past 1 and would not fit 16 bits: 1.5 gives
        // 32767 and -1.5 gives -32767.
        return qint16(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    }
    default: {
        qint16 v;
        std::memcpy(&v, frame, 2);
        return v;
    }
    }
}

// Must agree with the widths read in sampleAt(), as read() steps through the frames by it.
int bytesPerSample(int format)
{
    return format == UInt8 ? 1 : format == Int16 ? 2 : 4;
}

} // namespace

Recorder::Recorder(QObject *parent) : QObject(parent) {}

Recorder::~Recorder()
{
    stop();
}

void Recorder::setSourceForTests(Source source)
{
    testSource() = std::move(source);
}

QString Recorder::unavailableReason()
{
    if (testSource())
        return {};
#ifdef PRAKTIKA_WITH_MULTIMEDIA
    QString why;
    const sound::module::Calls *sound = Sound::calls(&why);
    if (!sound)
        return why;
    if (!sound->hasInput())
        return QStringLiteral("Запись невозможна: на компьютере не найден микрофон.");
    return {};
#else
    return QStringLiteral("Запись недоступна: программа собрана без Qt Multimedia (пакет qt6-multimedia-dev).");
#endif
}

bool Recorder::start()
{
    stop();
    m_audio = {};
    const QString problem = unavailableReason();
    if (!problem.isEmpty()) {
        emit failed(problem);
        return false;
    }
    if (testSource()) {
        int rate = 0;
        m_input = testSource()(this, &rate);
        // A test's device is its own source, so stop() deletes it through m_source and does not
        // hand it to the module.
        m_source = m_input;
        m_audio.sampleRate = rate;
        m_channels = 1;
        m_sampleFormat = Int16;
    } else {
#ifdef PRAKTIKA_WITH_MULTIMEDIA
        QString why;
        const sound::module::Recording r = Sound::calls(&why)->record(this);
        m_source = r.source;
        m_input = r.device;
        m_audio.sampleRate = r.sampleRate;
        m_channels = r.channels;
        m_sampleFormat = r.format;
#endif
    }
    if (!m_input || m_audio.sampleRate <= 0) {
        // Releases a source that was made but gave no device. m_recording is still false, so
        // failed() is told without stopped().
        stop();
        emit failed(QStringLiteral("Запись не началась: микрофон не отвечает."));
        return false;
    }
    m_recording = true;
    connect(m_input, &QIODevice::readyRead, this, &Recorder::read);
    return true;
}

void Recorder::read()
{
    if (!m_recording || !m_input)
        return;
    // Stereo float has frames of 8 bytes, of which sampleAt() reads the first 4.
    const int frameBytes = bytesPerSample(m_sampleFormat) * m_channels;
    const QByteArray bytes = m_input->readAll();
    const qsizetype frames = bytes.size() / frameBytes;
    // In samples: 22050 Hz and 15000 ms give 330750. The product is taken in 64 bits because at
    // 192000 Hz it is already 2,880,000,000, too much for an int.
    const int limit = int(qint64(m_audio.sampleRate) * m_limitMs / 1000);
    const qsizetype room = std::max<qsizetype>(0, limit - m_audio.sampleCount());
    // With 330000 samples held of 330750, a block of 1000 frames gives 750; the rest is dropped
    // and the recording ends below.
    const qsizetype take = std::min(frames, room);
    int peak = 0;
    QByteArray converted(take * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(converted.data());
    for (qsizetype f = 0; f < take; ++f) {
        out[f] = sampleAt(bytes.constData() + f * frameBytes, m_sampleFormat);
        peak = std::max(peak, std::abs(int(out[f])));
    }
    m_audio.samples.append(converted);
    emit level(peak / 32768.0, m_audio.milliseconds());
    if (take < frames || m_audio.sampleCount() >= limit)
        stop();
}

void Recorder::stop()
{
    const bool was = m_recording;
    // Cleared before the source is stopped, so a read() called meanwhile returns at once and a
    // repeated stop() emits nothing.
    m_recording = false;
    if (m_input)
        disconnect(m_input, nullptr, this, nullptr);
#ifdef PRAKTIKA_WITH_MULTIMEDIA
    // A test's source is the device itself, not the module's.
    if (m_source && m_source != m_input) {
        QString why;
        if (const sound::module::Calls *sound = Sound::calls(&why))
            sound->stopRecording(m_source);
    }
#endif
    if (m_source) {
        // Deleted later, since at the limit stop() runs inside the device's own readyRead signal.
        m_source->deleteLater();
        m_source = nullptr;
    }
    m_input = nullptr;
    if (was)
        emit stopped();
}
