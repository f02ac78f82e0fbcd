/*
 * Turns a value tree into JSON text and, on request, notes the byte ranges of certain values. The
 * functions at the end build a JsonWriter for one call; `write_document` starts a recursion in
 * which `write_value` picks a form by kind, plain arrays and objects share `write_lines`, and
 * typed arrays go axis by axis. The text grows in one buffer, whose size the recorder reads before
 * and after a value to find its range. An error ends the recursion, and the partial text is
 * dropped with the writer.
 */
#include "vemk/json/writer.h"

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/ascii.h"
#include "platform/stack.h"
#include "platform/utf8.h"
#include "vemk/json/escape.h"
#include "vemk/json/number_text.h"
#include "vemk/mmap/range_recorder.h"
#include "vemk/value/ndarray.h"

namespace zop {
namespace {

constexpr int MAX_PRECISION = 17;

class JsonWriter {
 public:
  JsonWriter(const JsonWriteOptions& options, bool record_ranges) : options_(options), recorder_(out_, record_ranges) {}

  Result<RangedDocument> write_document(const Value& value) && {
    TRY(recorder_.root([&] { return write_value(value, 0); }));
    std::vector<PathRange> ranges = recorder_.take_ranges();
    // This has to wait for the complete text, since what follows a value is unknown while it is
    // being written. The trailing newline is added afterwards, so it is not counted in the root's
    // `whitespace_after`.
    for (PathRange& range : ranges) count_whitespace(range);
    if (options_.trailing_newline) out_.push_back('\n');
    return RangedDocument{std::move(out_), std::move(ranges)};
  }

 private:
  Result<void> write_value(const Value& value, size_t level) {
    switch (value.kind()) {
      case ValueKind::Null: out_.append("null"); break;
      case ValueKind::Boolean: write_bool(value.boolean()); break;
      case ValueKind::Number: write_number(value); break;
      case ValueKind::String: write_string(value.text()); break;
      case ValueKind::Bignum:
        // Text that is itself a JSON number goes out bare with its digits untouched; other text is
        // quoted, which keeps the output parseable.
        is_json_number(value.text()) ? out_.append(value.text()) : write_string(value.text());
        break;
      case ValueKind::Array: return write_array(value.array(), level);
      case ValueKind::Object: return write_object(value.object(), level);
      case ValueKind::NdArray: return write_ndarray(value.ndarray(), level);
      case ValueKind::Extension:
        return malformed("json: extension values have no JSON form; encode them as JData first");
    }
    return {};
  }

  /// Writes `count` items between `brackets`, each on a line of its own if the text is indented.
  template <class WriteItem>
  Result<void> write_lines(std::string_view brackets, size_t count, size_t level, WriteItem write_item) {
    out_.push_back(brackets.front());
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) out_.push_back(',');
      // Items sit one level deeper than the closing bracket. With an indent of two spaces, 1 and 2
      // at level 0 give "[", "  1,", "  2" and "]" on four lines; an empty container stays "[]".
      start_line(level + 1);
      TRY(with_stack([&] { return write_item(i); }));
    }
    if (count > 0) start_line(level);
    out_.push_back(brackets.back());
    return {};
  }

  void start_line(size_t level) {
    if (options_.indent.empty()) return;
    out_.push_back('\n');
    for (size_t i = 0; i < level; ++i) out_.append(options_.indent);
  }

  Result<void> write_array(const Array& items, size_t level) {
    return write_lines("[]", items.size(), level, [&](size_t i) {
      const Value& item = items[i];
      return recorder_.item(level, i, item, [&] { return write_value(item, level + 1); });
    });
  }

  Result<void> write_object(const ObjectMap& entries, size_t level) {
    return write_lines("{}", entries.size(), level, [&](size_t i) {
      const auto& [key, value] = entries[i];
      // The key and colon are written before the recorder is called, so a recorded range covers
      // the value alone.
      write_string(key);
      out_.append(options_.indent.empty() ? ":" : ": ");
      return recorder_.member(level, key, [&] { return write_value(entries[i].value, level + 1); });
    });
  }

  // Offsets count from 1. In an object indented by two spaces whose one member is "a": 1, the 1
  // has offset 10 and length 1: `before` is 9 bytes ending in a colon and a space, and `after` is
  // a newline and the brace, so both counts are 1.
  void count_whitespace(PathRange& range) const {
    const std::string_view before = out_.text().substr(0, range.offset - 1);
    const std::string_view after = out_.text().substr(before.size() + range.length);
    range.whitespace_before = before.size() - (before.find_last_not_of(JSON_SPACE) + 1);
    // The search gives npos when nothing but whitespace, or nothing at all, is left, as after the
    // root; the minimum turns that into the remaining length.
    range.whitespace_after = std::min(after.find_first_not_of(JSON_SPACE), after.size());
  }

  void write_bool(bool value) { out_.append(value ? "true" : "false"); }

  void write_string(std::string_view bytes) {
    append_json_string(out_, bytes, options_.escape_slash ? JsonEscaping::Slash : JsonEscaping::Minimal);
  }

  void write_number(const Value& number) {
    const ElementType type = number.element_type();
    // The declared element type decides, not the way the number is held: an integer type held as a
    // double is still printed as an integer, through the last case below.
    if (!is_integer_type(type) && type != ElementType::Byte) return write_float(number.to_double(), type);
    switch (number.number_kind()) {
      case NumberKind::Signed: return format_integer(number.i64(), out_);
      case NumberKind::Unsigned: return format_unsigned(number.u64(), out_);
      case NumberKind::Double: return format_integer(saturating_cast<int64_t>(number.f64()), out_);
    }
  }

  void write_float(double value, ElementType type) {
    // This must come first, because converting NaN or an infinity to an integer further down is
    // undefined.
    if (!std::isfinite(value)) return write_nonfinite(value);
    const size_t start = out_.size();
    // Whole numbers that pass this test ignore `precision`.
    if (prints_as_integer(value)) {
      format_integer(static_cast<int64_t>(value), out_);
    } else if (options_.precision > 0) {
      // A precision of 20 is cut to 17.
      format_float_precision(value, std::min(options_.precision, MAX_PRECISION), out_);
    } else if (type != ElementType::Double && std::abs(value) <= std::numeric_limits<float>::max()) {
      // Going back to float gives the short form: the single 0.1 widened to double would otherwise
      // print as 0.10000000149011612. The range test keeps the narrowing cast defined.
      format_single_shortest(static_cast<float>(value), out_);
    } else {
      format_double_shortest(value, out_);
    }
    // The search begins at `start` because earlier text, such as "true", may hold an "e" or a
    // point of its own. With the option on, 3 becomes 3.0, while 2.5 stays as it is.
    if (options_.decimal_point && out_.text().find_first_of(".e", start) == std::string_view::npos) out_.append(".0");
  }

  void write_nonfinite(double value) {
    switch (options_.nonfinite) {
      case NonFinite::JdataStrings: return write_string(std::isnan(value) ? "_NaN_" : value > 0 ? "_Inf_" : "-_Inf_");
      // These words go out without quotes and are not standard JSON, so the reader of the text has
      // to accept them.
      case NonFinite::Words: return out_.append(std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity");
      default: return out_.append("null");
    }
  }

  Result<void> write_ndarray(const NdArray& array, size_t level) {
    if (array.complex) return malformed("json: complex arrays have no JSON form; encode them as JData first");
    // `write_axis` takes elements in storage order with the last axis running fastest, so a
    // column-major array is rearranged first. The recursion ends because the rearranged array is
    // no longer column-major.
    if (array.column_major) return write_ndarray(ndarray_to_order(array, false), level);
    // No dimensions means a scalar, written without brackets.
    if (array.dims.empty()) {
      write_element(array, 0);
    } else if (array.dims.size() == 1 && array.element_type == ElementType::Char) {
      write_string(as_text(array.bytes()));
    } else {
      // One running index is shared by reference across the axes. With dims 2 and 3, the first row
      // takes elements 0 to 2 and the second 3 to 5.
      size_t index = 0;
      return write_axis(array, 0, level, index);
    }
    return {};
  }

  Result<void> write_axis(const NdArray& array, size_t axis, size_t level, size_t& index) {
    const size_t extent = array.dims[axis];
    if (axis + 1 < array.dims.size()) {
      return write_lines("[]", extent, level, [&](size_t) { return write_axis(array, axis + 1, level + 1, index); });
    }
    // The innermost axis stays on one line even when the text is indented.
    out_.push_back('[');
    for (size_t i = 0; i < extent; ++i) {
      if (i > 0) out_.push_back(',');
      write_element(array, index++);
    }
    out_.push_back(']');
    return {};
  }

  void write_element(const NdArray& array, size_t index) {
    const ElementType type = array.element_type;
    // Element 2 of a type four bytes wide is the four bytes from byte 8 on.
    const Bytes element = array.bytes().subspan(index * element_width(type), element_width(type));
    if (type == ElementType::Logical) return write_bool(element.front() != 0);
    if (type == ElementType::Char) return write_string(as_text(element));
    with_storage_type(type, [&]<class T>(T) {
      const T number = load_le<T>(element.data());
      if constexpr (std::unsigned_integral<T>) {
        format_unsigned(number, out_);
      } else if constexpr (std::signed_integral<T>) {
        format_integer(number, out_);
      } else {
        // The original type goes along, so that `write_float` can still tell a single from a
        // double after the widening.
        write_float(static_cast<double>(number), type);
      }
    });
  }

  // A reference, so the caller's options must outlive the writer.
  const JsonWriteOptions& options_;
  ByteBuffer out_;
  // Bound to this object's `out_`; a copied or moved writer would go on measuring the old buffer.
  RangeRecorder recorder_;
};

}  // namespace

Result<ByteBuffer> json_to_text(const Value& value, const JsonWriteOptions& options) {
  return TRY(JsonWriter(options, false).write_document(value)).bytes;
}

Result<RangedDocument> json_to_text_with_ranges(const Value& value, const JsonWriteOptions& options) {
  return JsonWriter(options, true).write_document(value);
}

Result<std::string> json_to_string(const Value& value, const JsonWriteOptions& options) {
  return utf8_lossy(TRY(json_to_text(value, options)).text());
}

}  // namespace zop
