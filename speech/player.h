#pragma once

#include "speech/audio.h"

#include <QObject>
#include <QString>

#include <functional>

class QBuffer;

// Plays sound on the computer's default output, one sound at a time: a new
// one ends the one playing.
class Player : public QObject
{
    Q_OBJECT

public:
    static Player *instance();
    // Empty when sound can be played; else why not (the package the program
    // was built without, or no output device).
    static QString unavailableReason();

    void play(const Audio &audio);
    void stop();
    bool isPlaying() const { return m_playing; }

    // Tests hear the sound here instead of on a sound card; an empty
    // function gives the sound card back.
    static void setOutputForTests(std::function<void(const Audio &)> output);

signals:
    void started();
    void finished();
    void failed(const QString &message);

private:
    explicit Player(QObject *parent = nullptr);
    ~Player() override;
    void done();

    QObject *m_sink = nullptr;
    QBuffer *m_buffer = nullptr;
    bool m_playing = false;
};
