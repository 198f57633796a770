// The heap's set-up on POSIX. The GNU C library gives every thread that allocates an arena
// of its own, whose pages stay with the process to its end: the threads that read
// directories ahead (analysis/readahead.cc) would each leave one behind for a few kilobytes
// of listings, more than half a megabyte of a null build's peak memory on a large tree. They
// allocate little and briefly, so they share the main heap. Elsewhere the heap is the
// library's.
//
// Tried and left out: growing the heap once at the start and marking it for huge pages.
// A null build then faulted a tenth as often and ran about a fifth faster, but its memory
// came in 2 MB steps, and the peak grew by up to one such step (1.57 times ninja's peak on
// the 5,001-source tree, against the 1.5 asked of a null build).
#include "platform/platform.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void platform_prepare_heap()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}
