#pragma once

#include <cstddef>
#include <string_view>

namespace zop {

/// Tells when a JSON value that is still arriving is there in full, or has gone wrong beyond repair. It follows only
/// strings and brackets, and the bytes that are never valid: where the value really ends, and whether it is valid, is
/// for the reader to find.
class JsonSplitter {
 public:
  /// Whether the reader can now tell what the value is, whatever bytes come after `text`. `text` begins with the
  /// value, and is the text of the last call with more bytes at its end.
  bool is_complete(std::string_view text);

 private:
  /// Takes the `BLOCK_BYTES` bytes at `block` whole, if they hold no backslash and the value goes on after them.
  bool skip_block(const char* block);
  /// Goes through `text` from `scanned_` a byte at a time; tells whether the value ends there.
  bool scan_bytes(std::string_view text);

  size_t scanned_ = 0;  ///< beyond the text when that ends in a backslash
  size_t depth_ = 0;
  bool in_string_ = false;
};

}  // namespace zop
