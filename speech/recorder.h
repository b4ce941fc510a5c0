#pragma once

#include "speech/audio.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QIODevice;

// Records from the computer's default microphone into memory, mono 16-bit,
// up to a limit; stop() or the limit ends it.
class Recorder : public QObject
{
    Q_OBJECT

public:
    explicit Recorder(QObject *parent = nullptr);
    ~Recorder() override;

    // Empty when a recording can be made; else why not (the package the
    // program was built without, or no microphone).
    static QString unavailableReason();

    static constexpr int MaximumMilliseconds = 15000;
    // A shorter limit for this recorder.
    void setLimit(int milliseconds) { m_limitMs = milliseconds; }

    // False (with failed() told) when the recording cannot begin.
    bool start();
    void stop();
    bool isRecording() const { return m_recording; }
    const Audio &audio() const { return m_audio; }

    // A source of samples (mono 16-bit at *sampleRate) in place of the
    // microphone, for tests on computers without one; an empty function
    // gives the microphone back.
    using Source = std::function<QIODevice *(QObject *parent, int *sampleRate)>;
    static void setSourceForTests(Source source);

signals:
    // How loud the latest samples are (0 to 1) and how long the recording is.
    void level(double peak, int milliseconds);
    void stopped();
    void failed(const QString &message);

private:
    void read();

    QPointer<QIODevice> m_input;
    QObject *m_source = nullptr; // the audio source that owns m_input
    Audio m_audio;
    int m_channels = 1;
    int m_sampleFormat = 0;
    bool m_recording = false;
    int m_limitMs = MaximumMilliseconds;
};
