#include "zop-core/val/events.h"
#include "zop-core/builtins/table.h"

namespace zop {
namespace {

Outcome tostream(const NativeCall&, Output input, const Stream& out) {
  EventWalker walker(std::move(input.value));
  while (true) {
    Output event = computed_output(walker.next(), input.path);
    if (walker.done()) return event;
    TRY(out.put(std::move(event)));
  }
}

}  // namespace

NativeTable event_natives() {
  static constexpr Native TABLE[] = {{"_tostream", 0, tostream}};
  return TABLE;
}

}  // namespace zop
