#pragma once

#include "learning/drillcard.h"
#include "speech/audio.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class Recorder;

// The teacher records a word's pronunciation from the microphone: record,
// stop, listen, and keep it with the word (or leave it).
class RecordDialog : public QDialog
{
    Q_OBJECT

public:
    RecordDialog(const Drill::Word &word, QWidget *parent);

    const Audio &recorded() const { return m_audio; }

private:
    void record();
    void stopRecording();
    void listen();
    void keep();
    void updateButtons();

    Drill::Word m_word;
    Recorder *m_recorder;
    Audio m_audio;
    QLabel *m_time;
    QLabel *m_status;
    QProgressBar *m_level;
    QPushButton *m_record;
    QPushButton *m_stop;
    QPushButton *m_listen;
    QPushButton *m_keep;
};
