// What the sanitizers must be told when a thread moves to another stack and back.
#pragma once

#include <cstddef>

#ifdef __has_feature
#define ZOP_HAS_FEATURE(name) __has_feature(name)
#else
#define ZOP_HAS_FEATURE(name) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || ZOP_HAS_FEATURE(address_sanitizer)

#include <sanitizer/common_interface_defs.h>

namespace zop {

class SanitizerSwitch {
 public:
  void before_entering(void* bottom, size_t size) { __sanitizer_start_switch_fiber(&outer_frames_, bottom, size); }
  void after_entering() { __sanitizer_finish_switch_fiber(nullptr, &outer_bottom_, &outer_size_); }
  void before_leaving() { __sanitizer_start_switch_fiber(nullptr, outer_bottom_, outer_size_); }
  void after_leaving() { __sanitizer_finish_switch_fiber(outer_frames_, nullptr, nullptr); }

 private:
  void* outer_frames_ = nullptr;
  const void* outer_bottom_ = nullptr;
  size_t outer_size_ = 0;
};

}  // namespace zop

#elif defined(__SANITIZE_THREAD__) || ZOP_HAS_FEATURE(thread_sanitizer)

#include <sanitizer/tsan_interface.h>

namespace zop {

// The switches are inlined because a function must return on the fiber that it was called on.
class SanitizerSwitch {
 public:
  [[gnu::always_inline]] void before_entering(void*, size_t) {
    outer_ = __tsan_get_current_fiber();
    inner_ = __tsan_create_fiber(0);
    __tsan_switch_to_fiber(inner_, 0);
  }
  void after_entering() {}
  void before_leaving() {}
  [[gnu::always_inline]] void after_leaving() {
    __tsan_switch_to_fiber(outer_, 0);
    __tsan_destroy_fiber(inner_);
  }

 private:
  void* outer_ = nullptr;
  void* inner_ = nullptr;
};

}  // namespace zop

#else

namespace zop {

struct SanitizerSwitch {
  void before_entering(void*, size_t) {}
  void after_entering() {}
  void before_leaving() {}
  void after_leaving() {}
};

}  // namespace zop

#endif
