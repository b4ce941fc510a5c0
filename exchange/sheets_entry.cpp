// The one entry point of the module praktika_sheets.
#include "exchange/sheets_module.h"

namespace Spreadsheet::module {

QString writeOds(const Sheet &sheet, const QString &path);
QString writeXlsx(const Sheet &sheet, const QString &path);
Measured measure(const QString &path);

} // namespace Spreadsheet::module

extern "C" Q_DECL_EXPORT const Spreadsheet::module::Calls *praktika_sheets_calls()
{
    using namespace Spreadsheet::module;
    static const Calls calls{Version, writeOds, writeXlsx, measure};
    return &calls;
}
