# The spreadsheet calls: a second entry point of the office module, with the
# UNO headers of the spreadsheet types generated beside the word processor's.
set(_calc_types
    com.sun.star.beans.PropertyValue
    com.sun.star.beans.XPropertySet
    com.sun.star.container.XIndexAccess
    com.sun.star.container.XNamed
    com.sun.star.document.MacroExecMode
    com.sun.star.document.UpdateDocMode
    com.sun.star.frame.XController
    com.sun.star.frame.XModel
    com.sun.star.frame.XStorable
    com.sun.star.io.IOException
    com.sun.star.lang.DisposedException
    com.sun.star.lang.IllegalArgumentException
    com.sun.star.lang.XComponent
    com.sun.star.lang.XMultiComponentFactory
    com.sun.star.frame.Desktop
    com.sun.star.sheet.FormulaResult
    com.sun.star.sheet.XCellRangeAddressable
    com.sun.star.sheet.XCellRangesQuery
    com.sun.star.sheet.XSheetCellCursor
    com.sun.star.sheet.XSheetCellRanges
    com.sun.star.sheet.XUsedAreaCursor
    com.sun.star.sheet.XSpreadsheet
    com.sun.star.sheet.XSpreadsheetDocument
    com.sun.star.sheet.XSpreadsheetView
    com.sun.star.sheet.XSpreadsheets
    com.sun.star.table.CellRangeAddress
    com.sun.star.table.XCell
    com.sun.star.table.XCellRange
    com.sun.star.text.XTextRange
    com.sun.star.util.XCloseable
)
set(_calc_out ${CMAKE_CURRENT_BINARY_DIR}/uno_calc_include)
praktika_uno_headers(praktika_uno_calc_headers ${_calc_out} spreadsheet ${_calc_types})
add_dependencies(praktika_office praktika_uno_calc_headers)
target_sources(praktika_office PRIVATE calc_module.h calc_uno.cpp)
# After the word processor's headers: the types both use come from there.
target_include_directories(praktika_office SYSTEM AFTER PRIVATE ${_calc_out})
set_source_files_properties(calc_loader.cpp TARGET_DIRECTORY praktika_core
    PROPERTIES COMPILE_DEFINITIONS PRAKTIKA_OFFICE_MODULE)
