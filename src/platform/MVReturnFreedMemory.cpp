#include "platform/MVReturnFreedMemory.h"

#include <atomic>
#include <cstdint>

#include "platform/MVDispatch.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void MVReturnFreedMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

void MVReturnFreedMemorySoon(double delaySeconds)
{
    // Only the last request of a burst finds its number still current when its delay ends.
    static std::atomic<uint64_t> latest{0};
    const uint64_t request = ++latest;
    MVDispatchQueue::global()->after(delaySeconds, [request] {
        if (latest.load() == request) {
            MVReturnFreedMemory();
        }
    });
}
