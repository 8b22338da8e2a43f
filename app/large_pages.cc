// The program's global operator new, which asks for transparent huge pages under large blocks.
//
// The module keeps some thirty series of one double per bar, each reserved for the whole chart
// at its first bind: hundreds of megabytes on a long chart, first touched one 4 KiB page at a
// time, and read and written through as many TLB entries. Where the system hands out huge pages
// on request (transparent_hugepage "madvise", as Debian sets it), asking for them saves most of
// those faults and misses. The loaded module allocates through this operator new as well: the
// program's definition takes the place of the library's for every shared object.
//
// Blocks still come from malloc, so the library's operator delete (free) releases them; only
// the whole huge pages inside a block are advised, and where the advice is refused the block
// simply stays on small pages.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

void AdviseHugePages(void* block, std::size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (last > first) {
    static_cast<void>(madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE));
  }
}

}  // namespace

void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = std::malloc(size)) {
      if (size >= 2 * kHugePage) AdviseHugePages(block, size);
      return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
