// The windows' charts go to the module praktika_charts, loaded from beside
// the program on first use.
#include "ui/charts/charts.h"

#include "content/documents.h"

#include <QLibrary>

namespace Charts {

const charts::module::Calls *calls()
{
#ifdef PRAKTIKA_WITH_CHARTS
    static const charts::module::Calls *loaded = nullptr;
    if (loaded)
        return loaded;
    QLibrary library(Content::programFolder() + QLatin1String(charts::module::FileName));
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto entry = reinterpret_cast<charts::module::Entry>(library.resolve(charts::module::EntryName));
    const charts::module::Calls *found = entry ? entry() : nullptr;
    if (!found || found->version != charts::module::Version) {
        qWarning("praktika: the charts module cannot be used: %s", qPrintable(library.errorString()));
        return nullptr;
    }
    loaded = found;
    return found;
#else
    return nullptr;
#endif
}

} // namespace Charts
