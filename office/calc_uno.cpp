// The spreadsheet calls of the office module: a file loaded by the office
// through its filters and stored through another, never shown.
#include "office/calc_module.h"
#include "office/office_uno.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/IOException.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <QDir>
#include <QUrl>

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
    ~Closer()
    {
        try {
            const Reference<util::XCloseable> closeable(m_document, UNO_QUERY);
            if (closeable.is())
                closeable->close(true);
            else if (m_document.is())
                m_document->dispose();
        } catch (const css::uno::Exception &) {
            // Gone already with the office: nothing left to close.
        }
    }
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
    if (sheets->getCount() == 0)
        return {};
    return Reference<sheet::XSpreadsheet>(sheets->getByIndex(0), UNO_QUERY_THROW);
}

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

// Bold first row, every used column as wide as its widest cell.
void tidy(const Reference<lang::XComponent> &document)
{
    const Reference<sheet::XSpreadsheet> sheet = firstSheet(document);
    if (!sheet.is())
        return;
    const Reference<table::XColumnRowRange> range(sheet, UNO_QUERY_THROW);
    const Reference<container::XIndexAccess> columns(range->getColumns(), UNO_QUERY_THROW);
    const Reference<table::XCellRange> cells(sheet, UNO_QUERY_THROW);
    // The header's cells: as many columns as have a title, at most 64.
    sal_Int32 used = 0;
    for (sal_Int32 c = 0; c < 64 && c < columns->getCount(); ++c) {
        const Reference<beans::XPropertySet> cell(cells->getCellByPosition(c, 0), UNO_QUERY_THROW);
        const Reference<table::XCell> asCell(cell, UNO_QUERY_THROW);
        if (asCell->getType() == table::CellContentType_EMPTY)
            break;
        used = c + 1;
    }
    if (used == 0)
        return;
    const Reference<beans::XPropertySet> header(cells->getCellRangeByPosition(0, 0, used - 1, 0), UNO_QUERY_THROW);
    header->setPropertyValue(OUString("CharWeight"), css::uno::Any(float(150)));
    for (sal_Int32 c = 0; c < used; ++c) {
        const Reference<beans::XPropertySet> column(columns->getByIndex(c), UNO_QUERY_THROW);
        column->setPropertyValue(OUString("OptimalWidth"), css::uno::Any(true));
    }
}

void convert(const Options &options, const module::Conversion &c)
{
    const QString shown = QDir::toNativeSeparators(c.from);
    const QString target = QDir::toNativeSeparators(c.to);
    try {
        const Reference<frame::XDesktop2> desktop = uno::connectDesktop(options, true);
        std::vector<std::pair<const char *, css::uno::Any>> load{
            {"Hidden", css::uno::Any(true)},
            {"ReadOnly", css::uno::Any(true)},
            // A teacher's file from anywhere: none of its macros run and it
            // fetches nothing from outside.
            {"MacroExecutionMode", css::uno::Any(document::MacroExecMode::NEVER_EXECUTE)},
            {"UpdateDocMode", css::uno::Any(document::UpdateDocMode::NO_UPDATE)},
        };
        if (!c.inFilter.isEmpty()) {
            load.push_back({"FilterName", css::uno::Any(toUno(c.inFilter))});
            load.push_back({"FilterOptions", css::uno::Any(toUno(c.inOptions))});
        }
        Reference<lang::XComponent> document;
        try {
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
        if (!document.is())
            throw OfficeError(QStringLiteral("LibreOffice не смог открыть файл «%1»: файл повреждён или его "
                                             "формат не распознан.")
                                  .arg(shown));
        Closer closer(document);
        if (c.mustBeSpreadsheet && !Reference<sheet::XSpreadsheetDocument>(document, UNO_QUERY).is())
            throw OfficeError(QStringLiteral("Файл «%1» открылся не как электронная таблица. Для таблиц ODS и "
                                             "XLSX нужен LibreOffice Calc (в Debian — пакет libreoffice-calc).")
                                  .arg(shown));
        if (c.mustBeSpreadsheet)
            activateFirstSheet(document);
        if (c.tidy)
            tidy(document);
        const Reference<frame::XStorable> storable(document, UNO_QUERY_THROW);
        try {
            storable->storeToURL(toUno(urlOf(c.to)),
                                 properties({{"FilterName", css::uno::Any(toUno(c.outFilter))},
                                             {"FilterOptions", css::uno::Any(toUno(c.outOptions))},
                                             {"Overwrite", css::uno::Any(true)}}));
        } catch (const io::IOException &e) {
            throw OfficeError(QStringLiteral("LibreOffice не смог записать файл «%1»: папка недоступна для "
                                             "записи или на диске нет места.")
                                  .arg(target) +
                              uno::detailOf(e));
        }
    } catch (const lang::DisposedException &e) {
        throw OfficeError(QStringLiteral("Связь с LibreOffice потеряна при обработке файла «%1»: LibreOffice "
                                         "завершил работу. Повторите попытку.")
                              .arg(shown) +
                          uno::detailOf(e));
    } catch (const css::uno::Exception &e) {
        throw OfficeError(QStringLiteral("LibreOffice не смог обработать файл «%1».").arg(shown) + uno::detailOf(e));
    }
}

} // namespace

} // namespace office::calc

extern "C" Q_DECL_EXPORT const office::calc::module::Calls *praktika_calc_calls()
{
    static const office::calc::module::Calls calls{office::calc::module::Version, office::calc::convert};
    return &calls;
}
