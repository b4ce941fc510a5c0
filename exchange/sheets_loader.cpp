// The program's side of the spreadsheet module: loaded from beside the
// program the first time a file is written or measured.
#include "exchange/sheets_module.h"

#include "content/documents.h"

#include <QLibrary>

namespace Spreadsheet::module {

#ifdef PRAKTIKA_SHEETS_MODULE

const Calls *calls(QString *error)
{
    // A failure is not kept: the next call tries again.
    static const Calls *loaded = nullptr;
    if (loaded)
        return loaded;
    QLibrary library(Content::programFolder() + QLatin1String(FileName));
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto entry = reinterpret_cast<Entry>(library.resolve(EntryName));
    if (!entry) {
        if (error)
            *error = QStringLiteral("не удалось загрузить модуль «%1» из папки программы (%2)")
                         .arg(QLatin1String(FileName), library.errorString());
        return nullptr;
    }
    const Calls *found = entry();
    if (!found || found->version != Version) {
        if (error)
            *error = QStringLiteral("модуль «%1» в папке программы от другой версии программы; переустановите "
                                    "программу")
                         .arg(library.fileName());
        return nullptr;
    }
    loaded = found;
    return found;
}

#else

const Calls *calls(QString *error)
{
    if (error)
        *error = QStringLiteral("программа собрана без библиотеки libzip");
    return nullptr;
}

#endif

} // namespace Spreadsheet::module
