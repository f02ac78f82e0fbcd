#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zop {

/// The kinds of token that have a colour of their own, in the order of ZOP_COLORS.
enum class ColorSlot : unsigned char { Null, False, True, Number, String, Array, Object, Key };

struct PrintOptions {
  /// What stands between ESC "[" and "m", for each `ColorSlot`.
  std::array<std::string, 8> colors = {"1;30", "0;39", "0;39", "0;39", "0;32", "1;39", "1;39", "34;1"};
  size_t indent = 2;  ///< spaces for each level; 0 puts everything on one line, unless `tab` is set
  bool tab = false;   ///< one tab for each level
  bool sort_keys = false;
  bool color = false;
  bool ascii = false;  ///< escape every character beyond ASCII
};

/// The options of the JSON text that the language itself makes: one line, and nothing else set.
const PrintOptions& compact_print_options();

/// Replaces the first colours with the ":"-separated fields of `spec`. An invalid one changes nothing and gives false.
bool parse_color_spec(PrintOptions& options, std::string_view spec);

}  // namespace zop
