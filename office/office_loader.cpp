// The word-processor calls of the program: they go to the module
// praktika_office, loaded from beside the program on first use.
#include "office/office.h"
#include "office/office_module.h"

#include "content/documents.h"

#include <QLibrary>

namespace office {

namespace {

#ifdef PRAKTIKA_OFFICE_MODULE

struct Module
{
    QString folder;
    const module::Calls *calls = nullptr;
};

// The module that loaded last; it stays loaded for the rest of the run, so
// the office it started can still be ended through it.
Module &loaded()
{
    static Module module;
    return module;
}

QString moduleFolder(const Options &options)
{
    if (options.moduleFolder.isEmpty())
        return Content::programFolder();
    return options.moduleFolder.endsWith(u'/') ? options.moduleFolder : options.moduleFolder + u'/';
}

// The module's calls, loading it when not yet loaded from that folder. A
// failure is not kept: the next call tries again.
const module::Calls *calls(const Options &options, QString *error)
{
    const QString folder = moduleFolder(options);
    Module &module = loaded();
    if (module.calls && module.folder == folder)
        return module.calls;
    QLibrary library(folder + QLatin1String(module::FileName));
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto entry = reinterpret_cast<module::Entry>(library.resolve(module::EntryName));
    if (!entry) {
        if (error)
            *error = QStringLiteral("Текстовый процессор недоступен: не удалось загрузить модуль «%1» из папки "
                                    "программы (%2).")
                         .arg(QLatin1String(module::FileName), library.errorString());
        return nullptr;
    }
    const module::Calls *found = entry();
    if (!found || found->version != module::Version) {
        if (error)
            *error = QStringLiteral("Текстовый процессор недоступен: модуль «%1» в папке программы («%2») "
                                    "от другой версии программы. Переустановите программу.")
                         .arg(QLatin1String(module::FileName), library.fileName());
        return nullptr;
    }
    module = {folder, found};
    return found;
}

#else

// Built without the office's SDK: there is no module to load.
const module::Calls *calls(const Options &, QString *error)
{
    if (error)
        *error = QStringLiteral("Текстовый процессор недоступен: программа собрана без поддержки "
                                "LibreOffice Writer. Установите LibreOffice и пересоберите программу.");
    return nullptr;
}

#endif

} // namespace

std::unique_ptr<Application> createApplication()
{
    const Options options = effectiveOptions();
    QString error;
    const module::Calls *module = calls(options, &error);
    if (!module)
        throw OfficeError(error);
    return module->createApplication(options);
}

bool isAvailable()
{
    return calls(effectiveOptions(), nullptr) != nullptr;
}

QString officeExecutable()
{
    const module::Calls *module = calls(effectiveOptions(), nullptr);
    return module ? module->officeExecutable() : QString();
}

namespace {

void endStarted(bool unlessShowing)
{
#ifdef PRAKTIKA_OFFICE_MODULE
    // Only a module already loaded can have started an office.
    if (const module::Calls *module = loaded().calls)
        module->terminateStartedOffice(effectiveOptions(), unlessShowing);
#else
    Q_UNUSED(unlessShowing);
#endif
}

} // namespace

void terminateStartedOffice()
{
    endStarted(false);
}

void endStartedOffice()
{
    endStarted(true);
}

} // namespace office
