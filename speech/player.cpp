#include "speech/player.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTimer>

#ifdef PRAKTIKA_WITH_MULTIMEDIA
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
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
    if (QMediaDevices::defaultAudioOutput().isNull())
        return QStringLiteral("Звук не воспроизводится: на компьютере не найдено устройство вывода звука.");
    return {};
#else
    return QStringLiteral("Звук недоступен: программа собрана без Qt Multimedia (пакет qt6-multimedia-dev).");
#endif
}

void Player::play(const Audio &audio)
{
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
    QAudioFormat format;
    format.setSampleRate(audio.sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    auto *sink = new QAudioSink(device, format, this);
    m_buffer = new QBuffer(this);
    m_buffer->setData(audio.samples);
    m_buffer->open(QIODevice::ReadOnly);
    m_sink = sink;
    m_playing = true;
    connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State state) {
        if (sink != m_sink)
            return;
        if (state == QAudio::IdleState) {
            done();
        } else if (state == QAudio::StoppedState && sink->error() != QAudio::NoError) {
            const bool playing = m_playing;
            done();
            if (playing)
                emit failed(QStringLiteral("Звук не воспроизводится: устройство вывода звука не отвечает."));
        }
    });
    sink->start(m_buffer);
    emit started();
#endif
}

void Player::done()
{
    const bool wasPlaying = m_playing;
    m_playing = false;
#ifdef PRAKTIKA_WITH_MULTIMEDIA
    if (auto *sink = qobject_cast<QAudioSink *>(m_sink)) {
        m_sink = nullptr;
        sink->stop();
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
