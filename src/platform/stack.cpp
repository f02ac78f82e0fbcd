#include "platform/stack.h"

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/context/detail/fcontext.hpp>
#include <exception>
#include <new>

#include "platform/pages.h"
#include "platform/sanitizers.h"

namespace zop::stack_detail {
namespace {

namespace context = boost::context::detail;

/// Inaccessible bytes below each segment, so that an overflow faults instead of corrupting a neighbour.
constexpr size_t GUARD_BYTES = 64 * KIB;
constexpr size_t MAX_MAIN_STACK = 8 * MIB;

class Segment {
 public:
  Segment() = default;
  explicit Segment(size_t size) : size_(size) {
    void* pages = mmap(nullptr, GUARD_BYTES + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    mprotect(pages, GUARD_BYTES, PROT_NONE);
    bottom_ = static_cast<uint8_t*>(pages) + GUARD_BYTES;
  }
  Segment(Segment&& other) noexcept { *this = std::move(other); }
  Segment& operator=(Segment&& other) noexcept {
    std::swap(bottom_, other.bottom_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~Segment() {
    if (bottom_) unmap_pages(bottom_ - GUARD_BYTES, GUARD_BYTES + size_);
  }

  uint8_t* bottom() const { return bottom_; }
  size_t size() const { return size_; }

 private:
  uint8_t* bottom_ = nullptr;
  size_t size_ = 0;
};

// A loop may sit right on a segment boundary, and a kept segment is several hundred times cheaper than a new one.
thread_local std::array<Segment, 4> kept_segments;

Segment take_segment(size_t size) {
  const auto kept = std::ranges::find(kept_segments, size, &Segment::size);
  return kept == kept_segments.end() ? Segment(size) : std::move(*kept);
}

void keep_segment(Segment segment) {
  *std::ranges::min_element(kept_segments, {}, &Segment::size) = std::move(segment);
}

// The C library would parse /proc/self/maps for this, which shows in zop's start-up time. The kernel puts the
// program's name at the very top of the stack.
intptr_t main_thread_limit() {
  const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  const intptr_t top = reinterpret_cast<intptr_t>(name + std::strlen(name)) + static_cast<intptr_t>(PAGE_BYTES);
  rlimit size{};
  getrlimit(RLIMIT_STACK, &size);
  return top - static_cast<intptr_t>(std::min<rlim_t>(size.rlim_cur, MAX_MAIN_STACK));
}

intptr_t other_thread_limit() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) throw std::bad_alloc();
  void* bottom = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attributes, &bottom, &size);
  pthread_attr_destroy(&attributes);
  return reinterpret_cast<intptr_t>(bottom);
}

struct Call {
  void (*function)(void*);
  void* argument;
  std::exception_ptr exception;
  SanitizerSwitch sanitizer;
};

// This frame is abandoned rather than left, so the sanitizers must not track it.
[[gnu::no_sanitize("address", "thread")]] void enter_segment(context::transfer_t from) {
  Call& call = *static_cast<Call*>(from.data);
  call.sanitizer.after_entering();
  try {
    call.function(call.argument);
  } catch (...) {
    call.exception = std::current_exception();
  }
  call.sanitizer.before_leaving();
  context::jump_fcontext(from.fctx, nullptr);
}

}  // namespace

bool find_room(size_t reserve) {
  if (limit != UNKNOWN_LIMIT) return false;
  limit = gettid() == getpid() ? main_thread_limit() : other_thread_limit();
  return has_stack(reserve);
}

void call_on_segment(size_t segment_size, void (*function)(void*), void* argument) {
  Segment segment = take_segment(segment_size);
  Call call{.function = function, .argument = argument};
  const intptr_t outer_limit = std::exchange(limit, reinterpret_cast<intptr_t>(segment.bottom()));
  const context::fcontext_t entry =
      context::make_fcontext(segment.bottom() + segment_size, segment_size, enter_segment);
  call.sanitizer.before_entering(segment.bottom(), segment_size);
  context::jump_fcontext(entry, &call);
  call.sanitizer.after_leaving();
  limit = outer_limit;
  keep_segment(std::move(segment));
  if (call.exception) std::rethrow_exception(call.exception);
}

}  // namespace zop::stack_detail
