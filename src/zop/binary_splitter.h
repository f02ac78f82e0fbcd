#pragma once

#include <cstdint>
#include <vector>

#include "platform/bytes.h"

namespace zop {

/// Tells when a BJData, UBJSON or MessagePack value that is still arriving is there in full. It follows the markers,
/// counts and lengths that say where each part ends, and skips what the parts hold, so that it costs a small part of a
/// read of the value, and each byte is looked at once however often it is asked. Whatever it does not follow, an error
/// or a rare form, it leaves to the reader.
class BinarySplitter {
 public:
  enum class Syntax { Bjdata, Ubjson, Msgpack };

  /// Containers nested deeper than `max_depth`, as the reader counts them, are left to the reader.
  BinarySplitter(Syntax syntax, uint64_t max_depth) : syntax_(syntax), max_depth_(max_depth) {}

  /// Whether the reader can now tell what the value is: all of it is in `bytes`, or they hold something that the
  /// splitter does not follow. `bytes` begin with the value, and are those of the last call with more at their end.
  bool is_complete(Bytes bytes);
  /// While the value is not complete: the fewest bytes that must still come.
  uint64_t bytes_needed(Bytes bytes) const { return next_ > bytes.size() ? next_ - bytes.size() : 1; }

 private:
  /// A container that is open where the splitter is.
  struct Level {
    uint64_t left = 0;        ///< the items still to come, or, of one that a closing marker ends, UINT64_MAX
    uint8_t item_marker = 0;  ///< of a typed container, the marker that all its items share; 0 if each has its own
    bool is_object = false;
    bool at_value = false;  ///< of an object, whether the key of the next member has been passed
  };

  enum class Step { Taken, Wait, Unknown };
  class Header;

  Step step_bjdata(Bytes bytes);
  /// Passes the payload of a value whose marker is `marker`, which ends at `offset`.
  Step bjdata_payload(uint8_t marker, Bytes bytes, uint64_t offset);
  /// Passes the header of an array or an object, after its opening marker.
  Step bjdata_container(bool is_object, Header& header);
  /// Passes the list of dimensions of a typed array, and gives their product and number.
  Step bjdata_shape(Header& header, uint64_t& count, size_t& rank);
  Step step_msgpack(Bytes bytes);
  Step msgpack_own_form(Header& header);
  /// Passes the run of items at `next_` whose first bytes tell their sizes, as `sizes` knows them; whether there was
  /// one.
  template <class Sizes>
  bool pass_simple_items(Bytes bytes, const Sizes& sizes);
  /// Moves past an item that ends at `offset`.
  Step passed(uint64_t offset);
  /// Opens a container whose header ends at `offset`.
  Step opened(uint64_t offset, Level level);
  /// Counts an item of the innermost container as passed, and closes each container that it completes.
  void count_item();

  Syntax syntax_;
  uint64_t max_depth_;
  uint64_t next_ = 0;  ///< where the next part begins, which may lie beyond the bytes so far
  std::vector<Level> levels_;
  bool ended_ = false;
  bool unknown_ = false;
};

}  // namespace zop
