/*
 * Parses JSON text into Value trees by recursive descent over raw pointers. Each read step takes
 * the position of its first byte and returns the one after its last; null means that an error was
 * recorded, or, in the attempt at a typed list, that the plain read must take over. The first byte
 * of a value picks the step that reads it, and containers come back to that choice one level
 * deeper. Unfinished children of all levels lie in one shared builder, where each container owns
 * what was pushed after its mark. The two entry points therefore reset the builder when a read
 * fails, and start the line count, the keyword flag and the list pointers afresh for each read.
 */
#include "vemk/json/reader.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/ascii.h"
#include "platform/byte_scan.h"
#include "platform/stack.h"
#include "platform/utf8.h"
#include "vemk/jdata/annotation_hint.h"
#include "vemk/json/number_list.h"
#include "vemk/json/number_text.h"
#include "vemk/value/ndarray.h"

namespace zop {
namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();
constexpr std::string_view INFINITY_WORD = "Infinity";

/// Literals that begin like this are kept as text, because a double that small is printed with an exponent.
constexpr std::string_view TINY_PREFIX = "0.0000";

// Needs an unsigned byte: as a signed char, the bytes of non-ASCII text would be negative and
// count as control characters.
constexpr auto ENDS_PLAIN_RUN = [](auto byte) { return (byte == '"') | (byte == '\\') | (byte < 0x20); };

/// Appends the digits at `next` to `number`, which may wrap around.
const char* gather_digits(const char* next, const char* end, uint64_t& number) {
  // A second call goes on from the first: for 12.34 the whole part leaves 12 and the decimals make
  // it 1234. A number that wrapped is never used, because `read_number` takes it only from
  // literals of few digits.
  for (; next < end && is_digit(*next); ++next) number = number * 10 + static_cast<uint64_t>(*next - '0');
  return next;
}

// Looks at the first four characters only, and gives nothing if there are fewer or one is not
// hexadecimal: "00e9" gives 0xE9.
std::optional<char32_t> read_hex4(std::string_view text) {
  if (text.size() < 4) return std::nullopt;
  char32_t code = 0;
  for (const char digit : text.substr(0, 4)) {
    if (hex_value(digit) < 0) return std::nullopt;
    code = code << 4 | static_cast<char32_t>(hex_value(digit));
  }
  return code;
}

}  // namespace

// Needs at least one item, as the first one sets the shape that all must have. Inner arrays are
// packed before outer ones, so [[1,2],[3,4]] arrives here as two rows of dims {2} and leaves with
// dims {2,2}.
Result<Value> pack_array(Array items) {
  const Dims row_dims = items.front().is_ndarray() ? items.front().ndarray().dims : Dims();
  const auto fits = [&](const Value& item) {
    return row_dims.empty() ? item.is_f64() : item.is_ndarray() && item.ndarray().dims == row_dims;
  };
  // Rows of unequal length end here: [[1,2],[3]] stays a list of two packed rows.
  if (!std::ranges::all_of(items, fits)) return Value(std::move(items));

  Dims dims{items.size()};
  dims.insert(dims.end(), row_dims.begin(), row_dims.end());
  NdArray packed = TRY(ndarray_zeroed_fresh(ElementType::Double, std::move(dims)));
  uint8_t* row = packed.storage.mutable_bytes().data();
  // Two rows of three doubles take 48 bytes, so each row takes 24; for plain doubles it is 8.
  const size_t row_size = packed.bytes().size() / items.size();
  for (const Value& item : items) {
    if (row_dims.empty()) {
      store_le(row, item.f64());
    } else {
      // The bytes are copied as they stand, so a row must hold doubles already. In the reader it
      // does, because `read_typed_list` declines when arrays are to be packed.
      copy_bytes(row, item.ndarray().bytes());
    }
    row += row_size;
  }
  return value_from_ndarray(std::move(packed));
}

inline const char* JsonReader::skip_space(const char* next) {
  // No byte above the space is JSON whitespace. The cast to unsigned lets non-ASCII bytes take
  // this short way too.
  if (next < end_ && static_cast<uint8_t>(*next) > ' ') [[likely]]
    return next;
  return skip_space_run(next);
}

// Line feeds are counted here alone. That is enough, because a raw one inside a string is refused
// as a control character.
const char* JsonReader::skip_space_run(const char* next) {
  while (is_json_space(peek(next))) {
    if (*next++ != '\n') continue;
    ++newlines_;
    // After a line feed comes mostly indentation, so a run of spaces is passed in one scan; tabs
    // and further line feeds go back to the loop.
    next = find_byte(next, end_, [](auto byte) { return byte != ' '; });
  }
  return next;
}

// Every error is met at the end of the text, or at the start of a token that runs to it: a word, a number's sign, an
// escape character, or the digits of a \u escape. Only there may more text make it go away.
bool JsonReader::may_go_on(const char* position) const {
  constexpr std::string_view WORDS[] = {"true", "false", "null", "NaN", "Infinity", "-Infinity", "nan", "-nan", "-NaN"};
  const std::string_view tail = rest(position);
  // `tail` is everything from the error to the end of the text, so "tru" may still become a word,
  // while "trux" or "tru," may not.
  if (tail.empty() || tail == "\\" ||
      std::ranges::any_of(WORDS, [&](std::string_view word) { return word.starts_with(tail); })) {
    return true;
  }
  const auto is_hex = [](char byte) { return hex_value(byte) >= 0; };
  return tail.size() < 4 && std::ranges::all_of(tail, is_hex) && position - begin_ >= 2 &&
         std::string_view(position - 2, 2) == "\\u";
}

// The position decides the kind of error as well as its offset, so callers must pass the start of
// the token that may be unfinished. The null result lets them return the call directly.
std::nullptr_t JsonReader::fail(const char* position, std::string_view message) {
  std::string text = fmt::format("json: {}", message);
  error_ = may_go_on(position) ? DataError::cut_short(std::move(text), position - begin_)
                               : DataError(DataError::Kind::Malformed, std::move(text), position - begin_);
  return nullptr;
}

Result<JsonItem> JsonReader::read_at(std::string_view text, size_t start) {
  begin_ = text.begin();
  end_ = text.end();
  newlines_ = 0;
  may_hold_keywords_ = false;
  typed_lists_.clear();
  Value value;
  const char* next = read_value(skip_space(begin_ + std::min(start, text.size())), 1, value);
  if (!next) {
    // Containers that gave up midway leave their children in the builder, and the arrays that the
    // typed lists point to go with the failed value.
    builder_.reset();
    typed_lists_.clear();
    return std::unexpected(*std::move(error_));
  }
  // Taken before the trailing whitespace is skipped: for a value followed by two line feeds, this
  // count leaves them out and the later one has them.
  const uint64_t newlines_before_end = newlines_;
  next = skip_space(next);
  return JsonItem{std::move(value), static_cast<size_t>(next - begin_), newlines_before_end, newlines_,
                  may_hold_keywords_};
}

Result<JsonArrayRun> JsonReader::read_items_at(std::string_view text, size_t start, size_t typed_lists_kept,
                                               ScratchStack<Value>& items) {
  begin_ = text.begin();
  end_ = text.end();
  newlines_ = 0;
  may_hold_keywords_ = false;
  // Only ever shortens the list. What is kept must point into items that the caller still holds.
  typed_lists_.resize(std::min(typed_lists_kept, typed_lists_.size()));
  const char* next = begin_ + std::min(start, text.size());
  JsonArrayRun run{static_cast<size_t>(next - begin_), 0, false, false};
  // The outermost array is at depth 1, and its items one deeper, as `read_array` reads them.
  constexpr uint64_t ITEM_DEPTH = 2;
  while (true) {
    const size_t lists_before = typed_lists_.size();
    Value item;
    const char* after = read_value(skip_space(next), ITEM_DEPTH, item);
    if (after) {
      after = skip_space(after);
      // An item at the very end is not trusted to be whole, as 12 may go on as 123. There the
      // failure counts as cut short, which ends the run without losing earlier items.
      if (peek(after) != ',' && peek(after) != ']') after = fail(after, "',' or ']' was expected");
    }
    if (!after) {
      builder_.reset();
      // The lists of the item that was not taken die with it, so their pointers must go; those of
      // the items taken stay.
      typed_lists_.resize(lists_before);
      if (!error_->is_cut_short()) return std::unexpected(*std::move(error_));
      return run;
    }
    items.push(std::move(item));
    next = after + 1;
    // Recorded only once an item is taken, so whitespace and line feeds met in an unfinished item
    // do not count. A later read from this offset meets them again.
    run = {static_cast<size_t>(next - begin_), newlines_, may_hold_keywords_, *after == ']'};
    if (run.closed) return run;
  }
}

[[gnu::always_inline]] inline const char* JsonReader::read_string(const char* next, std::string_view& out) {
  const char* start = next + 1;
  next = find_byte(start, end_, ENDS_PLAIN_RUN);
  if (peek(next) != '"') [[unlikely]]
    return read_escaped_string(start, next, out);
  out = std::string_view(start, next);
  // For an empty string this looks at the opening quote, so it never leaves the text.
  may_hold_keywords_ |= next[-1] == '_';
  return next + 1;
}

// Goes on from where the plain run stopped, and joins runs and decoded escapes in `scratch_`. For
// a\nb it appends "a", then a line feed, then "b". The view given out is lost when `scratch_` is
// next written.
const char* JsonReader::read_escaped_string(const char* start, const char* next, std::string_view& out) {
  scratch_.clear();
  while (true) {
    scratch_.append(std::string_view(start, next));
    if (next == end_) return fail(next, "the text ends inside a string");
    if (*next == '"') break;
    if (*next != '\\') return fail(next, "a control character inside a string");
    start = read_escape(next);
    if (!start) return nullptr;
    next = find_byte(start, end_, ENDS_PLAIN_RUN);
  }
  out = scratch_.text();
  may_hold_keywords_ |= out.ends_with('_');
  return next + 1;
}

const char* JsonReader::read_escape(const char* next) {
  // Failing at the backslash, not after it, leaves a tail of one backslash, which `may_go_on`
  // knows as unfinished.
  if (next + 1 == end_) return fail(next, "the text ends right after an escape character");
  const auto letter = static_cast<uint8_t>(next[1]);
  switch (letter) {
    case '"':
    case '\\':
    case '/': scratch_.push_back(letter); break;
    case 'b': scratch_.push_back('\b'); break;
    case 'f': scratch_.push_back('\f'); break;
    case 'n': scratch_.push_back('\n'); break;
    case 'r': scratch_.push_back('\r'); break;
    case 't': scratch_.push_back('\t'); break;
    case 'u': return read_unicode_escape(next);
    default: {
      std::string message = "an unknown escape \\";
      // The byte is written as a code point, so that one above 0x7F does not put broken UTF-8 into
      // the message.
      append_utf8(message, letter);
      return fail(next, message);
    }
  }
  return next + 2;
}

const char* JsonReader::read_unicode_escape(const char* next) {
  constexpr size_t LENGTH = 6;
  std::optional<char32_t> code = read_hex4(rest(next + 2));
  // The error lies at the digits, where `may_go_on` expects it for an escape that the text cuts
  // short.
  if (!code) return fail(next + 2, "a \\u escape needs four hexadecimal digits");
  next += LENGTH;
  if (is_high_surrogate(*code) && rest(next).starts_with("\\u")) {
    if (const char32_t low = read_hex4(rest(next + 2)).value_or(0); is_low_surrogate(low)) {
      code = combine_surrogates(*code, low);
      next += LENGTH;
    }
  }
  // A surrogate without its partner has no UTF-8 form, so it is replaced and the read goes on.
  append_utf8(scratch_, is_scalar_value(*code) ? *code : REPLACEMENT_CHARACTER);
  return next;
}

const char* JsonReader::read_number(const char* start, Value& out) {
  const bool negative = *start == '-';
  const char* digits = start + negative;
  uint64_t mantissa = 0;
  const char* next = gather_digits(digits, end_, mantissa);
  // Without digits the text must begin with '-', as `start` is a digit or a sign.
  if (next == digits) return read_negative_word(start, out);
  // Refuses 01 and -01, but lets 0 and 0.5 through.
  if (*digits == '0' && next - digits > 1) return fail(start, "a number with a leading zero");

  const char* whole_end = next;
  if (peek(next) == '.') {
    next = gather_digits(whole_end + 1, end_, mantissa);
    if (next == whole_end + 1) return fail(next, "a digit was expected after '.'");
  }
  const bool is_integer = next == whole_end;
  const std::string_view magnitude(digits, next);

  if (to_lower(peek(next)) == 'e') {
    const char* exponent = next + 1 + (peek(next + 1) == '+' || peek(next + 1) == '-');
    next = std::find_if_not(exponent, end_, is_digit);
    if (next == exponent) return fail(next, "a digit was expected in the exponent");
    // Any exponent makes the number a decimal, even 1e5, so the integer options do not apply to
    // it.
    out = decimal_value({start, next});
    return next;
  }

  // So few digits divide exactly, and are the shortest text of their double unless they have zeros to lose.
  const bool is_short = magnitude.size() - !is_integer <= UNIQUE_DIGITS;
  // A literal such as 1.50 or 0.00001 must not take the short way, since its double may print
  // differently; `decimal_value` decides by the options.
  if (is_short &&
      (is_integer ? !options_.exact_integers : next[-1] != '0' && !starts_with_bytes(magnitude, TINY_PREFIX))) {
    auto number = static_cast<double>(static_cast<int64_t>(mantissa));
    // For 12.34 the two decimals select 100, and 1234 / 100 gives the double nearest to 12.34.
    if (!is_integer) number /= EXACT_POWERS_OF_TEN[static_cast<size_t>(next - whole_end - 1)];
    // The sign is put on the double and not on the integer, so that -0 becomes negative zero.
    out = Value::from_f64(negative ? -number : number);
  } else {
    out = is_integer ? integer_value({start, next}) : decimal_value({start, next});
  }
  return next;
}

Value JsonReader::integer_value(std::string_view literal) const {
  const bool exact = options_.exact_integers;
  if (exact || options_.exact_big_integers) {
    const bool negative = literal.starts_with('-');
    uint64_t magnitude = 0;
    // The digits are parsed without their sign, and overflow makes `fits` false. A negative number
    // may reach 2^63, the magnitude of the lowest signed integer.
    const bool fits = std::from_chars(literal.begin() + negative, literal.end(), magnitude).ec == std::errc() &&
                      (!negative || magnitude <= uint64_t{1} << 63);
    if (!fits && (exact || options_.big_number_fallback)) return bignum_from_str(literal);
    // Without `exact_integers`, a number up to 2^53 falls through to a double, which holds it
    // exactly, while 10000000000000000 becomes an unsigned integer.
    if (fits && (exact || magnitude > MAX_EXACT_INTEGER)) {
      // Unsigned negation wraps, so 5 becomes 2^64 - 5, which converts to -5, and 2^63 gives the
      // lowest signed integer without overflow.
      if (negative) return Value::from_i64(static_cast<int64_t>(-magnitude));
      if (exact && magnitude <= INT64_MAX) return Value::from_i64(static_cast<int64_t>(magnitude));
      return Value::from_u64(magnitude);
    }
  }
  return Value::from_f64(*parse_double(literal));
}

Value faithful_decimal(std::string_view literal, ByteBuffer& scratch) {
  // The literal must be valid, as the result is used unchecked. It must not lie in `scratch`,
  // which is overwritten below.
  const double number = *parse_double(literal);
  const std::optional<std::string> text = normalize_number_literal(literal);
  if (!text) return Value::from_f64(number);
  const bool negative = std::signbit(number);
  // An infinite result has no digits to compare, and a tiny number is kept as text in any case;
  // both go straight to the big number.
  if (std::isfinite(number) && !std::string_view(*text).substr(negative).starts_with(TINY_PREFIX)) {
    scratch.clear();
    format_positional(negative, shortest_digits(number), scratch);
    // 0.1 prints as it was written and stays a double; 1.50 would print as 1.5, so its text is
    // kept.
    if (scratch.text() == *text) return Value::from_f64(number);
  }
  return bignum_from_str(*text);
}

Value JsonReader::decimal_value(std::string_view literal) {
  return options_.keep_literal_text ? faithful_decimal(literal, scratch_) : Value::from_f64(*parse_double(literal));
}

const char* JsonReader::match_nan_word(const char* next) const {
  if (!options_.nan_words || !options_.nan_lowercase) return nullptr;
  if (!rest(next).starts_with("nan") && !rest(next).starts_with("NaN")) return nullptr;
  // Digits after the word belong to it, so nan123 is one NaN and the digits are dropped.
  return std::find_if_not(next + 3, end_, is_digit);
}

const char* JsonReader::read_negative_word(const char* start, Value& out) {
  if (const char* next = match_nan_word(start + 1)) {
    // The sign of -nan is dropped. With `nan_lowercase` off, -NaN is refused and only -Infinity is
    // left.
    out = Value::from_f64(NOT_A_NUMBER);
    return next;
  }
  if (!options_.nan_words || !rest(start + 1).starts_with(INFINITY_WORD)) return fail(start, "a number was expected");
  out = Value::from_f64(-INFINITE);
  return start + 1 + INFINITY_WORD.size();
}

const char* JsonReader::read_word(const char* next, Value& out) {
  const std::string_view text = rest(next);
  const auto take = [&](std::string_view word, Value value) {
    out = std::move(value);
    return next + word.size();
  };
  if (starts_with_bytes(text, "true")) return take("true", Value::from_bool(true));
  if (starts_with_bytes(text, "false")) return take("false", Value::from_bool(false));
  if (starts_with_bytes(text, "null")) return take("null", Value());
  // Must come before the plain "NaN" below, which would take three letters of NaN12 and leave the
  // digits behind.
  if (const char* after = match_nan_word(next)) return take({next, after}, Value::from_f64(NOT_A_NUMBER));
  if (options_.nan_words) {
    if (text.starts_with("NaN")) return take("NaN", Value::from_f64(NOT_A_NUMBER));
    if (text.starts_with(INFINITY_WORD)) return take(INFINITY_WORD, Value::from_f64(INFINITE));
  }
  return fail(next, "a value was expected");
}

[[gnu::always_inline]] inline const char* JsonReader::read_value(const char* next, uint64_t depth, Value& out) {
  if (next == end_) return fail(next, "a value was expected");
  // Scalars count as a level too: with a `max_depth` of 1, [] passes but [1] does not.
  if (depth > options_.max_depth) return fail(next, "the data are nested too deeply");
  const char first = *next;
  if (first == '"') {
    std::string_view text;
    next = read_string(next, text);
    out = String(text);
    return next;
  }
  if (is_digit(first) || first == '-') return read_number(next, out);
  return first == '{' || first == '[' ? read_container(next, depth, out) : read_word(next, out);
}

const char* JsonReader::read_container(const char* next, uint64_t depth, Value& out) {
  return with_stack([&] { return *next == '{' ? read_object(next, depth, out) : read_array(next, depth, out); });
}

const char* JsonReader::read_array(const char* next, uint64_t depth, Value& out) {
  next = skip_space(next + 1);
  if (peek(next) == ']') {
    out = Array();
    return next + 1;
  }
  // Nested arrays take their own items off the builder before they are pushed as one item, so all
  // that lies above the mark at the end belongs to this array.
  const size_t mark = builder_.array_mark();
  while (true) {
    Value item;
    // After a comma a value must follow, so the ']' in [1,] fails here.
    next = read_value(next, depth + 1, item);
    if (!next) return nullptr;
    builder_.push_item(std::move(item));
    next = skip_space(next);
    if (peek(next) != ',') break;
    next = skip_space(next + 1);
  }
  if (peek(next) != ']') return fail(next, "',' or ']' was expected");
  out = builder_.finish_array(mark);
  if (options_.pack_arrays) {
    // Only reached with at least one item, as `pack_array` requires; an empty array has returned
    // above.
    Result<Value> packed = pack_array(std::move(out.array()));
    if (!packed) {
      error_ = packed.error();
      return nullptr;
    }
    out = *std::move(packed);
  }
  return next + 1;
}

const char* JsonReader::read_object(const char* next, uint64_t depth, Value& out) {
  next = skip_space(next + 1);
  if (peek(next) == '}') {
    out = ObjectMap();
    return next + 1;
  }
  const size_t mark = builder_.object_mark();
  // One hint for each object, so that a type named in a nested object does not reach the members
  // of this one.
  AnnotationHint hint;
  while (true) {
    if (peek(next) != '"') return fail(next, "a member name was expected");
    std::string_view name;
    next = read_string(next, name);
    if (!next) return nullptr;
    // The key is made before the value is read, because `name` may lie in `scratch_`, which the
    // value's strings overwrite. The difference of marks is the number of members read so far.
    String key = keys_.get(depth, builder_.object_mark() - mark, name, builder_);
    next = skip_space(next);
    if (peek(next) != ':') return fail(next, "':' was expected");
    Value value;
    next = skip_space(next + 1);
    if (type_array_data_ && AnnotationHint::may_name_member(key.view())) [[unlikely]] {
      next = read_member_value(key.view(), next, depth + 1, hint, value);
    } else {
      next = read_value(next, depth + 1, value);
    }
    if (!next) return nullptr;
    builder_.push_entry(std::move(key), std::move(value));
    next = skip_space(next);
    if (peek(next) != ',') break;
    next = skip_space(next + 1);
  }
  if (peek(next) != '}') return fail(next, "',' or '}' was expected");
  out = builder_.finish_object(mark);
  return next + 1;
}

const char* JsonReader::read_member_value(std::string_view key, const char* next, uint64_t depth, AnnotationHint& hint,
                                          Value& out) {
  if (const std::optional<ElementType> type = hint.data_type(key); type && peek(next) == '[') {
    // A null result is no error here: the plain read below starts again from the same '['.
    if (const char* after = read_typed_list(next, depth, *type, out)) return after;
  }
  next = read_value(next, depth, out);
  // Noted after the value is read, so a type can only serve members that come later in the object.
  if (next) hint.note(key, out);
  return next;
}

const char* JsonReader::read_typed_list(const char* next, uint64_t depth, ElementType type, Value& out) {
  // Its items lie a level deeper than the list, where each must be allowed. A packed list is left to the packing.
  if (depth >= options_.max_depth || options_.pack_arrays) return nullptr;
  const uint64_t newlines = newlines_;
  // The argument carries only the type of the elements; its value is not used.
  const auto read = [&]<class To>(To) { return read_number_list<To>(next, type, out); };
  const char* const after = type == ElementType::Logical ? read(bool{}) : with_storage_type(type, read);
  if (!after) {
    // The plain read counts the lines again, and meets any error that this one met.
    newlines_ = newlines;
    error_.reset();
  }
  return after;
}

template <class To>
const char* JsonReader::read_number_list(const char* next, ElementType type, Value& out) {
  constexpr size_t MIN_CAPACITY = 4096;
  ByteBuffer elements;
  next = skip_space(next + 1);
  // An empty list is left to the plain read, which gives an empty array.
  if (peek(next) == ']') return nullptr;
  while (true) {
    Value item;
    next = read_list_item(next, item);
    if (!next) return nullptr;
    const std::optional<To> element = json::element_of<To>(item);
    // One item that does not convert to the element type gives up the whole list.
    if (!element) return nullptr;
    // Room is asked for, not demanded: where it is refused, the plain read meets the shortage as it would anyway.
    if (elements.size() == elements.capacity() &&
        !elements.try_reserve(std::max(MIN_CAPACITY, saturating_mul<size_t>(elements.capacity(), 2)))) {
      return nullptr;
    }
    store_le(elements.extend(sizeof(To)), *element);
    next = skip_space(next);
    if (peek(next) != ',') break;
    next = skip_space(next + 1);
  }
  if (peek(next) != ']') return nullptr;
  Value list = value_from_ndarray(ndarray_vector(type, NdStorage(std::move(elements))));
  // The pointer must outlive the moves of the list into `out` and then into its object, which
  // relies on a moved Value leaving its NdArray where it is.
  typed_lists_.push_back(&list.mutable_ndarray());
  out = std::move(list);
  return next + 1;
}

const char* JsonReader::read_list_item(const char* next, Value& out) {
  const char first = peek(next);
  if (is_digit(first) || first == '-') return read_number(next, out);
  // Returns without an error, as these may be valid JSON that is merely no list of numbers.
  if (next == end_ || first == '"' || first == '[' || first == '{') return nullptr;
  return read_word(next, out);
}

Result<Value> json_read_all(Bytes bytes, const JsonReadOptions& options) {
  const std::string_view text = as_text(bytes);
  size_t next = text.find_first_not_of(JSON_SPACE, byte_order_mark_length(text));
  if (next == std::string_view::npos) return malformed("json: no data");
  JsonReader reader(options);
  Array values;
  while (next < text.size()) {
    // The reader gets the whole text and an offset, so that error positions count from the start
    // of the input, byte-order mark included.
    JsonItem item = TRY(reader.read_at(text, next));
    next = item.next;
    // A lone value is returned as itself; "1 2" goes round again and gives the array [1, 2].
    if (values.empty() && next == text.size()) return std::move(item.value);
    values.push_back(std::move(item.value));
  }
  return Value(std::move(values));
}

Result<JsonItem> json_read_value_at(Bytes buffer, size_t end, size_t start, const JsonReadOptions& options) {
  // Cutting only the end keeps offsets relative to the buffer. A `start` beyond `end` is drawn
  // back to it, and the read fails for want of a value.
  return JsonReader(options).read_at(as_text(buffer).substr(0, end), start);
}

}  // namespace zop
