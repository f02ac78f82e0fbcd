#pragma once

#include <cstddef>
#include <string_view>

namespace zop {

/// Tells when a JSON value that is still arriving is there in full. It follows only strings and brackets: where the
/// value really ends, and whether it is valid, is for the reader to find.
class JsonSplitter {
 public:
  /// `text` begins with the value, and is the text of the last call with more bytes at its end.
  bool is_complete(std::string_view text);

 private:
  size_t scanned_ = 0;  ///< beyond the text when that ends in a backslash
  size_t depth_ = 0;
  bool in_string_ = false;
};

}  // namespace zop
