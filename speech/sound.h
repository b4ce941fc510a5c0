#pragma once

#include "speech/sound_module.h"

#include <QString>

namespace Sound {

#ifdef PRAKTIKA_WITH_MULTIMEDIA
// The sound module's calls, loaded from beside the program at the first
// call; null, with the reason in Russian in *why, when the module is missing
// or broken. A failure is not kept: the next call tries again.
const sound::module::Calls *calls(QString *why);
#endif

} // namespace Sound
