#pragma once

// A microphone for computers without one: a steady sine tone, handed out in
// 20 ms pieces as a sound card would, for the recorder's tests.

#include <QIODevice>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

class ToneSource : public QIODevice
{
public:
    static constexpr int SampleRate = 16000;
    static constexpr double Frequency = 440.0;
    static constexpr double Amplitude = 0.5;

    explicit ToneSource(QObject *parent = nullptr) : QIODevice(parent)
    {
        open(QIODevice::ReadOnly);
        auto *timer = new QTimer(this);
        QObject::connect(timer, &QTimer::timeout, this, [this] {
            const int n = SampleRate / 50;
            for (int i = 0; i < n; ++i, ++m_sample) {
                const auto v = qint16(std::lround(Amplitude * 32767 * std::sin(2 * M_PI * Frequency * m_sample / SampleRate)));
                m_pending.append(reinterpret_cast<const char *>(&v), 2);
            }
            emit readyRead();
        });
        timer->start(20);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_pending.size() + QIODevice::bytesAvailable(); }

    // The sample the tone has at position i.
    static qint16 sampleAt(qint64 i)
    {
        return qint16(std::lround(Amplitude * 32767 * std::sin(2 * M_PI * Frequency * i / SampleRate)));
    }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_pending.size());
        std::memcpy(data, m_pending.constData(), size_t(n));
        m_pending.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_pending;
    qint64 m_sample = 0;
};
