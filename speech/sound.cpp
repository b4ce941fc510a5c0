// Playing and recording go to the module praktika_sound, loaded from beside
// the program on first use. Built without Qt Multimedia there is none:
// the player and the recorder say so themselves.
#include "speech/sound.h"

#include "content/documents.h"

#include <QLibrary>

namespace Sound {

#ifdef PRAKTIKA_WITH_MULTIMEDIA

const sound::module::Calls *calls(QString *why)
{
    static const sound::module::Calls *loaded = nullptr;
    if (loaded)
        return loaded;
    QLibrary library(Content::programFolder() + QLatin1String(sound::module::FileName));
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto entry = reinterpret_cast<sound::module::Entry>(library.resolve(sound::module::EntryName));
    if (!entry) {
        *why = QStringLiteral("Звук и запись недоступны: не удалось загрузить модуль «%1» из папки программы (%2).")
                   .arg(QLatin1String(sound::module::FileName), library.errorString());
        return nullptr;
    }
    const sound::module::Calls *found = entry();
    if (!found || found->version != sound::module::Version) {
        *why = QStringLiteral("Звук и запись недоступны: модуль «%1» в папке программы («%2») от другой версии "
                              "программы. Переустановите программу.")
                   .arg(QLatin1String(sound::module::FileName), library.fileName());
        return nullptr;
    }
    loaded = found;
    return found;
}

#endif

} // namespace Sound
