#include "platform/pages.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <array>
#include <atomic>
#include <mutex>

#ifdef ZOP_USE_MIMALLOC
#include <mimalloc.h>
#endif

#include "platform/arithmetic.h"

namespace zop {
namespace {

/// A file mapping that the SIGBUS handler may mend. The handler only reads these fields, and a slot is filled or
/// emptied under `slots_lock`, with `start` set last and cleared first.
struct GuardedMapping {
  std::atomic<uintptr_t> start{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> cut{false};
};

/// A run maps one file at a time; a mapping that finds no slot is not made.
constexpr size_t GUARDED_SLOTS = 8;
std::array<GuardedMapping, GUARDED_SLOTS> guarded_mappings;
std::mutex slots_lock;

/// Touching a page of a mapped file beyond its end raises SIGBUS, and another program may cut a file short while it
/// is mapped here. The pages from the faulting one to the end of the mapping become zeros, so that the reader runs on
/// to an answer that its caller then throws away.
void replace_pages_beyond_end(int, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (GuardedMapping& mapping : guarded_mappings) {
    const uintptr_t start = mapping.start.load();
    const uintptr_t end = mapping.end.load();
    if (info->si_code != BUS_ADRERR) break;
    if (start == 0 || address < start || address >= end) continue;
    const uintptr_t page = address - address % PAGE_BYTES;
    void* zeros = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    mapping.cut.store(true);
    return;
  }
  signal(SIGBUS, SIG_DFL);  // the fault recurs and ends the program as it would have
}

bool guard_file_mappings() {
  static const bool installed = [] {
    struct sigaction action{};
    action.sa_sigaction = replace_pages_beyond_end;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  return installed;
}

GuardedMapping* find_guarded(const uint8_t* pages) {
  for (GuardedMapping& mapping : guarded_mappings) {
    if (mapping.start.load() == reinterpret_cast<uintptr_t>(pages)) return &mapping;
  }
  return nullptr;
}

/// Gives the mapping a slot; false when none is free.
bool guard(uint8_t* pages, size_t size) {
  const std::lock_guard lock(slots_lock);
  GuardedMapping* slot = find_guarded(nullptr);
  if (!slot) return false;
  slot->cut.store(false);
  slot->end.store(reinterpret_cast<uintptr_t>(pages) + round_up(size, PAGE_BYTES));
  slot->start.store(reinterpret_cast<uintptr_t>(pages));
  return true;
}

}  // namespace

uint8_t* map_pages(size_t size) {
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  madvise(pages, size, MADV_HUGEPAGE);
  return static_cast<uint8_t*>(pages);
}

uint8_t* remap_pages(uint8_t* pages, size_t size, size_t new_size) {
  void* moved = mremap(pages, size, new_size, MREMAP_MAYMOVE);
  return moved == MAP_FAILED ? nullptr : static_cast<uint8_t*>(moved);
}

uint8_t* map_file_pages(int descriptor, size_t size) {
  if (!guard_file_mappings()) return nullptr;
  void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (pages == MAP_FAILED) return nullptr;
  if (!guard(static_cast<uint8_t*>(pages), size)) {
    munmap(pages, size);
    return nullptr;
  }
  return static_cast<uint8_t*>(pages);
}

bool file_pages_were_cut(const uint8_t* pages) {
  const GuardedMapping* mapping = find_guarded(pages);
  return mapping && mapping->cut.load();
}

void unmap_file_pages(uint8_t* pages, size_t size) {
  {
    const std::lock_guard lock(slots_lock);
    if (GuardedMapping* mapping = find_guarded(pages)) mapping->start.store(0);
  }
  munmap(pages, size);
}

void load_pages(Bytes bytes) {
  if (bytes.size() < MIN_LOADED_BYTES) return;
  const auto first = reinterpret_cast<uintptr_t>(bytes.data());
  const uintptr_t start = first - first % PAGE_BYTES;
  const uintptr_t end = round_up(reinterpret_cast<uintptr_t>(bytes.data() + bytes.size()), PAGE_BYTES);
  // Loading them as if to read them shares them with the page cache; as if to write them would copy each of them.
  if (madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ) != 0) {
    madvise(reinterpret_cast<void*>(start), end - start, MADV_WILLNEED);  // kernels before 5.14
  }
}

void give_back_pages(Bytes bytes) {
  const uintptr_t start = round_up(reinterpret_cast<uintptr_t>(bytes.data()), PAGE_BYTES);
  const uintptr_t end = reinterpret_cast<uintptr_t>(bytes.data() + bytes.size()) / PAGE_BYTES * PAGE_BYTES;
  if (start < end) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

void unmap_pages(uint8_t* pages, size_t size) { munmap(pages, size); }

bool exceeds_machine_memory(uint64_t size) {
  struct sysinfo machine{};
  if (sysinfo(&machine) != 0) return false;
  const uint64_t units = saturating_add<uint64_t>(machine.totalram, machine.totalswap);
  return size > saturating_mul<uint64_t>(units, machine.mem_unit);
}

void use_huge_pages_for_heap() {
#ifdef ZOP_USE_MIMALLOC
  mi_option_enable(mi_option_large_os_pages);
  // The option comes too late for the heap's first segment, which is mapped before `main`. Its start stays on small
  // pages, so that a short run need not clear a huge one. The advice does no harm should the segment end sooner.
  constexpr size_t SEGMENT_BYTES = 32 * MIB;
  void* probe = mi_malloc(1);
  const uintptr_t rest = round_up(reinterpret_cast<uintptr_t>(probe), HUGE_PAGE_BYTES);
  madvise(reinterpret_cast<void*>(rest), SEGMENT_BYTES - HUGE_PAGE_BYTES, MADV_HUGEPAGE);
  mi_free(probe);
#endif
}

}  // namespace zop
