/*
 * Turns text into sound with espeak-ng on a thread of its own, so the caller does not wait.
 * request() numbers a text and queues it for the worker, which sets the voice, gathers the samples
 * through a callback and answers with finished() or failed() under the same number. firstSamples()
 * comes earlier, with the first piece of sound. The library is loaded when first needed and
 * started by the worker at its first request; the worker also shuts it down.
 */
#include "speech/synthesizer.h"

#include <QCoreApplication>
#include <QThread>

#ifdef PRAKTIKA_WITH_ESPEAK
#include <QLibrary>
#include <espeak-ng/speak_lib.h>

#include <type_traits>
#endif

namespace {

// Learners hear a word a little slower than espeak-ng's 175 words a minute.
constexpr int WordsPerMinute = 140;

#ifdef PRAKTIKA_WITH_ESPEAK
// espeak-ng's calls, taken from its library at the first word asked for:
// the program is not linked to it, so start-up never loads it nor its own
// libraries. Null when the library or a call is not there.
struct Espeak
{
    decltype(&espeak_Initialize) initialize = nullptr;
    decltype(&espeak_SetSynthCallback) setSynthCallback = nullptr;
    decltype(&espeak_SetVoiceByName) setVoiceByName = nullptr;
    decltype(&espeak_SetParameter) setParameter = nullptr;
    decltype(&espeak_Synth) synth = nullptr;
    decltype(&espeak_Terminate) terminate = nullptr;
};

// The static is filled once, even if both threads ask at the same time. A failed load is kept as
// well: a library installed while the program runs is found after a restart.
const Espeak *espeak()
{
    static const Espeak calls = [] {
        Espeak c;
        // This object goes away at the end of the block, but that does not unload the library, so
        // the addresses stay good.
        QLibrary library(QStringLiteral(PRAKTIKA_ESPEAK_FILE));
        if (!library.load())
            return c;
        const auto take = [&library](auto &call, const char *name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(library.resolve(name));
            return call != nullptr;
        };
        // All or nothing: if one call is missing the whole table is returned empty, so a non-null
        // initialize vouches for the other five.
        if (!(take(c.initialize, "espeak_Initialize") && take(c.setSynthCallback, "espeak_SetSynthCallback")
              && take(c.setVoiceByName, "espeak_SetVoiceByName") && take(c.setParameter, "espeak_SetParameter")
              && take(c.synth, "espeak_Synth") && take(c.terminate, "espeak_Terminate")))
            return Espeak{};
        return c;
    }();
    return calls.initialize ? &calls : nullptr;
}
#endif

// Lives on the speech thread, and its methods must run there: the espeak-ng state it drives is
// shared by the whole process and is used from this one thread.
class Worker : public QObject
{
public:
    explicit Worker(Synthesizer *owner) : m_owner(owner) {}

    void synthesize(int id, const QString &text, Synthesizer::Voice voice)
    {
#ifdef PRAKTIKA_WITH_ESPEAK
        QString problem;
        if (!ensureStarted(&problem)) {
            emit m_owner->failed(id, problem);
            return;
        }
        const Espeak *es = espeak();
        const char *name = voice == Synthesizer::Voice::Kazakh ? "kk" : "ru";
        // The library keeps its voice from one text to the next, so it is set for each request.
        if (es->setVoiceByName(name) != EE_OK) {
            emit m_owner->failed(id, voice == Synthesizer::Voice::Kazakh
                                         ? QStringLiteral("В синтезаторе речи нет казахского голоса (пакет espeak-ng-data).")
                                         : QStringLiteral("В синтезаторе речи нет русского голоса (пакет espeak-ng-data)."));
            return;
        }
        es->setParameter(espeakRATE, WordsPerMinute, 0);
        // On the stack, which works because synchronous mode returns from synth() after the last
        // callback. A mode that returned sooner would leave the callback a dead pointer.
        Request request{this, id, {}, false};
        request.audio.sampleRate = m_sampleRate;
        const QByteArray utf8 = text.toUtf8();
        // The size counts the closing zero byte, hence the + 1. The last argument comes back to
        // collect() as user_data of the events.
        const espeak_ERROR rc = es->synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                          espeakCHARS_UTF8, nullptr, &request);
        if (rc != EE_OK) {
            emit m_owner->failed(id, QStringLiteral("Синтезатор речи не смог произнести слово."));
            return;
        }
        emit m_owner->finished(id, request.audio);
#else
        Q_UNUSED(text)
        Q_UNUSED(voice)
        emit m_owner->failed(id, Synthesizer::unavailableReason());
#endif
    }

#ifdef PRAKTIKA_WITH_ESPEAK
    ~Worker() override
    {
        // A positive rate marks a started library; without a start there is nothing to end.
        if (m_sampleRate > 0)
            espeak()->terminate();
    }

private:
    struct Request
    {
        Worker *worker;
        int id;
        Audio audio;
        bool told;
    };

    // Called by espeak-ng within synth(), once for each piece of sound. The final call brings no
    // samples, and returning 0 asks it to go on.
    static int collect(short *wav, int count, espeak_EVENT *events)
    {
        auto *request = events ? static_cast<Request *>(events->user_data) : nullptr;
        if (!request)
            return 0;
        if (wav && count > 0) {
            // count is in samples and append() takes bytes: 1000 samples add 2000 bytes.
            request->audio.samples.append(reinterpret_cast<const char *>(wav), qsizetype(count) * 2);
            if (!request->told) {
                request->told = true;
                emit request->worker->m_owner->firstSamples(request->id);
            }
        }
        return 0;
    }

    // A failed start leaves m_sampleRate at 0, so the next request tries again; after a success
    // the call returns at once.
    bool ensureStarted(QString *problem)
    {
        if (m_sampleRate > 0)
            return true;
        const Espeak *es = espeak();
        if (!es) {
            *problem = Synthesizer::unavailableReason();
            return false;
        }
        // Short buffers: the first samples come out while the rest is made.
        const int rate = es->initialize(AUDIO_OUTPUT_SYNCHRONOUS, 50, nullptr, espeakINITIALIZE_DONT_EXIT);
        // The call returns the sample rate in Hz, or a negative number on failure. The flag passed
        // to it keeps the library from ending the whole program when its data are missing.
        if (rate <= 0) {
            *problem = QStringLiteral("Синтезатор речи espeak-ng не запустился: не найдены его данные (пакет espeak-ng-data).");
            return false;
        }
        es->setSynthCallback(&Worker::collect);
        m_sampleRate = rate;
        return true;
    }

    int m_sampleRate = 0;
#endif

private:
    // Signals are emitted on this object from the speech thread. It outlives the worker, which its
    // destructor deletes.
    Synthesizer *m_owner;
};

} // namespace

Synthesizer::Synthesizer(QObject *parent) : QObject(parent)
{
    // Audio travels between threads inside queued signals, which need the type to be registered.
    qRegisterMetaType<Audio>();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("speech"));
    // Made without a parent, since Qt does not move an object that has one to another thread.
    auto *worker = new Worker(this);
    worker->moveToThread(m_thread);
    m_worker = worker;
    m_thread->start();
}

Synthesizer::~Synthesizer()
{
    // The worker ends espeak-ng on its own thread, where it was started.
    QObject *worker = m_worker;
    // Waits its turn behind requests already queued, so those are finished first. It must not be
    // called from the speech thread, which would then wait for itself.
    QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    // After the deletion: once the event loop has ended, the blocking call above would not be
    // served.
    m_thread->quit();
    m_thread->wait();
}

Synthesizer *Synthesizer::instance()
{
    static Synthesizer *one = [] {
        auto *s = new Synthesizer(QCoreApplication::instance());
        return s;
    }();
    return one;
}

// Not a mere query: the first call loads the library, in the thread of the caller.
QString Synthesizer::unavailableReason()
{
#ifdef PRAKTIKA_WITH_ESPEAK
    if (!espeak())
        return QStringLiteral("Произношение недоступно: не найдена библиотека синтезатора речи espeak-ng "
                              "(пакет libespeak-ng1).");
    return {};
#else
    return QStringLiteral("Произношение недоступно: программа собрана без синтезатора речи espeak-ng "
                          "(пакет libespeak-ng-dev).");
#endif
}

// Returns before the sound exists. Requests are served in order and cannot be withdrawn: one no
// longer wanted is still synthesized, and the receiver has to ignore its id.
int Synthesizer::request(const QString &text, Voice voice)
{
    const int id = ++m_lastId;
    auto *worker = static_cast<Worker *>(m_worker);
    // The text is captured by value, as the caller's string may be gone when the worker gets to
    // it.
    QMetaObject::invokeMethod(worker, [worker, id, text, voice] { worker->synthesize(id, text, voice); },
                              Qt::QueuedConnection);
    return id;
}
