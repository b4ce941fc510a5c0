#include "data/servernotify.h"

namespace ServerNotify {

QStringList statements()
{
    return {};
}

} // namespace ServerNotify
