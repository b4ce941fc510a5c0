// The sound module: playing and recording through Qt Multimedia, apart from
// the program so that start-up loads neither it nor the sound server's
// libraries it pulls in.
#include "speech/sound_module.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>

#include <algorithm>

namespace {

bool hasOutput()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

bool hasInput()
{
    return !QMediaDevices::defaultAudioInput().isNull();
}

// The sink plays on the default output of this moment; a later change of default does not alter
// the format or device asked for here. The callback is moved into the connection and lives as long
// as that does.
QObject *createSink(int sampleRate, QObject *parent, std::function<void(QObject *sink, bool failed)> ended)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    auto *sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format, parent);
    QObject::connect(sink, &QAudioSink::stateChanged, parent, [sink, ended = std::move(ended)](QAudio::State state) {
        // Idle means the device has run out of samples, the normal end. A stop on request carries
        // no error and is not reported, so ended() tells of ends the caller did not ask for.
        if (state == QAudio::IdleState)
            ended(sink, false);
        else if (state == QAudio::StoppedState && sink->error() != QAudio::NoError)
            ended(sink, true);
    });
    return sink;
}

void startPlaying(QObject *sink, QIODevice *samples)
{
    if (auto *s = qobject_cast<QAudioSink *>(sink))
        s->start(samples);
}

void stopPlaying(QObject *sink)
{
    if (auto *s = qobject_cast<QAudioSink *>(sink))
        s->stop();
}

sound::module::Recording record(QObject *parent)
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    QAudioFormat format;
    format.setSampleRate(22050);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    // Built with the format settled above, and the same format fills the result, so the reader
    // decodes what the source delivers.
    auto *source = new QAudioSource(device, format, parent);
    sound::module::Recording r;
    r.source = source;
    r.device = source->start();
    r.sampleRate = format.sampleRate();
    // At least 1, because the reader divides by a frame size made from this count.
    r.channels = std::max(1, format.channelCount());
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8: r.format = sound::module::UInt8; break;
    case QAudioFormat::Int32: r.format = sound::module::Int32; break;
    case QAudioFormat::Float: r.format = sound::module::Float; break;
    default: r.format = sound::module::Int16; break;
    }
    return r;
}

void stopRecording(QObject *source)
{
    if (auto *s = qobject_cast<QAudioSource *>(source))
        s->stop();
}

} // namespace

// C linkage keeps the exported name plain; it must equal EntryName, by which the program looks it
// up.
extern "C" Q_DECL_EXPORT const sound::module::Calls *praktika_sound_calls()
{
    // The values follow the order of the fields in Calls. The table is static because the program
    // keeps the pointer for later calls.
    static const sound::module::Calls calls{sound::module::Version, &hasOutput, &hasInput, &createSink,
                                            &startPlaying, &stopPlaying, &record, &stopRecording};
    return &calls;
}
