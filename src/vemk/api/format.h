// The data formats, and the three ways to tell one: by its name, by a file's extension and by the first bytes.
#pragma once

#include <optional>
#include <string_view>

#include "platform/bytes.h"
#include "vemk/mmap/table.h"

namespace zop {

enum class DataFormat : uint8_t { Auto, Json, Bjdata, Ubjson, Msgpack, Yaml };

constexpr bool is_binary_format(DataFormat format) {
  return format == DataFormat::Bjdata || format == DataFormat::Ubjson || format == DataFormat::Msgpack;
}

constexpr bool can_have_mmap_table(DataFormat format) {
  return format == DataFormat::Json || format == DataFormat::Bjdata;
}

constexpr MmapEncoding mmap_encoding(DataFormat format) {
  return format == DataFormat::Json ? MmapEncoding::Json : MmapEncoding::Bjdata;
}

/// What `input_format` answers; `Auto` is "json".
std::string_view format_name(DataFormat format);

/// Knows a few names for each format, in any case, and "auto".
std::optional<DataFormat> format_from_name(std::string_view name);

/// `Auto` when the path has no extension that is known.
DataFormat format_from_extension(std::string_view path);

/// What a reader has taken off the start of an input before it asks for a guess: nothing, or the blanks before the
/// first value, or those and a byte-order mark before them. The guess is the one of the input with them.
enum class TakenOff : uint8_t { Nothing, Blanks, MarkAndBlanks };

/// Guesses from the start of an input. Never gives `Auto`, nor `Ubjson`, which looks just like BJData.
DataFormat sniff_format(Bytes bytes, TakenOff taken_off = TakenOff::Nothing);

/// The same guess, of an input that is still arriving and of which `bytes` have come; none as long as the bytes to
/// come could change it. A guess that it gives is the one that `sniff_format` gives of the whole input.
std::optional<DataFormat> sniff_arriving_format(Bytes bytes, TakenOff taken_off = TakenOff::Nothing);

}  // namespace zop
