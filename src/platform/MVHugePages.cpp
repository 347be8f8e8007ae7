#include "platform/MVHugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr uintptr_t kHugePageBytes = uintptr_t{2} << 20;

} // namespace

void MVAdviseHugePages(void* data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (data == nullptr || bytes < kHugePageBytes) {
        return;
    }
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePageBytes - 1);
    if (end > begin) {
        // A refusal (old kernel, huge pages disabled) leaves ordinary pages, which is fine.
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}
