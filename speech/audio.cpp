/*
 * Turns sound samples into WAVE bytes and back, and measures their loudness. encode() writes a
 * fixed 44-byte header and then the samples; decode() walks the chunks of a file and returns at
 * the first data chunk. The two agree on little-endian 16-bit PCM, while an Audio in memory holds
 * native-order mono samples.
 */
#include "speech/audio.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>

double Audio::peak() const
{
    int most = 0;
    const qint16 *s = data();
    for (int i = 0, n = sampleCount(); i < n; ++i)
        most = std::max(most, std::abs(int(s[i])));
    // Dividing by 32768 lets the lowest sample, -32768, give exactly 1; the highest, 32767, stays
    // just below. No samples give 0.
    return most / 32768.0;
}

namespace Wav {

namespace {

void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

} // namespace

QByteArray encode(const Audio &audio)
{
    // 1000 samples make 2000 data bytes, a RIFF size of 2036 and 2044 bytes in all: the RIFF size
    // leaves out its own 8-byte head.
    const quint32 bytes = quint32(audio.sampleCount()) * 2;
    QByteArray out;
    out.reserve(int(44 + bytes));
    out.append("RIFF", 4);
    put32(out, 36 + bytes);
    out.append("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // one channel
    put32(out, quint32(audio.sampleRate));
    put32(out, quint32(audio.sampleRate) * 2);
    put16(out, 2);
    put16(out, 16);
    out.append("data", 4);
    put32(out, bytes);
    for (int i = 0; i < audio.sampleCount(); ++i)
        put16(out, quint16(audio.data()[i]));
    return out;
}

std::optional<Audio> decode(const QByteArray &file)
{
    if (file.size() < 12 || std::memcmp(file.constData(), "RIFF", 4) != 0 ||
        std::memcmp(file.constData() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(file.constData());
    int channels = 0, bits = 0, format = 0;
    quint32 rate = 0;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const quint32 size = qFromLittleEndian<quint32>(p + at + 4);
        const qsizetype body = at + 8;
        if (size > quint32(file.size() - body))
            return std::nullopt;
        // The format has to come before the data chunk: with the zeros set above, data met first
        // is refused.
        if (std::memcmp(p + at, "fmt ", 4) == 0 && size >= 16) {
            format = qFromLittleEndian<quint16>(p + body);
            channels = qFromLittleEndian<quint16>(p + body + 2);
            rate = qFromLittleEndian<quint32>(p + body + 4);
            bits = qFromLittleEndian<quint16>(p + body + 14);
        } else if (std::memcmp(p + at, "data", 4) == 0) {
            if (format != 1 || bits != 16 || channels < 1 || rate == 0 || rate > 384000)
                return std::nullopt;
            Audio audio;
            audio.sampleRate = int(rate);
            // Rounded down, so a last incomplete frame is dropped: 10 bytes of stereo make 2
            // frames.
            const qsizetype frames = size / (2 * quint32(channels));
            audio.samples.resize(frames * 2);
            auto *out = reinterpret_cast<qint16 *>(audio.samples.data());
            for (qsizetype f = 0; f < frames; ++f) {
                int sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += qFromLittleEndian<qint16>(p + body + (f * channels + c) * 2);
                out[f] = qint16(sum / channels);
            }
            return audio;
        }
        // Chunks start at even offsets, so an odd size is followed by a padding byte: a body of 5
        // bytes takes 6.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace Wav
