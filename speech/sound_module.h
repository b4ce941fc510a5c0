#pragma once

// Between the program and its sound module (praktika_sound, built on Qt
// Multimedia and loaded from beside the program at the first sound played
// or recorded): the module's one entry point hands out a table of its calls.

#include <functional>

class QIODevice;
class QObject;

namespace sound::module {

// Raised whenever the table changes, so that a module left over from another
// build is refused rather than called wrongly.
constexpr int Version = 1;

// How a recording's samples come: the first channel of each frame is taken.
enum SampleFormat { Int16 = 0, UInt8, Int32, Float };

// A recording begun: the source (owned by the parent given) and the device
// its samples are read from; a null device when the microphone did not start.
struct Recording
{
    QObject *source = nullptr;
    QIODevice *device = nullptr;
    int sampleRate = 0;
    int channels = 1;
    SampleFormat format = Int16;
};

struct Calls
{
    int version; // first, so that any module's can be read
    bool (*hasOutput)();
    bool (*hasInput)();
    // A sink for mono 16-bit samples at sampleRate on the default output,
    // owned by parent; ended(sink, failed) is told when what it plays is
    // played out, or failed when the output stopped on an error.
    QObject *(*createSink)(int sampleRate, QObject *parent, std::function<void(QObject *sink, bool failed)> ended);
    void (*startPlaying)(QObject *sink, QIODevice *samples);
    void (*stopPlaying)(QObject *sink);
    // Records from the default microphone, mono 16-bit at 22,050 Hz where it
    // takes that, else in its own format.
    Recording (*record)(QObject *parent);
    void (*stopRecording)(QObject *source);
};

using Entry = const Calls *(*)();
inline constexpr char EntryName[] = "praktika_sound_calls";
inline constexpr char FileName[] = "praktika_sound";

} // namespace sound::module
