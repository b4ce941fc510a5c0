// Locate: every line that names no operation is a key, searched ignoring
// case and as a beginning.
#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::run(data, size, Fuzz::PlainLine::LocateKey);
    return 0;
}
