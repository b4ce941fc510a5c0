# The fuzz targets (tests/fuzz/) build with clang's libFuzzer apart from this
# build; they are one test, run only where clang can link a fuzzer.
find_program(PRAKTIKA_CLANGXX NAMES clang++ clang++-14)
# A success is remembered; a failure is tried again, as the runtime may be
# installed since.
if(PRAKTIKA_CLANGXX AND NOT (PRAKTIKA_LIBFUZZER AND PRAKTIKA_LIBFUZZER_CHECKED STREQUAL PRAKTIKA_CLANGXX))
    set(_dir ${CMAKE_CURRENT_BINARY_DIR}/libfuzzer-check)
    file(MAKE_DIRECTORY ${_dir})
    file(WRITE ${_dir}/check.cpp
         "#include <cstddef>\n#include <cstdint>\n"
         "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }\n")
    execute_process(COMMAND ${PRAKTIKA_CLANGXX} -fsanitize=fuzzer,address,undefined check.cpp -o check
                    WORKING_DIRECTORY ${_dir} RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    if(_rc EQUAL 0)
        set(PRAKTIKA_LIBFUZZER ON CACHE INTERNAL "clang++ links libFuzzer")
    else()
        set(PRAKTIKA_LIBFUZZER OFF CACHE INTERNAL "clang++ links libFuzzer")
    endif()
    set(PRAKTIKA_LIBFUZZER_CHECKED ${PRAKTIKA_CLANGXX} CACHE INTERNAL "")
endif()

if(PRAKTIKA_CLANGXX AND PRAKTIKA_LIBFUZZER)
    add_test(NAME fuzz_rowsource COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run.sh ${PROJECT_BINARY_DIR}/fuzz)
    # The first run builds the targets too; then 20 s of fuzzing.
    set_tests_properties(fuzz_rowsource PROPERTIES
        ENVIRONMENT "FUZZ_CXX=${PRAKTIKA_CLANGXX}"
        TIMEOUT 900
        LABELS fuzz)
else()
    message(STATUS "clang++ with libFuzzer not found: the fuzz test of the row-source engine is left out")
endif()
