#pragma once

#include "learning/drillcard.h"
#include "speech/audio.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class Connection;

// Says a word: the Kazakh one in the teacher's recording where there is one,
// else through the synthesizer's Kazakh voice; the Russian one in its
// Russian voice. Nothing waits for the sound: what goes wrong is told by
// failed() in the user's words.
class Pronouncer : public QObject
{
    Q_OBJECT

public:
    enum class Language { Kazakh, Russian };

    static Pronouncer *instance();
    // Empty when words can be said; else why not, naming what is missing.
    static QString unavailableReason();

    // connection: the course's database, for the teacher's recordings; none
    // to use the synthesizer only.
    void say(const Drill::Word &word, Language language, Connection *connection);
    // A recording of the word changed: it is read again when next said.
    void forget(const Drill::Word &word);

    // From say() to the first samples, in milliseconds, of the latest word.
    double latencyMs() const { return m_latencyMs; }

signals:
    // The sound is there and begins to play.
    void playing(bool recorded);
    void failed(const QString &message);

private:
    explicit Pronouncer(QObject *parent = nullptr);
    void synthesized(int id, const Audio &audio);

    int m_pending = 0; // the synthesizer's request to play when it comes
    QString m_pendingKey;
    QElapsedTimer m_clock;
    double m_latencyMs = 0;
    // Words said lately, so that a repeat is heard at once.
    QHash<QString, Audio> m_cache;
    QList<QString> m_cacheOrder;
    void remember(const QString &key, const Audio &audio);
};
