// Speech and sound: the synthesizer's Kazakh and Russian voices give
// samples, a recording from the tone "microphone" is what was played into
// it, and the WAV form keeps it sample for sample.
#include "speech/audio.h"
#include "speech/player.h"
#include "speech/recorder.h"
#include "speech/synthesizer.h"
#include "support/tonesource.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The recorder and the player are tested without devices: a test source stands in for the
// microphone and a function receives what would be played. Both replacements are set for the whole
// class and not for one object, so cleanup takes them away after each test. The synthesizer is the
// real one, and its test is skipped where it says it is unavailable. The last test leaves the
// replacements out and looks at what this computer reports.
class TestSpeech : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, also after a failed one. An
    // empty function brings back the ordinary source and output.
    void cleanup()
    {
        Recorder::setSourceForTests({});
        Player::setOutputForTests({});
    }

    void synthesisGivesSamples_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Synthesizer::Voice>("voice");
        // The phrase is rich in letters that the Russian alphabet lacks, such as Қ, Ә, ғ, ө, ұ, і,
        // һ and ң.
        QTest::newRow("Kazakh") << u"Қайырлы таң! Әже, үй, ғылым, өзен, ұлт, іні, һауа, ң"_s << Synthesizer::Voice::Kazakh;
        QTest::newRow("Russian") << u"Доброе утро"_s << Synthesizer::Voice::Russian;
    }

    void synthesisGivesSamples()
    {
        if (!Synthesizer::unavailableReason().isEmpty())
            QSKIP(qPrintable(Synthesizer::unavailableReason()));
        QFETCH(QString, text);
        QFETCH(Synthesizer::Voice, voice);
        Synthesizer *s = Synthesizer::instance();
        // The spies are connected before the request, so not even a very quick answer can be
        // missed.
        QSignalSpy done(s, &Synthesizer::finished);
        QSignalSpy failed(s, &Synthesizer::failed);
        QSignalSpy first(s, &Synthesizer::firstSamples);
        const int id = s->request(text, voice);
        // Waits for either outcome, so a failure ends the wait at once and its message is shown
        // instead of a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(done.size() + failed.size() > 0, 20000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed[0][1].toString()));
        // The signal carries the request's number, which ties the result to this request on the
        // shared synthesizer.
        QCOMPARE(done[0][0].toInt(), id);
        QCOMPARE(first.size(), 1);
        const Audio audio = done[0][1].value<Audio>();
        QVERIFY(audio.sampleRate > 0);
        // A phrase takes more than half a second and is not silence.
        QVERIFY2(audio.milliseconds() > 500, QByteArray::number(audio.milliseconds()));
        QVERIFY(audio.peak() > 0.05);
    }

    void wavKeepsTheSamples()
    {
        Audio a;
        a.sampleRate = ToneSource::SampleRate;
        for (int i = 0; i < 1000; ++i) {
            const qint16 v = ToneSource::sampleAt(i);
            // Each sample is appended as its two bytes, so 1000 samples make 2000 bytes.
            a.samples.append(reinterpret_cast<const char *>(&v), 2);
        }
        const QByteArray file = Wav::encode(a);
        // A plain WAV header takes 44 bytes, and the samples follow it unchanged in size.
        QCOMPARE(file.size(), 44 + 2000);
        QVERIFY(file.startsWith("RIFF"));
        const std::optional<Audio> back = Wav::decode(file);
        QVERIFY(back);
        QCOMPARE(back->sampleRate, a.sampleRate);
        QCOMPARE(back->samples, a.samples);
        QVERIFY(!Wav::decode("RIFF....WAVEjunk"));
        // Forty bytes end inside the header, so there is nothing to decode.
        QVERIFY(!Wav::decode(file.left(40)));
    }

    void recordingFromTheTone()
    {
        // The recorder calls this function for its source: the rate goes back through the pointer,
        // and the source belongs to the given parent.
        Recorder::setSourceForTests([](QObject *parent, int *rate) {
            *rate = ToneSource::SampleRate;
            return new ToneSource(parent);
        });
        QVERIFY(Recorder::unavailableReason().isEmpty());
        Recorder r;
        QSignalSpy stopped(&r, &Recorder::stopped);
        QSignalSpy level(&r, &Recorder::level);
        QVERIFY(r.start());
        QVERIFY(r.isRecording());
        // The samples arrive through the event loop, which this wait keeps running until 300 ms
        // have been gathered.
        QTRY_VERIFY(r.audio().milliseconds() >= 300);
        r.stop();
        // No wait here: stop() has to send its signal before it returns.
        QCOMPARE(stopped.size(), 1);
        QVERIFY(!level.isEmpty());
        const Audio &a = r.audio();
        QCOMPARE(a.sampleRate, ToneSource::SampleRate);
        // Comparing by position from 0 shows that nothing was lost, doubled or shifted at the
        // start or between two deliveries. Every 97th sample is enough for that.
        for (int i = 0; i < a.sampleCount(); i += 97)
            QCOMPARE(a.data()[i], ToneSource::sampleAt(i));
        QVERIFY(qAbs(a.peak() - ToneSource::Amplitude) < 0.01);
    }

    void aRecordingEndsAtItsLimit()
    {
        Recorder::setSourceForTests([](QObject *parent, int *rate) {
            *rate = ToneSource::SampleRate;
            return new ToneSource(parent);
        });
        Recorder r;
        // In milliseconds; nobody calls stop() here, so the recorder has to end by itself.
        r.setLimit(300);
        QSignalSpy stopped(&r, &Recorder::stopped);
        QVERIFY(r.start());
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 5000);
        // Exactly the limit: samples delivered beyond it must not stay in the recording.
        QCOMPARE(r.audio().milliseconds(), 300);
    }

    void playingTellsItsEnd()
    {
        Audio heard;
        // The function writes to a local variable, so it must not stay set after this test;
        // cleanup removes it.
        Player::setOutputForTests([&](const Audio &a) { heard = a; });
        Audio a;
        a.sampleRate = 8000;
        // 1600 bytes are 800 samples of two bytes, which last 100 ms at 8000 a second.
        a.samples = QByteArray(1600, '\x10');
        QSignalSpy finished(Player::instance(), &Player::finished);
        Player::instance()->play(a);
        // Asked straight after play(): the end must be told later through the event loop, not from
        // inside the call.
        QVERIFY(Player::instance()->isPlaying());
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(heard.samples, a.samples);
    }

    // The synthesizer's library and the sound module are opened on first
    // use, not at start: where the program was built with them they must be
    // found then, and what is left to say is about this computer's devices.
    void speechAndSoundAreFoundOnFirstUse()
    {
        const QString speech = Synthesizer::unavailableReason();
        // A program built without the synthesizer says so in these words, and then there is
        // nothing to find. Any other reason is a failure.
        if (!speech.contains(u"собрана без"_s))
            QVERIFY2(speech.isEmpty(), qPrintable(speech));
        const QString output = Player::unavailableReason();
        const QString input = Recorder::unavailableReason();
        // A reason may remain, for instance that there is no device, but it must not speak of a
        // module.
        QVERIFY2(!output.contains(u"модул"_s), qPrintable(output));
        QVERIFY2(!input.contains(u"модул"_s), qPrintable(input));
        // Without an output a sound is refused in those words.
        if (!output.isEmpty()) {
            Audio a;
            a.sampleRate = 8000;
            a.samples = QByteArray(1600, '\x10');
            QSignalSpy failed(Player::instance(), &Player::failed);
            // The refusal comes during the call itself, with the same words that
            // unavailableReason() gives, and the player is not left in the playing state.
            Player::instance()->play(a);
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed[0][0].toString(), output);
            QVERIFY(!Player::instance()->isPlaying());
        }
    }
};

// No window system is needed, only an event loop for the signals and waits.
QTEST_GUILESS_MAIN(TestSpeech)
#include "tst_speech.moc"
