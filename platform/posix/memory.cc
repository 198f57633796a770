// The heap's set-up on POSIX. A run builds its graph out of megabytes of small records and
// frees almost none of them before it ends, and every 4 KB page of that memory faults the
// first time it is touched: thousands of faults, a large part of a build with nothing to
// do. With the GNU C library on Linux, the heap is grown once, at the start, by as much as
// a large tree needs, and that range is marked for huge pages, so that one fault brings
// 2 MB. The library marks its heap so itself only when an environment setting read at the
// program's start tells it to, which the program cannot give itself. Elsewhere, and where
// the system keeps no huge pages, the heap is as the library makes it.
#include "platform/platform.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

void platform_prepare_heap()
{
// Under the address sanitizer the heap is the sanitizer's own: the pieces would only fill
// its quarantine and its shadow.
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE) &&                          \
    !defined(__SANITIZE_ADDRESS__)
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    // Each piece is just below the largest threshold the library allows for blocks it maps
    // on their own (32 MB), so that it comes from the heap.
    constexpr size_t kPiece = size_t{30} << 20;
    constexpr int kPieces = 4;
    // Blocks up to the piece's size then come from the heap too and go back to it when
    // freed, and the heap is not shrunk again: what the run frees, it takes again.
    if (!mallopt(M_MMAP_THRESHOLD, static_cast<int>(kPiece + kHugePage)) ||
        !mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * kPieces * kPiece)))
        return;
    void* top = sbrk(0);
    if (top == reinterpret_cast<void*>(-1))
        return;
    const auto heap_start = reinterpret_cast<uintptr_t>(top);
    // Volatile, or the compiler leaves out the allocations, whose blocks nothing uses.
    void* volatile pieces[kPieces];
    for (int i = 0; i < kPieces; ++i)
        pieces[i] = std::malloc(kPiece);
    const auto heap_end = reinterpret_cast<uintptr_t>(sbrk(0));
    // Back into the heap, still untouched: no page of them is in memory yet.
    for (int i = 0; i < kPieces; ++i)
        std::free(pieces[i]);
    // Only whole huge pages inside the heap; nothing when it could not grow (the library
    // then mapped the pieces on their own, and has unmapped them again).
    const uintptr_t start = (heap_start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = heap_end & ~(kHugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}
