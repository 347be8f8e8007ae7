/*
 * Where __GLIBC__ is defined, limits malloc's arenas for the whole process; elsewhere does
 * nothing.
 */
#include "platform/MVHeapArenaLimit.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void MVLimitHeapArenas()
{
#ifdef __GLIBC__
    ::mallopt(M_ARENA_MAX, kHeapArenaLimit);
#endif
}
