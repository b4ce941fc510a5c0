// A word-processor module as another build of the program would leave it:
// its table is of another version.
#include "office/office_module.h"

extern "C" Q_DECL_EXPORT const office::module::Calls *praktika_office_calls()
{
    static const office::module::Calls calls{office::module::Version + 1, nullptr, nullptr, nullptr};
    return &calls;
}
