// One libFuzzer program per target: built once per target with MORVANE_FUZZ_FUNCTION naming it.

#include "targets/MVFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return MORVANE_FUZZ_FUNCTION(data, size);
}
