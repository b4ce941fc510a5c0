#pragma once

#include "speech/audio.h"

#include <QObject>
#include <QString>

class QThread;

// Speech from text through espeak-ng, on a thread of its own so that the
// window never waits for it: a request is answered by finished() or failed()
// with its number. One synthesizer serves the whole program.
class Synthesizer : public QObject
{
    Q_OBJECT

public:
    enum class Voice { Kazakh, Russian };

    static Synthesizer *instance();
    // Empty when the program has a synthesizer; else why not, naming the
    // package it was built without.
    static QString unavailableReason();

    // The number of the request; its answer comes by signal.
    int request(const QString &text, Voice voice);

signals:
    // The first samples of a request are there (the rest follows soon).
    void firstSamples(int id);
    void finished(int id, const Audio &audio);
    void failed(int id, const QString &message);

private:
    explicit Synthesizer(QObject *parent = nullptr);
    ~Synthesizer() override;

    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    int m_lastId = 0;
};
