#pragma once

#include <QByteArray>
#include <QMetaType>

#include <optional>

// Sound as the program keeps it: mono, 16-bit signed samples in the
// machine's order, at a sample rate of its own.
struct Audio
{
    int sampleRate = 0;
    QByteArray samples;

    bool isEmpty() const { return samples.size() < 2; }
    int sampleCount() const { return int(samples.size() / 2); }
    const qint16 *data() const { return reinterpret_cast<const qint16 *>(samples.constData()); }
    int milliseconds() const { return sampleRate > 0 ? int(qint64(sampleCount()) * 1000 / sampleRate) : 0; }
    // The loudest sample, 0 to 1.
    double peak() const;
};
Q_DECLARE_METATYPE(Audio)

namespace Wav {

// A RIFF WAVE file of 16-bit PCM, one channel.
QByteArray encode(const Audio &audio);
// The sound of a 16-bit PCM WAVE file (several channels are mixed into
// one); none for anything else.
std::optional<Audio> decode(const QByteArray &file);

} // namespace Wav
