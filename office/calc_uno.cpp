// The spreadsheet calls of the office module: a file loaded by the office
// through its filters and stored through another, and a table stored as a
// new spreadsheet; nothing is shown.
#include "office/calc_module.h"
#include "office/office_uno.h"

#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/io/IOException.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRangeContainer.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include <QDate>
#include <QDateTime>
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

// Writes document to the file to; a folder or a disk that refuses it is said so.
void store(const Reference<lang::XComponent> &document, const QString &to,
           const css::uno::Sequence<beans::PropertyValue> &storeProperties)
{
    const Reference<frame::XStorable> storable(document, UNO_QUERY_THROW);
    try {
        storable->storeToURL(toUno(urlOf(to)), storeProperties);
    } catch (const io::IOException &e) {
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
        const Reference<lang::XComponent> document(context->getServiceManager()->createInstanceWithContext(
                                                       OUString("com.sun.star.sheet.SpreadsheetDocument"), context),
                                                   UNO_QUERY);
        if (!document.is())
            return false;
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
    Reference<sheet::XUsedAreaCursor>(cursor, UNO_QUERY_THROW)->gotoEndOfUsedArea(false);
    const table::CellRangeAddress end = Reference<sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
    result.rows = qint64(end.EndRow) + 1;
    result.columns = qint64(end.EndColumn) + 1;
    result.sheet = fromUno(Reference<container::XNamed>(sheet, UNO_QUERY_THROW)->getName());

    const Reference<sheet::XSheetCellRanges> failed =
        Reference<sheet::XCellRangesQuery>(sheet, UNO_QUERY_THROW)->queryFormulaCells(sheet::FormulaResult::ERROR);
    const Reference<table::XCellRange> cells(sheet, UNO_QUERY_THROW);
    for (const table::CellRangeAddress &range : failed->getRangeAddresses()) {
        for (sal_Int32 row = range.StartRow; row <= range.EndRow; ++row)
            for (sal_Int32 column = range.StartColumn; column <= range.EndColumn; ++column) {
                if (result.errors.size() >= MostErrorCells)
                    return;
                const Reference<text::XTextRange> text(cells->getCellByPosition(column, row), UNO_QUERY_THROW);
                result.errors.append({int(row), int(column), fromUno(text->getString())});
            }
    }
}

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
        if (c.mustBeSpreadsheet && !Reference<sheet::XSpreadsheetDocument>(document, UNO_QUERY).is()) {
            if (!hasCalc(context))
                throw OfficeError(QStringLiteral("Файл «%1» не прочитан: для таблиц нужен LibreOffice Calc, а он не "
                                                 "установлен (в Debian — пакет libreoffice-calc).")
                                      .arg(shown));
            throw OfficeError(QStringLiteral("Файл «%1» не является таблицей ODS/XLSX: LibreOffice открыл его как "
                                             "документ другого рода (текст, рисунок или презентацию).")
                                  .arg(shown));
        }
        if (c.mustBeSpreadsheet) {
            activateFirstSheet(document);
            if (const Reference<sheet::XSpreadsheet> sheet = firstSheet(document); sheet.is())
                measure(sheet, result);
            result.tooLarge = c.maxRows > 0 && (result.rows > c.maxRows || result.columns > c.maxColumns);
            if (result.tooLarge)
                return result;
        }
        store(document, c.to,
              properties({{"FilterName", css::uno::Any(toUno(c.outFilter))},
                          {"FilterOptions", css::uno::Any(toUno(c.outOptions))},
                          {"Overwrite", css::uno::Any(true)}}));
    } catch (const lang::DisposedException &e) {
        throw OfficeError(QStringLiteral("Связь с LibreOffice потеряна при обработке файла «%1»: LibreOffice "
                                         "завершил работу. Повторите попытку.")
                              .arg(shown) +
                          uno::detailOf(e));
    } catch (const css::uno::Exception &e) {
        throw OfficeError(QStringLiteral("LibreOffice не смог обработать файл «%1».").arg(shown) + uno::detailOf(e));
    }
    return result;
}

using Spreadsheet::Kind;

// What a column of the sheet needs besides its cells.
struct Column
{
    Kind kind = Kind::Text;
    std::vector<std::pair<sal_Int32, sal_Int32>> timed; // runs of rows of dates with a time of day
    css::uno::Any widest{OUString()};                   // the value with the longest text
    qsizetype widestLength = 0;
};

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// How many characters the number is shown with, near enough.
qsizetype numberLength(const QVariant &value)
{
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
        return value.toString().size();
    qlonglong n = value.toLongLong();
    qsizetype length = n < 0 ? 2 : 1;
    while (n /= 10)
        ++length;
    return length;
}

// The longest line of the text, which sets how wide its cell is shown.
qsizetype lineLength(const QString &text, bool &broken)
{
    qsizetype longest = 0, start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            return qMax(longest, text.size() - start);
        broken = true;
        longest = qMax(longest, end - start);
        start = end + 1;
    }
}

// The cell for the value: numbers and dates as Calc's numbers (a date as days
// since the document's null date), anything else as text, which Calc takes
// as it stands, never as a formula. An empty text leaves the cell empty.
css::uno::Any cellOf(const QVariant &value, sal_Int32 row, Column &column, const QDate &nullDate, bool &broken)
{
    if (!value.isValid() || value.isNull())
        return css::uno::Any(OUString());
    css::uno::Any cell;
    qsizetype length = 0;
    if (column.kind == Kind::Number && isNumber(value)) {
        cell <<= value.toDouble();
        length = numberLength(value);
    } else if (column.kind == Kind::Date && value.typeId() == QMetaType::QDate) {
        cell <<= double(nullDate.daysTo(value.toDate()));
        length = 10;
    } else if (column.kind == Kind::Date && value.typeId() == QMetaType::QDateTime) {
        const QDateTime at = value.toDateTime();
        const int ms = at.time().msecsSinceStartOfDay();
        cell <<= double(nullDate.daysTo(at.date())) + ms / 86400000.0;
        length = 10;
        if (ms != 0) {
            if (!column.timed.empty() && column.timed.back().second == row - 1)
                column.timed.back().second = row;
            else
                column.timed.emplace_back(row, row);
            length = 19;
        }
    } else {
        const QString text = value.toString();
        cell <<= toUno(text);
        length = lineLength(text, broken);
    }
    if (length > column.widestLength) {
        column.widest = cell;
        column.widestLength = length;
    }
    return cell;
}

// The key of the format code in the document, added when it has none.
sal_Int32 formatKey(const Reference<lang::XComponent> &document, const OUString &code)
{
    const Reference<util::XNumberFormatsSupplier> supplier(document, UNO_QUERY_THROW);
    const Reference<util::XNumberFormats> formats(supplier->getNumberFormats(), UNO_QUERY_THROW);
    const lang::Locale english(OUString("en"), OUString("US"), OUString());
    const sal_Int32 key = formats->queryKey(code, english, false);
    return key >= 0 ? key : formats->addNew(code, english);
}

Reference<table::XCellRange> rangeOf(const Reference<sheet::XSpreadsheet> &sheet, sal_Int32 left, sal_Int32 top,
                                     sal_Int32 right, sal_Int32 bottom)
{
    return Reference<table::XCellRange>(sheet, UNO_QUERY_THROW)->getCellRangeByPosition(left, top, right, bottom);
}

using Rows = css::uno::Sequence<css::uno::Sequence<css::uno::Any>>;

void setData(const Reference<table::XCellRange> &range, const Rows &rows)
{
    Reference<sheet::XCellRangeData>(range, UNO_QUERY_THROW)->setDataArray(rows);
}

// The whole table goes into the document in one call: Calc then fills its
// columns at once, where a call per cell or row costs a round trip each.
void fill(const Reference<lang::XComponent> &document, const Spreadsheet::Sheet &table)
{
    sal_Int32 width = sal_Int32(table.titles.size());
    for (const QVariantList &row : table.rows)
        width = qMax(width, sal_Int32(row.size()));
    if (width == 0)
        return;
    const Reference<sheet::XSpreadsheet> sheet = firstSheet(document);
    if (!sheet.is())
        throw OfficeError(QStringLiteral("LibreOffice создал электронную таблицу без листов."));
    const Reference<beans::XPropertySet> settings(document, UNO_QUERY_THROW);
    util::Date null(30, 12, 1899);
    settings->getPropertyValue(OUString("NullDate")) >>= null;
    const QDate nullDate(null.Year, null.Month, null.Day);

    std::vector<Column> columns(static_cast<size_t>(width));
    for (sal_Int32 c = 0; c < width && c < table.kinds.size(); ++c)
        columns[size_t(c)].kind = table.kinds[c];
    const sal_Int32 count = sal_Int32(table.rows.size());
    std::vector<sal_Int32> broken; // rows with a line break in a cell
    Rows rows(count + 1);
    css::uno::Sequence<css::uno::Any> *out = rows.getArray();
    out[0] = css::uno::Sequence<css::uno::Any>(width);
    bool titleBroken = false;
    for (sal_Int32 c = 0; c < width; ++c) {
        const QString title = c < table.titles.size() ? table.titles[c] : QString();
        lineLength(title, titleBroken);
        out[0].getArray()[c] <<= toUno(title);
    }
    if (titleBroken)
        broken.push_back(0);
    for (sal_Int32 r = 0; r < count; ++r) {
        const QVariantList &values = table.rows[r];
        out[r + 1] = css::uno::Sequence<css::uno::Any>(width);
        css::uno::Any *cells = out[r + 1].getArray();
        bool rowBroken = false;
        for (sal_Int32 c = 0; c < width; ++c)
            cells[c] = c < values.size() ? cellOf(values[c], r + 1, columns[size_t(c)], nullDate, rowBroken)
                                         : css::uno::Any(OUString());
        if (rowBroken)
            broken.push_back(r + 1);
    }

    for (sal_Int32 c = 0; c < width && count > 0; ++c) {
        const Column &column = columns[size_t(c)];
        if (column.kind != Kind::Date)
            continue;
        const Reference<beans::XPropertySet> cells(rangeOf(sheet, c, 1, c, count), UNO_QUERY_THROW);
        cells->setPropertyValue(OUString("NumberFormat"), css::uno::Any(formatKey(document, OUString("YYYY-MM-DD"))));
        if (column.timed.empty())
            continue;
        // The dates with a time, wherever they are, in one call.
        css::uno::Sequence<table::CellRangeAddress> runs(sal_Int32(column.timed.size()));
        for (size_t i = 0; i < column.timed.size(); ++i)
            runs.getArray()[i] = table::CellRangeAddress(0, c, column.timed[i].first, c, column.timed[i].second);
        const Reference<lang::XMultiServiceFactory> factory(document, UNO_QUERY_THROW);
        const Reference<sheet::XSheetCellRangeContainer> timed(
            factory->createInstance(OUString("com.sun.star.sheet.SheetCellRanges")), UNO_QUERY_THROW);
        timed->addRangeAddresses(runs, false);
        Reference<beans::XPropertySet>(timed, UNO_QUERY_THROW)
            ->setPropertyValue(OUString("NumberFormat"),
                               css::uno::Any(formatKey(document, OUString("YYYY-MM-DD HH:MM:SS"))));
    }
    const Reference<beans::XPropertySet> header(rangeOf(sheet, 0, 0, width - 1, 0), UNO_QUERY_THROW);
    header->setPropertyValue(OUString("CharWeight"), css::uno::Any(float(awt::FontWeight::BOLD)));

    // Calc fits a column to its text by measuring every cell of it, which
    // takes seconds on a long register; so it measures the header and the
    // longest value of each column first, and the table then overwrites them.
    Rows sample(count > 0 ? 2 : 1);
    sample.getArray()[0] = out[0];
    if (count > 0) {
        sample.getArray()[1] = css::uno::Sequence<css::uno::Any>(width);
        for (sal_Int32 c = 0; c < width; ++c)
            sample.getArray()[1].getArray()[c] = columns[size_t(c)].widest;
    }
    setData(rangeOf(sheet, 0, 0, width - 1, count > 0 ? 1 : 0), sample);
    const Reference<table::XColumnRowRange> range(sheet, UNO_QUERY_THROW);
    const Reference<container::XIndexAccess> sheetColumns(range->getColumns(), UNO_QUERY_THROW);
    for (sal_Int32 c = 0; c < width; ++c) {
        const Reference<beans::XPropertySet> column(sheetColumns->getByIndex(c), UNO_QUERY_THROW);
        column->setPropertyValue(OUString("OptimalWidth"), css::uno::Any(true));
    }

    // Calc also measures every row it fills for its height, which takes
    // nearly as long as the filling itself. A line of text fits the row's default
    // height, so only the rows with a line break are measured, afterwards.
    const OUString adjustHeight("IsAdjustHeightEnabled");
    settings->setPropertyValue(adjustHeight, css::uno::Any(false));
    setData(rangeOf(sheet, 0, 0, width - 1, count), rows);
    settings->setPropertyValue(adjustHeight, css::uno::Any(true));
    for (size_t i = 0; i < broken.size();) {
        size_t last = i;
        while (last + 1 < broken.size() && broken[last + 1] == broken[last] + 1)
            ++last;
        const Reference<table::XColumnRowRange> run(rangeOf(sheet, 0, broken[i], 0, broken[last]), UNO_QUERY_THROW);
        Reference<beans::XPropertySet>(run->getRows(), UNO_QUERY_THROW)
            ->setPropertyValue(OUString("OptimalHeight"), css::uno::Any(true));
        i = last + 1;
    }
}

void writeOds(const Options &options, const Spreadsheet::Sheet &table, const QString &to)
{
    const QString target = QDir::toNativeSeparators(to);
    try {
        const Reference<css::uno::XComponentContext> context = uno::connectContext(options, true);
        // A document of its own, without a window or a view to keep up.
        Reference<lang::XComponent> document(context->getServiceManager()->createInstanceWithContext(
                                                 OUString("com.sun.star.sheet.SpreadsheetDocument"), context),
                                             UNO_QUERY);
        const Reference<frame::XLoadable> loadable(document, UNO_QUERY);
        if (!loadable.is())
            throw OfficeError(QStringLiteral("Файл «%1» не записан: для таблиц ODS нужен LibreOffice Calc (в Debian — "
                                             "пакет libreoffice-calc).")
                                  .arg(target));
        Closer closer(document);
        loadable->initNew();
        fill(document, table);
        // No preview picture: drawing it costs a good part of the store of
        // a long table, and only file managers show it.
        store(document, to,
              properties({{"FilterName", css::uno::Any(OUString("calc8"))},
                          {"Overwrite", css::uno::Any(true)},
                          {"NoThumbnail", css::uno::Any(true)}}));
    } catch (const lang::DisposedException &e) {
        throw OfficeError(QStringLiteral("Связь с LibreOffice потеряна при записи файла «%1»: LibreOffice "
                                         "завершил работу. Повторите попытку.")
                              .arg(target) +
                          uno::detailOf(e));
    } catch (const css::uno::Exception &e) {
        throw OfficeError(QStringLiteral("LibreOffice не смог записать файл «%1».").arg(target) + uno::detailOf(e));
    }
}

} // namespace

} // namespace office::calc

extern "C" Q_DECL_EXPORT const office::calc::module::Calls *praktika_calc_calls()
{
    static const office::calc::module::Calls calls{office::calc::module::Version, office::calc::convert,
                                                   office::calc::writeOds};
    return &calls;
}
