/*
 * Records one word from the microphone and stores it as WAV on request. The recorder reports by
 * signals: level moves the meter, and stopped brings the audio into m_audio, which listening and
 * keeping then use. updateButtons() derives what is allowed from the recorder's state and m_audio,
 * so it has to run after either changes. Closing the dialog in any way stops both recorder and
 * player.
 */
#include "ui/drill/recorddialog.h"

#include "data/unit2.h"
#include "learning/recordings.h"
#include "speech/player.h"
#include "speech/pronouncer.h"
#include "speech/recorder.h"
#include "ui/controls/errorguard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

RecordDialog::RecordDialog(const Drill::Word &word, QWidget *parent)
    : QDialog(parent), m_word(word), m_recorder(new Recorder(this))
{
    setObjectName(QStringLiteral("RecordDialog"));
    setWindowTitle(QStringLiteral("Запись произношения"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *v = new QVBoxLayout(this);
    auto *title = new QLabel(this);
    title->setTextFormat(Qt::PlainText);
    title->setText(QStringLiteral("%1 — %2").arg(word.kaz, word.rus));
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    title->setFont(f);
    title->setWordWrap(true);
    v->addWidget(title);
    auto *hint = new QLabel(QStringLiteral("Нажмите «Записать», произнесите казахское слово в микрофон и нажмите "
                                           "«Остановить». Запись длится не дольше %1 секунд.")
                                .arg(Recorder::MaximumMilliseconds / 1000),
                            this);
    hint->setWordWrap(true);
    v->addWidget(hint);

    auto *meter = new QHBoxLayout;
    m_level = new QProgressBar(this);
    m_level->setObjectName(QStringLiteral("LevelBar"));
    m_level->setRange(0, 100);
    m_level->setTextVisible(false);
    meter->addWidget(m_level, 1);
    m_time = new QLabel(QStringLiteral("0,0 с"), this);
    m_time->setObjectName(QStringLiteral("TimeLabel"));
    meter->addWidget(m_time);
    v->addLayout(meter);

    auto *buttons = new QHBoxLayout;
    m_record = new QPushButton(QStringLiteral("Записать"), this);
    m_record->setObjectName(QStringLiteral("RecordButton"));
    m_stop = new QPushButton(QStringLiteral("Остановить"), this);
    m_stop->setObjectName(QStringLiteral("StopButton"));
    m_listen = new QPushButton(QStringLiteral("Прослушать"), this);
    m_listen->setObjectName(QStringLiteral("ListenButton"));
    m_keep = new QPushButton(QStringLiteral("Сохранить"), this);
    m_keep->setObjectName(QStringLiteral("KeepButton"));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    for (QPushButton *b : {m_record, m_stop, m_listen, m_keep, cancel}) {
        // Otherwise Enter in the dialog would press one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    v->addWidget(m_status);

    connect(m_record, &QPushButton::clicked, this, &RecordDialog::record);
    connect(m_stop, &QPushButton::clicked, this, &RecordDialog::stopRecording);
    connect(m_listen, &QPushButton::clicked, this, &RecordDialog::listen);
    connect(m_keep, &QPushButton::clicked, this, [this] { ErrorGuard::run(this, [this] { keep(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_recorder, &Recorder::level, this, [this](double peak, int ms) {
        // The peak is taken as a fraction of 1: 0.456 shows as 45 on the bar. The time has a
        // Russian decimal comma, so 2400 ms reads "2,4 с".
        m_level->setValue(int(peak * 100));
        m_time->setText(QStringLiteral("%1 с").arg(QLocale(QLocale::Russian).toString(ms / 1000.0, 'f', 1)));
    });
    // The audio is fetched here and not in stopRecording(), so any stop the recorder reports is
    // handled alike. A peak under 0.02 only brings a warning: such a recording is not empty and
    // can still be kept.
    connect(m_recorder, &Recorder::stopped, this, [this] {
        m_audio = m_recorder->audio();
        m_level->setValue(0);
        m_status->setText(m_audio.isEmpty() ? QStringLiteral("Ничего не записано.")
                          : m_audio.peak() < 0.02
                              ? QStringLiteral("Запись очень тихая: проверьте микрофон и запишите ещё раз.")
                              : QStringLiteral("Записано. Прослушайте и сохраните."));
        updateButtons();
    });
    connect(m_recorder, &Recorder::failed, m_status, &QLabel::setText);
    connect(Player::instance(), &Player::failed, m_status, &QLabel::setText);
    // finished comes after accept and reject alike. The player is shared by the program and would
    // otherwise play on after the dialog is gone.
    connect(this, &QDialog::finished, this, [this] {
        m_recorder->stop();
        Player::instance()->stop();
    });

    const QString problem = Recorder::unavailableReason();
    if (!problem.isEmpty())
        m_status->setText(problem);
    updateButtons();
}

void RecordDialog::updateButtons()
{
    const bool recording = m_recorder->isRecording();
    // Without a usable recorder the button stays disabled, and the constructor has put the reason
    // in the status line.
    m_record->setEnabled(!recording && Recorder::unavailableReason().isEmpty());
    m_stop->setEnabled(recording);
    m_listen->setEnabled(!recording && !m_audio.isEmpty());
    m_keep->setEnabled(!recording && !m_audio.isEmpty());
}

void RecordDialog::record()
{
    Player::instance()->stop();
    // The previous take is dropped before the start, so if starting fails there is nothing to
    // listen to or keep.
    m_audio = {};
    // Cleared before start(), so that a failure message arriving during it stays visible; the text
    // below is set only on success.
    m_status->clear();
    if (m_recorder->start())
        m_status->setText(QStringLiteral("Идёт запись…"));
    updateButtons();
}

void RecordDialog::stopRecording()
{
    m_recorder->stop();
    updateButtons();
}

void RecordDialog::listen()
{
    Player::instance()->play(m_audio);
}

void RecordDialog::keep()
{
    // If storing throws, the lines below are skipped: the dialog stays open and still holds the
    // recording.
    Recordings::store(*DataModule2->ADOConnection1, m_word, Wav::encode(m_audio));
    Pronouncer::instance()->forget(m_word);
    accept();
}
