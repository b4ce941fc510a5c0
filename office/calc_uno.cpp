// The spreadsheet calls of the office module: a file loaded by the office
// through its filters and stored through another; nothing is shown.
#include "office/calc_module.h"
#include "office/office_uno.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/IOException.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <QDir>
#include <QUrl>

#include <utility>
#include <vector>

using namespace com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace office::calc {

namespace {

using uno::fromUno;
using uno::toUno;

QString urlOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Builds the named arguments that both the load and the store take. The names must be plain ASCII,
// since they are converted with createFromAscii; the values may be of any UNO type.
css::uno::Sequence<beans::PropertyValue> properties(const std::vector<std::pair<const char *, css::uno::Any>> &values)
{
    css::uno::Sequence<beans::PropertyValue> out(sal_Int32(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        out.getArray()[i].Name = OUString::createFromAscii(values[i].first);
        out.getArray()[i].Value = values[i].second;
    }
    return out;
}

// Closes the document whatever happens to the conversion.
class Closer
{
public:
    explicit Closer(Reference<lang::XComponent> document) : m_document(std::move(document)) {}
    // An exception must not leave a destructor: during the unwinding of another one it would end
    // the program. So any UNO failure stops here, a refused close included.
    ~Closer()
    {
        try {
            const Reference<util::XCloseable> closeable(m_document, UNO_QUERY);
            // close() is preferred because it lets others using the document object first; true
            // hands the duty of closing to whoever objects. dispose() is the fallback for
            // components that cannot be closed that way.
            if (closeable.is())
                closeable->close(true);
            else if (m_document.is())
                m_document->dispose();
        } catch (const css::uno::Exception &) {
            // Gone already with the office: nothing left to close.
        }
    }
    // A copy would close the same document a second time.
    Closer(const Closer &) = delete;
    Closer &operator=(const Closer &) = delete;

private:
    Reference<lang::XComponent> m_document;
};

// The first sheet: the one a CSV is written of. A file keeps the sheet that
// was active when it was saved, which may be any.
Reference<sheet::XSpreadsheet> firstSheet(const Reference<lang::XComponent> &document)
{
    const Reference<sheet::XSpreadsheetDocument> spreadsheet(document, UNO_QUERY_THROW);
    const Reference<container::XIndexAccess> sheets(spreadsheet->getSheets(), UNO_QUERY_THROW);
    // An empty reference stands for no sheet; both callers test it with is() before use.
    if (sheets->getCount() == 0)
        return {};
    return Reference<sheet::XSpreadsheet>(sheets->getByIndex(0), UNO_QUERY_THROW);
}

// Must run before the store, because the CSV filter writes the active sheet. A document without a
// model, controller or spreadsheet view is left as it is and the conversion goes on.
void activateFirstSheet(const Reference<lang::XComponent> &document)
{
    const Reference<sheet::XSpreadsheet> sheet = firstSheet(document);
    const Reference<frame::XModel> model(document, UNO_QUERY);
    if (!sheet.is() || !model.is())
        return;
    const Reference<sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
    if (view.is())
        view->setActiveSheet(sheet);
}

// Writes document to the file to; a folder or a disk that refuses it is said so.
void store(const Reference<lang::XComponent> &document, const QString &to,
           const css::uno::Sequence<beans::PropertyValue> &storeProperties)
{
    const Reference<frame::XStorable> storable(document, UNO_QUERY_THROW);
    try {
        // storeToURL writes a copy and leaves the document's own location alone, so it also works
        // on a document loaded read-only.
        storable->storeToURL(toUno(urlOf(to)), storeProperties);
    } catch (const io::IOException &e) {
        // Only input and output failures get this message. A lost connection is a different
        // exception and passes on to convert, which words it itself.
        throw OfficeError(QStringLiteral("LibreOffice не смог записать файл «%1»: папка недоступна для записи или "
                                         "на диске нет места.")
                              .arg(QDir::toNativeSeparators(to)) +
                          uno::detailOf(e));
    }
}

// Whether the office has Calc at all: a document of Calc's can be made.
bool hasCalc(const Reference<css::uno::XComponentContext> &context)
{
    try {
        // Creating the document is the test: an office without the component either gives nothing
        // or throws, and both count as no. The answer only chooses which message convert gives.
        const Reference<lang::XComponent> document(context->getServiceManager()->createInstanceWithContext(
                                                       OUString("com.sun.star.sheet.SpreadsheetDocument"), context),
                                                   UNO_QUERY);
        if (!document.is())
            return false;
        // The trial document has no other owner, so it is released at once.
        document->dispose();
        return true;
    } catch (const css::uno::Exception &) {
        return false;
    }
}

// Most cells with errors listed; a sheet full of them needs no more to be fixed.
constexpr int MostErrorCells = 10000;

// The filled area of the first sheet and its cells whose formulas failed.
void measure(const Reference<sheet::XSpreadsheet> &sheet, module::ConversionResult &result)
{
    const Reference<sheet::XSheetCellCursor> cursor = sheet->createCursor();
    // With false the cursor shrinks to the last used cell instead of stretching to it, so its
    // address is the end of the filled area.
    Reference<sheet::XUsedAreaCursor>(cursor, UNO_QUERY_THROW)->gotoEndOfUsedArea(false);
    const table::CellRangeAddress end = Reference<sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
    // Addresses count from 0 and sizes from A1, so empty leading rows and columns are included. A
    // last used cell C10 has EndRow 9 and EndColumn 2, giving 10 rows and 3 columns.
    result.rows = qint64(end.EndRow) + 1;
    result.columns = qint64(end.EndColumn) + 1;
    result.sheet = fromUno(Reference<container::XNamed>(sheet, UNO_QUERY_THROW)->getName());

    // The office picks out the failed formulas itself and returns them as ranges, so the program
    // need not ask about each cell of the sheet across the process border.
    const Reference<sheet::XSheetCellRanges> failed =
        Reference<sheet::XCellRangesQuery>(sheet, UNO_QUERY_THROW)->queryFormulaCells(sheet::FormulaResult::ERROR);
    const Reference<table::XCellRange> cells(sheet, UNO_QUERY_THROW);
    for (const table::CellRangeAddress &range : failed->getRangeAddresses()) {
        // Both ends of a range belong to it: B2:B4 gives rows 1 to 3 in column 1, three entries.
        // The positions are relative to the sheet, so they serve getCellByPosition unchanged,
        // column first.
        for (sal_Int32 row = range.StartRow; row <= range.EndRow; ++row)
            for (sal_Int32 column = range.StartColumn; column <= range.EndColumn; ++column) {
                // Tested before the append, so the list never exceeds the limit. The size and the
                // sheet name are set by then and remain valid when the list is cut short.
                if (result.errors.size() >= MostErrorCells)
                    return;
                // The text is what the cell displays, for example #DIV/0!.
                const Reference<text::XTextRange> text(cells->getCellByPosition(column, row), UNO_QUERY_THROW);
                result.errors.append({int(row), int(column), fromUno(text->getString())});
            }
    }
}

// Connects, loads, checks the kind of document, measures, then stores. Failures of UNO calls leave
// as OfficeError; a sheet that is too large is an ordinary result with tooLarge set.
module::ConversionResult convert(const Options &options, const module::Conversion &c)
{
    const QString shown = QDir::toNativeSeparators(c.from);
    module::ConversionResult result;
    try {
        const Reference<css::uno::XComponentContext> context = uno::connectContext(options, true);
        const Reference<frame::XDesktop2> desktop = frame::Desktop::create(context);
        std::vector<std::pair<const char *, css::uno::Any>> load{
            {"Hidden", css::uno::Any(true)},
            {"ReadOnly", css::uno::Any(true)},
            // A teacher's file from anywhere: none of its macros run and it
            // fetches nothing from outside.
            {"MacroExecutionMode", css::uno::Any(document::MacroExecMode::NEVER_EXECUTE)},
            {"UpdateDocMode", css::uno::Any(document::UpdateDocMode::NO_UPDATE)},
        };
        Reference<lang::XComponent> document;
        try {
            // The _blank target gives the file a frame of its own, so no document already open in
            // that office is replaced.
            document = desktop->loadComponentFromURL(toUno(urlOf(c.from)), OUString("_blank"), 0, properties(load));
        } catch (const lang::IllegalArgumentException &e) {
            throw OfficeError(QStringLiteral("LibreOffice не смог открыть файл «%1»: его формат не распознан.")
                                  .arg(shown) +
                              uno::detailOf(e));
        } catch (const io::IOException &e) {
            throw OfficeError(QStringLiteral("LibreOffice не смог прочитать файл «%1»: файл повреждён или "
                                             "недоступен.")
                                  .arg(shown) +
                              uno::detailOf(e));
        }
        // The loader may also report failure by returning nothing, without an exception.
        if (!document.is())
            throw OfficeError(QStringLiteral("LibreOffice не смог открыть файл «%1»: файл повреждён или его "
                                             "формат не распознан.")
                                  .arg(shown));
        // From here every way out closes the document, early returns and exceptions included.
        Closer closer(document);
        if (c.mustBeSpreadsheet && !Reference<sheet::XSpreadsheetDocument>(document, UNO_QUERY).is()) {
            if (!hasCalc(context))
                throw OfficeError(QStringLiteral("Файл «%1» не прочитан: для таблиц нужен LibreOffice Calc, а он не "
                                                 "установлен (в Debian — пакет libreoffice-calc).")
                                      .arg(shown));
            throw OfficeError(QStringLiteral("Файл «%1» не является таблицей ODS/XLSX: LibreOffice открыл его как "
                                             "документ другого рода (текст, рисунок или презентацию).")
                                  .arg(shown));
        }
        // Other documents skip the measuring and the size limits and go straight to the store.
        if (c.mustBeSpreadsheet) {
            activateFirstSheet(document);
            if (const Reference<sheet::XSpreadsheet> sheet = firstSheet(document); sheet.is())
                measure(sheet, result);
            // The limits themselves still fit: with maxRows 1000 and maxColumns 50, a sheet of
            // 1000 by 50 is stored and one of 1001 rows is not. At maxRows 0 neither limit is
            // tested.
            result.tooLarge = c.maxRows > 0 && (result.rows > c.maxRows || result.columns > c.maxColumns);
            if (result.tooLarge)
                return result;
        }
        // Reached only after all checks, so a refused file leaves the target untouched. Overwrite
        // lets an existing target be replaced.
        store(document, c.to,
              properties({{"FilterName", css::uno::Any(toUno(c.outFilter))},
                          {"FilterOptions", css::uno::Any(toUno(c.outOptions))},
                          {"Overwrite", css::uno::Any(true)}}));
    } catch (const lang::DisposedException &e) {
        // This handler must stand before the general one, which would otherwise catch the lost
        // connection too. An OfficeError thrown above is no UNO exception and passes both
        // unchanged.
        throw OfficeError(QStringLiteral("Связь с LibreOffice потеряна при обработке файла «%1»: LibreOffice "
                                         "завершил работу. Повторите попытку.")
                              .arg(shown) +
                          uno::detailOf(e));
    } catch (const css::uno::Exception &e) {
        throw OfficeError(QStringLiteral("LibreOffice не смог обработать файл «%1».").arg(shown) + uno::detailOf(e));
    }
    return result;
}

} // namespace

} // namespace office::calc

// C linkage keeps the name unmangled, so that it can be looked up as the text in EntryName; the
// two must stay equal. The table belongs to the module and must not be freed.
extern "C" Q_DECL_EXPORT const office::calc::module::Calls *praktika_calc_calls()
{
    // The values follow the field order of Calls. The version is fixed when the module is built,
    // which lets a caller compare it with its own before using convert.
    static const office::calc::module::Calls calls{office::calc::module::Version, office::calc::convert};
    return &calls;
}
