// The spreadsheet calls: the second table of the module praktika_office.
#include "office/calc.h"
#include "office/calc_module.h"
#include "office/office_module.h"

#include "content/documents.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace office::calc {

namespace {

#ifdef PRAKTIKA_OFFICE_MODULE

// The last module table obtained, together with the folder it came from, so that a change of
// folder is noticed.
struct Loaded
{
    QString folder;
    const module::Calls *calls = nullptr;
};

// Returns the module's call table, or null with the reason in error when the caller passed one.
// Only a success is remembered, so after a failure the next call tries to load again.
const module::Calls *calls(const Options &options, QString *error)
{
    static Loaded loaded;
    // The closing slash is added before the comparison with the cached folder: "/opt/app" and
    // "/opt/app/" count as the same place, and the file name can simply be appended.
    QString folder = options.moduleFolder.isEmpty() ? Content::programFolder() : options.moduleFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    if (loaded.calls && loaded.folder == folder)
        return loaded.calls;
    QLibrary library(folder + QLatin1String(office::module::FileName));
    // The cached pointer comes from the module and outlives this local QLibrary object, so the
    // module has to stay in memory.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    // resolve loads the library on demand and gives null both when the file cannot be loaded and
    // when it lacks the entry symbol, so one check covers both cases.
    const auto entry = reinterpret_cast<module::Entry>(library.resolve(module::EntryName));
    if (!entry) {
        if (error)
            *error = QStringLiteral("Таблицы ODS и XLSX не читаются: не удалось загрузить модуль «%1» из папки "
                                    "программы (%2). Сохраните таблицу в формате CSV (UTF-8): он читается и без "
                                    "этого модуля.")
                         .arg(QLatin1String(office::module::FileName), library.errorString());
        return nullptr;
    }
    // The version must match exactly, and it is compared before any function in the table is
    // called: another layout would make those calls undefined.
    const module::Calls *found = entry();
    if (!found || found->version != module::Version) {
        if (error)
            *error = QStringLiteral("Таблицы ODS и XLSX не читаются: модуль «%1» в папке программы от другой "
                                    "версии программы. Переустановите программу или сохраните таблицу в формате "
                                    "CSV (UTF-8).")
                         .arg(library.fileName());
        return nullptr;
    }
    loaded = {folder, found};
    return found;
}

#else

// Same signature as the loading variant, so the functions below compile unchanged; here each
// attempt ends in this message.
const module::Calls *calls(const Options &, QString *error)
{
    if (error)
        *error = QStringLiteral("Таблицы ODS и XLSX не читаются: программа собрана без LibreOffice. Сохраните "
                                "таблицу в формате CSV (UTF-8) или установите LibreOffice Calc (в Debian — пакет "
                                "libreoffice-calc) и пересоберите программу.");
    return nullptr;
}

#endif

// The module's calls, where the office can be reached at all.
const module::Calls &reachable(const Options &options)
{
    // The module is tried first, so its error takes precedence over the one about LibreOffice not
    // being installed.
    QString error;
    const module::Calls *module = calls(options, &error);
    if (!module)
        throw OfficeError(error);
    if (officeExecutable().isEmpty())
        throw OfficeError(QStringLiteral("Чтобы прочитать таблицу ODS или XLSX, нужен LibreOffice Calc, а LibreOffice "
                                         "не установлен (в Debian — пакет libreoffice-calc). Сохраните таблицу в "
                                         "формате CSV (UTF-8) и повторите: CSV читается и без LibreOffice."));
    return *module;
}

// The office runs in a folder of its own: it is given whole paths only.
QString wholePath(const QString &path)
{
    // Relative paths are resolved against this program's current folder: "marks.ods" in
    // /home/class becomes /home/class/marks.ods. The file need not exist yet, which matters for
    // the target of a conversion.
    return QFileInfo(path).absoluteFilePath();
}

// Takes the request by value, so making its paths absolute leaves the caller's copy alone. The
// options are fetched once, so the module is chosen and the conversion run with the same set.
module::ConversionResult run(module::Conversion conversion)
{
    const Options options = effectiveOptions();
    const module::Calls &module = reachable(options);
    conversion.from = wholePath(conversion.from);
    conversion.to = wholePath(conversion.to);
    return module.convert(options, conversion);
}

} // namespace

CsvResult toCsv(const QString &from, const QString &to, qint64 maxRows, qint64 maxColumns)
{
    module::Conversion c;
    c.from = from;
    c.to = to;
    c.maxRows = maxRows;
    c.maxColumns = maxColumns;
    // The filter decides how outOptions is read: as fields told apart by position, so the empty
    // one must keep its comma. The first two are character codes, 59 for ';' and 34 for '"'.
    c.outFilter = QStringLiteral("Text - txt - csv (StarCalc)");
    // ';' '"' UTF-8, from the first line; text cells quoted only where they
    // must be, contents as shown, results rather than formulas. The module
    // makes the first sheet the active one, which is the one written.
    c.outOptions = QStringLiteral("59,34,76,1,,0,false,true,true,false,false");
    return run(c);
}

// Sets no bounds and no filter options, leaving Conversion's defaults, and drops the result: the
// caller learns of a failure only through an exception.
void toFlatOds(const QString &from, const QString &to)
{
    module::Conversion c;
    c.from = from;
    c.to = to;
    c.outFilter = QStringLiteral("OpenDocument Spreadsheet Flat XML");
    run(c);
}

// Passes no error string, as only the outcome counts. It does not look for LibreOffice itself, so
// toCsv can still throw after a true answer. A successful check leaves the module loaded and
// cached for later conversions.
bool isAvailable()
{
    return calls(effectiveOptions(), nullptr) != nullptr;
}

} // namespace office::calc
