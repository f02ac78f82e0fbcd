#include "platform/pages.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string_view>

#ifdef ZOP_USE_MIMALLOC
#include <mimalloc.h>
#endif

#include "platform/arithmetic.h"

namespace zop {
namespace {

/// Touching a page of a mapped file beyond its end raises SIGBUS, and another program may cut a file short while it
/// is mapped here. That ends the program with a message rather than a crash.
void report_cut_file(int, siginfo_t* info, void*) {
  if (info->si_code != BUS_ADRERR) {
    signal(SIGBUS, SIG_DFL);
    return;  // the fault recurs and ends the program as it would have
  }
  constexpr std::string_view MESSAGE = "zop: error: an input file was cut short while it was being read\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, MESSAGE.data(), MESSAGE.size());
  _exit(CUT_FILE_STATUS);
}

void guard_file_mappings() {
  static const bool installed = [] {
    struct sigaction action{};
    action.sa_sigaction = report_cut_file;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  (void)installed;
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
  guard_file_mappings();
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, descriptor, 0);
  return pages == MAP_FAILED ? nullptr : static_cast<uint8_t*>(pages);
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

void read_pages_ahead(Bytes bytes) {
  if (bytes.empty()) return;
  const auto first = reinterpret_cast<uintptr_t>(bytes.data());
  const uintptr_t start = first - first % PAGE_BYTES;
  madvise(reinterpret_cast<void*>(start), first + bytes.size() - start, MADV_WILLNEED);
}

void unload_pages(Bytes bytes) {
  const uintptr_t start = round_up(reinterpret_cast<uintptr_t>(bytes.data()), PAGE_BYTES);
  const uintptr_t end = reinterpret_cast<uintptr_t>(bytes.data() + bytes.size()) / PAGE_BYTES * PAGE_BYTES;
  if (start < end) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

void give_back_pages(Bytes bytes) { unload_pages(bytes); }

void unmap_pages(uint8_t* pages, size_t size) { munmap(pages, size); }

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
