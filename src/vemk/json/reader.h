// The reader of JSON text (RFC 8259). It does not check UTF-8, and keeps repeated member names.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vemk/error.h"
#include "vemk/value/key_template.h"
#include "vemk/value/ndarray.h"
#include "vemk/value/tree_builder.h"
#include "vemk/value/value.h"

namespace zop {

struct JsonReadOptions {
  uint64_t max_depth = 1024;         ///< the outermost value is at depth 1
  bool pack_arrays = false;          ///< arrays of doubles, and of such arrays of one shape, become typed arrays
  bool nan_words = false;            ///< NaN, Infinity and -Infinity are numbers
  bool nan_lowercase = false;        ///< with `nan_words`, so are nan, -nan, -NaN and these with digits after them
  bool exact_big_integers = false;   ///< integers beyond 2^53 stay exact if they fit 64 bits
  bool exact_integers = false;       ///< every integer is a 64-bit integer or, failing that, a big number
  bool big_number_fallback = false;  ///< with `exact_big_integers`, integers beyond 64 bits are big numbers
  bool keep_literal_text = false;    ///< a decimal literal that a double would print otherwise is a big number

  bool operator==(const JsonReadOptions&) const = default;
};

/// How a filter's inputs are read: a number that the filter leaves alone comes out as it went in.
inline constexpr JsonReadOptions FAITHFUL_JSON{.nan_words = true,
                                               .nan_lowercase = true,
                                               .exact_big_integers = true,
                                               .big_number_fallback = true,
                                               .keep_literal_text = true};

/// How whole documents and JSON-Mmap tables are read.
inline constexpr JsonReadOptions DOCUMENT_JSON{.nan_words = true, .exact_big_integers = true};

struct JsonItem {
  Value value;
  size_t next;  ///< the offset after the value and the whitespace that follows it

  // What the reader sees in passing, which saves its caller further passes over the text.
  uint64_t newlines_before_end;  ///< the line feeds up to the value's last byte
  uint64_t newlines;             ///< the line feeds up to `next`
  bool may_hold_keywords;        ///< a string or a name ends in "_", as all of JData's keywords do
};

/// What a read of the items of an outermost array, from one of them on, took.
struct JsonArrayRun {
  size_t next;             ///< after the ',' or ']' that follows the last item taken
  uint64_t newlines;       ///< the line feeds up to `next`
  bool may_hold_keywords;  ///< as `JsonItem::may_hold_keywords`, of the items taken
  bool closed;             ///< the last item taken was followed by ']'
};

struct AnnotationHint;

/// Reads one value after another. All the values of one reader share their keys.
class JsonReader {
 public:
  /// With `type_array_data`, a list of numbers that is the `_ArrayData_` of an object whose `_ArrayType_` came first
  /// becomes a one-dimensional typed array of that type; each item is converted as a JData decode converts the items
  /// of such a list. Nothing else changes; `typed_lists` tells which arrays they are.
  explicit JsonReader(const JsonReadOptions& options, bool type_array_data = false)
      : options_(options), type_array_data_(type_array_data) {}

  /// Reads the value at `start`, or after the whitespace there. All offsets count from the start of `text`.
  Result<JsonItem> read_at(std::string_view text, size_t start);

  /// Reads on in an outermost array from `start`, after its '[' or after a ',' between its items, as reading the
  /// whole array would: each item that `text` holds whole, followed there by ',' or ']', goes to `items`, up to the
  /// one followed by ']'. The first `typed_lists_kept` typed lists, of the items before `start`, stay before those of
  /// the items taken. An item that the end of `text` cuts short, or that nothing follows yet, is not taken, and ends
  /// the run; an error that no more text could mend fails it.
  Result<JsonArrayRun> read_items_at(std::string_view text, size_t start, size_t typed_lists_kept,
                                     ScratchStack<Value>& items);

  /// The arrays that the last read made of lists, in the order of reading, after those that it kept. Their values own
  /// them.
  std::span<NdArray* const> typed_lists() const { return typed_lists_; }

  const JsonReadOptions& options() const { return options_; }

 private:
  // Each of these takes the position of its first byte, and gives the one after its last, or null after `fail`.
  const char* read_value(const char* next, uint64_t depth, Value& out);
  const char* read_container(const char* next, uint64_t depth, Value& out);
  const char* read_array(const char* next, uint64_t depth, Value& out);
  const char* read_object(const char* next, uint64_t depth, Value& out);
  /// The value of a member that may be the data of an annotation whose type `hint` knows.
  const char* read_member_value(std::string_view key, const char* next, uint64_t depth, AnnotationHint& hint,
                                Value& out);
  /// A list of numbers as a typed array, or null, with nothing else changed, where it must be read as it stands.
  const char* read_typed_list(const char* next, uint64_t depth, ElementType type, Value& out);
  template <class To>
  const char* read_number_list(const char* next, ElementType type, Value& out);
  /// A number or a word; null, without `fail`, for anything else.
  const char* read_list_item(const char* next, Value& out);
  const char* read_word(const char* next, Value& out);
  const char* read_number(const char* start, Value& out);
  const char* read_negative_word(const char* start, Value& out);
  /// `out` is valid until the next string is read.
  const char* read_string(const char* next, std::string_view& out);
  const char* read_escaped_string(const char* start, const char* next, std::string_view& out);
  const char* read_escape(const char* next);
  const char* read_unicode_escape(const char* next);

  Value integer_value(std::string_view literal) const;
  Value decimal_value(std::string_view literal);

  /// The byte at `next`, or 0 at the end of the text.
  char peek(const char* next) const { return next < end_ ? *next : '\0'; }
  std::string_view rest(const char* next) const { return {next, end_}; }
  const char* skip_space(const char* next);
  const char* skip_space_run(const char* next);
  /// The position after a lenient spelling of NaN, or null.
  const char* match_nan_word(const char* next) const;
  /// Whether more text after the end could make an error at `position` go away.
  bool may_go_on(const char* position) const;
  [[gnu::cold]] std::nullptr_t fail(const char* position, std::string_view message);

  JsonReadOptions options_;
  bool type_array_data_;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  uint64_t newlines_ = 0;
  bool may_hold_keywords_ = false;
  TreeBuilder builder_;
  KeyTemplate keys_;
  ByteBuffer scratch_;
  std::optional<DataError> error_;
  std::vector<NdArray*> typed_lists_;
};

/// Reads a whole text, after its byte-order mark if it has one. Several values in a row give an array of them.
Result<Value> json_read_all(Bytes bytes, const JsonReadOptions& options);

/// Reads one value from the bytes between `start` and `end`, and looks no further than the whitespace after it.
Result<JsonItem> json_read_value_at(Bytes buffer, size_t end, size_t start, const JsonReadOptions& options);

/// A typed array of doubles if `items`, of which there is at least one, are all doubles or all such arrays of one
/// shape; otherwise `items`.
Result<Value> pack_array(Array items);

/// The double for a valid decimal literal, or a big number if that double would be printed with other digits.
Value faithful_decimal(std::string_view literal, ByteBuffer& scratch);

}  // namespace zop
