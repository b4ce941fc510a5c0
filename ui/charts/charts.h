#pragma once

#include "ui/charts/charts_module.h"

namespace Charts {

// The charts module's calls, loaded from beside the program at the first
// call; null where there is none (the program built without Qt Charts, or
// the module missing or broken): the windows then show their figures as
// text. A failure is not kept: the next call tries again.
const charts::module::Calls *calls();

} // namespace Charts
