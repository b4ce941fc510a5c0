# The setup command's manual page: its OPTIONS section printed by the built
# command itself, from the table that its --help is made from.
#   cmake -DSETUP=<praktika-setup> -DTEMPLATE=<.1.in> -DOUT=<.1> -DVERSION=<x.y.z> -P setup_options.cmake
execute_process(COMMAND ${SETUP} --man-page-options
                OUTPUT_VARIABLE _options RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0 OR _options STREQUAL "")
    message(FATAL_ERROR "${SETUP} --man-page-options failed (${_rc}): ${_err}")
endif()
string(STRIP "${_options}" _options)
file(READ ${TEMPLATE} _page)
string(REPLACE "@OPTIONS@" "${_options}" _page "${_page}")
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" _page "${_page}")
file(WRITE ${OUT} "${_page}")
