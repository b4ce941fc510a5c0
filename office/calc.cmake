# The spreadsheet calls: a second entry point of the office module, with the
# UNO headers of the spreadsheet types generated beside the word processor's.
set(_calc_types
    com.sun.star.beans.PropertyValue
    com.sun.star.beans.XPropertySet
    com.sun.star.container.XIndexAccess
    com.sun.star.document.MacroExecMode
    com.sun.star.document.UpdateDocMode
    com.sun.star.frame.XController
    com.sun.star.frame.XModel
    com.sun.star.frame.XStorable
    com.sun.star.io.IOException
    com.sun.star.lang.DisposedException
    com.sun.star.lang.IllegalArgumentException
    com.sun.star.lang.XComponent
    com.sun.star.sheet.XSpreadsheet
    com.sun.star.sheet.XSpreadsheetDocument
    com.sun.star.sheet.XSpreadsheetView
    com.sun.star.sheet.XSpreadsheets
    com.sun.star.table.CellContentType
    com.sun.star.table.XCell
    com.sun.star.table.XCellRange
    com.sun.star.table.XColumnRowRange
    com.sun.star.table.XTableColumns
    com.sun.star.util.XCloseable
)
list(JOIN _calc_types ";" _calc_type_list)
set(_calc_out ${CMAKE_CURRENT_BINARY_DIR}/uno_calc_include)
set(_calc_stamp ${_calc_out}/generated.stamp)
add_custom_command(
    OUTPUT ${_calc_stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_calc_out}
    COMMAND ${LIBREOFFICE_CPPUMAKER} -Gc -O${_calc_out} "-T${_calc_type_list}" ${_types}
    COMMAND ${CMAKE_COMMAND} -E touch ${_calc_stamp}
    DEPENDS ${_types}
    COMMENT "Generating the UNO headers of the spreadsheet types"
    VERBATIM)
add_custom_target(praktika_uno_calc_headers DEPENDS ${_calc_stamp})
add_dependencies(praktika_office praktika_uno_calc_headers)
target_sources(praktika_office PRIVATE calc_module.h calc_uno.cpp)
# After the word processor's headers: the types both use come from there.
target_include_directories(praktika_office SYSTEM AFTER PRIVATE ${_calc_out})
set_source_files_properties(calc_loader.cpp TARGET_DIRECTORY praktika_core
    PROPERTIES COMPILE_DEFINITIONS PRAKTIKA_OFFICE_MODULE)
