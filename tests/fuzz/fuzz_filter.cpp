// The filter parser: every line that names no operation is a filter text.
#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::run(data, size, Fuzz::PlainLine::Filter);
    return 0;
}
