// The spreadsheet calls: the second table of the module praktika_office.
#include "office/calc.h"
#include "office/calc_module.h"
#include "office/office_module.h"

#include "content/documents.h"
#include "data/sheetsize.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace office::calc {

namespace {

#ifdef PRAKTIKA_OFFICE_MODULE

struct Loaded
{
    QString folder;
    const module::Calls *calls = nullptr;
};

const module::Calls *calls(const Options &options, QString *error)
{
    static Loaded loaded;
    QString folder = options.moduleFolder.isEmpty() ? Content::programFolder() : options.moduleFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    if (loaded.calls && loaded.folder == folder)
        return loaded.calls;
    QLibrary library(folder + QLatin1String(office::module::FileName));
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto entry = reinterpret_cast<module::Entry>(library.resolve(module::EntryName));
    if (!entry) {
        if (error)
            *error = QStringLiteral("Таблицы ODS и XLSX недоступны: не удалось загрузить модуль «%1» из папки "
                                    "программы (%2). Файлы CSV читаются и пишутся и без него.")
                         .arg(QLatin1String(office::module::FileName), library.errorString());
        return nullptr;
    }
    const module::Calls *found = entry();
    if (!found || found->version != module::Version) {
        if (error)
            *error = QStringLiteral("Таблицы ODS и XLSX недоступны: модуль «%1» в папке программы от другой "
                                    "версии программы. Переустановите программу.")
                         .arg(library.fileName());
        return nullptr;
    }
    loaded = {folder, found};
    return found;
}

#else

const module::Calls *calls(const Options &, QString *error)
{
    if (error)
        *error = QStringLiteral("Таблицы ODS и XLSX недоступны: программа собрана без LibreOffice. Сохраните "
                                "таблицу в формате CSV (UTF-8) или установите LibreOffice Calc и пересоберите "
                                "программу.");
    return nullptr;
}

#endif

// The module's calls, where the office can be reached at all.
const module::Calls &reachable(const Options &options)
{
    QString error;
    const module::Calls *module = calls(options, &error);
    if (!module)
        throw OfficeError(error);
    if (officeExecutable().isEmpty())
        throw OfficeError(QStringLiteral("Для таблиц ODS и XLSX нужен LibreOffice Calc, а LibreOffice не установлен "
                                         "(в Debian — пакет libreoffice-calc). Файлы CSV (UTF-8) читаются и "
                                         "пишутся и без него."));
    return *module;
}

// The office runs in a folder of its own: it is given whole paths only.
QString wholePath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

module::ConversionResult run(module::Conversion conversion)
{
    const Options options = effectiveOptions();
    const module::Calls &module = reachable(options);
    const QString shown = conversion.from;
    conversion.from = wholePath(conversion.from);
    conversion.to = wholePath(conversion.to);
    const module::ConversionResult result = module.convert(options, conversion);
    if (result.tooLarge)
        throw OfficeError(Spreadsheet::tooLargeMessage(shown, {result.sheet, result.rows, result.columns, true}));
    return result;
}

} // namespace

QList<Spreadsheet::CellError> toCsv(const QString &from, const QString &to)
{
    module::Conversion c;
    c.from = from;
    c.to = to;
    c.maxRows = Spreadsheet::MaxRows;
    c.maxColumns = Spreadsheet::MaxColumns;
    c.outFilter = QStringLiteral("Text - txt - csv (StarCalc)");
    // ';' '"' UTF-8, from the first line; text cells quoted only where they
    // must be, contents as shown, results rather than formulas. The module
    // makes the first sheet the active one, which is the one written.
    c.outOptions = QStringLiteral("59,34,76,1,,0,false,true,true,false,false");
    return run(c).errors;
}

void toOds(const Spreadsheet::Sheet &sheet, const QString &to)
{
    const Options options = effectiveOptions();
    reachable(options).writeOds(options, sheet, wholePath(to));
}

void toFlatOds(const QString &from, const QString &to)
{
    module::Conversion c;
    c.from = from;
    c.to = to;
    c.outFilter = QStringLiteral("OpenDocument Spreadsheet Flat XML");
    run(c);
}

bool isAvailable()
{
    return calls(effectiveOptions(), nullptr) != nullptr;
}

} // namespace office::calc
