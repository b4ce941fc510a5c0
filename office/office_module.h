#pragma once

// Between the program and its word-processor module: the module's one entry
// point hands out a table of its calls. The options go with every call, so
// the module keeps no copy of its own that could fall behind the program's.
#include "office/office.h"

namespace office::module {

// Raised whenever the table, Options or the classes of office.h change, so
// that a module left over from another build is refused rather than called
// wrongly.
constexpr int Version = 4;

struct Calls
{
    int version; // first, so that any module's can be read
    // options.pipeName is already resolved (effectiveOptions()).
    std::unique_ptr<Application> (*createApplication)(const Options &options);
    QString (*officeExecutable)();
    void (*terminateStartedOffice)(const Options &options, bool unlessShowing);
};

using Entry = const Calls *(*)();
inline constexpr char EntryName[] = "praktika_office_calls";
inline constexpr char FileName[] = "praktika_office";

} // namespace office::module
