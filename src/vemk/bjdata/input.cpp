/*
 * Reads the small parts that BJData values are made of, such as counts and array shapes, and
 * bounds them before anything relies on them. Failures come in two kinds: malformed data, and data
 * cut short, which more input might mend and which carries a number of bytes needed. Limits that
 * depend on the input's size fail as cut short.
 */
#include "vemk/bjdata/input.h"

#include "platform/utf8.h"

namespace zop::bjdata {
namespace {

// Low enough that a count multiplied by an element size of 8 gives at most 2^59, far from
// overflowing 64 bits.
constexpr uint64_t MAX_ELEMENT_COUNT = uint64_t{1} << 56;

}  // namespace

Input::Input(Bytes data, const BjdataReadOptions& options)
    : ByteCursor(data), options_(options), empty_value_budget_(MAX_EMPTY_ROWS + data.size()) {}

Result<void> Input::expect(uint8_t wanted, std::string_view problem) {
  // The byte is consumed even if it is not the wanted one.
  if (TRY(read_byte()) != wanted) return fail(problem);
  return {};
}

Result<uint64_t> Input::read_natural(uint8_t marker, std::string_view if_negative) {
  const std::optional<ElementType> type = integer_type(marker);
  if (!type) return fail("expected an integer marker, found " + quoted_marker(marker));
  const Value number = TRY(read_number(*type));
  if (number.i64() < 0) return fail(if_negative);
  return number.u64();
}

Result<uint64_t> Input::read_item_count(std::string_view problem) {
  const uint64_t count = TRY(read_count());
  // Holds for items that take at least one byte each: a count of 10 with 4 bytes left is short by
  // 6.
  if (count > remaining()) return fail_short(problem, count - remaining());
  return count;
}

Result<Shape> Input::read_shape() {
  // Without a bracket, a lone count is the shape of a one-dimensional array.
  if (!consume('[')) return Shape{{TRY(read_count())}};
  Shape shape = TRY(read_dims(!options_.ubjson));
  // Each dimension is a level of nesting to whatever walks the array.
  if (shape.dims.size() > options_.max_depth) return too_deep();
  return shape;
}

Result<Shape> Input::read_dims(bool may_wrap) {
  std::optional<uint8_t> marker;
  if (consume('$')) {
    marker = TRY(read_byte());
    TRY(expect('#', "a typed dimension list without a count"));
  }
  std::optional<uint64_t> count;
  if (marker || consume('#')) count = TRY(read_count());
  if (may_wrap && !marker && consume('[')) return read_wrapped_dims(count);
  // An absent count compares as less than any number, so a list that ends with a bracket passes.
  if (count > remaining()) return fail_short("a dimension list longer than the data");

  Shape shape;
  while (count ? shape.dims.size() < *count : !consume(']')) {
    // A typed list gives its marker once, an untyped one before each dimension. After `[$U#U`, the
    // bytes 2, 2, 3 mean two dimensions, 2 and 3.
    shape.dims.push_back(TRY(read_natural(marker ? *marker : TRY(read_byte()), "a negative dimension")));
  }
  return shape;
}

Result<Shape> Input::read_wrapped_dims(std::optional<uint64_t> outer_count) {
  // The inner list may not wrap another, so a further bracket fails as a bad integer marker.
  Shape shape = TRY(read_dims(false));
  // Checked first, so that a missing closing bracket at the end of the data counts as cut short
  // and not as malformed.
  if (!outer_count && at_end()) return truncated();
  if (outer_count ? *outer_count != 1 : !consume(']')) {
    return fail("a column-major dimension list must wrap exactly one list");
  }
  shape.column_major = true;
  return shape;
}

Result<uint64_t> Input::element_count(const Shape& shape) const {
  uint64_t count = 1;
  for (const uint64_t extent : shape.dims) {
    // Saturating, so an overflow cannot wrap round to a small count. The limit is checked at each
    // step: a zero extent first makes the count 0, but one after a product that is too large comes
    // too late.
    count = saturating_mul(count, extent);
    if (count > MAX_ELEMENT_COUNT) return fail("array dimensions are too large");
  }
  return count;
}

Result<void> Input::charge_empty_values(uint64_t count) {
  // The budget grows with the input, so that more of it may allow the count.
  if (count > empty_value_budget_) return fail_short("a count of zero-length elements that is too large");
  // All calls draw on the same budget, so many small counts are limited just as one large count
  // is.
  empty_value_budget_ -= count;
  return {};
}

std::unexpected<DataError> Input::fail_at(size_t offset, std::string_view problem) {
  return malformed("bjdata: " + std::string(problem), offset);
}

std::unexpected<DataError> Input::fail_short(std::string_view problem, uint64_t bytes_needed) const {
  return cut_short("bjdata: " + std::string(problem), position(), bytes_needed);
}

std::unexpected<DataError> Input::truncated(uint64_t bytes_needed) const {
  return cut_short("bjdata: unexpected end of data", position() + remaining(), bytes_needed);
}

std::string quoted_marker(uint8_t marker) {
  std::string text = "'";
  // The marker is appended as a code point, so a byte above 0x7F still gives valid UTF-8 in the
  // message.
  append_utf8(text, marker);
  return text + "'";
}

}  // namespace zop::bjdata
