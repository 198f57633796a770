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

#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE) &&                          \
    !defined(__SANITIZE_ADDRESS__)
namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// What the heap grows by at the start: the 5,001-source tree's null build uses 17 MB.
constexpr size_t kReserve = size_t{120} << 20;
// More than the heap holds free when the program starts, so that asking for it grows the
// heap, by the reserve too.
constexpr size_t kProbe = size_t{2} << 20;
// The library's own setting (M_TOP_PAD), put back once the heap has grown.
constexpr int kLibraryTopPad = 128 * 1024;
// The largest block the library maps on its own, rather than take it from the heap.
constexpr int kLargestMapped = 32 << 20;

// The block that fills the heap up to its first huge page. Volatile, as nothing reads it:
// the compiler would leave out the allocation.
void* volatile below_huge_pages;

}  // namespace
#endif

void platform_prepare_heap()
{
// Under the address sanitizer the heap is the sanitizer's own.
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE) &&                          \
    !defined(__SANITIZE_ADDRESS__)
    // Blocks up to 32 MB then come from the heap too and go back to it when freed, and the
    // heap is not shrunk again: what the run frees, it takes again.
    if (!mallopt(M_MMAP_THRESHOLD, kLargestMapped) ||
        !mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kReserve)) ||
        !mallopt(M_TOP_PAD, static_cast<int>(kReserve)))
        return;
    // Volatile, or the compiler leaves out the allocation, whose block nothing uses.
    void* volatile probe = std::malloc(kProbe);
    mallopt(M_TOP_PAD, kLibraryTopPad);
    const auto first = reinterpret_cast<uintptr_t>(probe);
    const auto heap_end = reinterpret_cast<uintptr_t>(sbrk(0));
    // Nothing more when the heap did not grow: the library then mapped the block on its
    // own, elsewhere.
    if (!first || first >= heap_end || heap_end - first < kReserve) {
        std::free(probe);
        return;
    }
    // Only whole huge pages that nothing has touched yet are advised: a page touched
    // before the advice keeps its 2 MB range in small pages. The library has written a
    // header before the probe's block and one after it.
    const uintptr_t start = (first + kProbe + kHugePage) & ~(kHugePage - 1);
    const uintptr_t end = heap_end & ~(kHugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    std::free(probe);
    // The free end now starts where the probe began. A block that is never used takes all
    // of it below the first advised page, so that the run's memory starts on a huge page
    // instead of faulting in small ones first; the library's blocks carry a header of two
    // words, and the block after this one then begins exactly at `start`.
    if (end > start)
        below_huge_pages = std::malloc(start - first + sizeof(size_t));
#endif
}
