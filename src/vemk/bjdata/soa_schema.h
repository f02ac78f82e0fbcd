// A structure of arrays stores records of one shape without markers:
//     [$ schema # shape      record after record; with {$, each leaf of the schema for all records in turn
//     offsets and strings    for each offset-table field: one offset more than there are records, then the bytes
// A schema is { names and field types }, where a field type is one of:
//     i U I u l m L M h d D B C T Z    an element, a T or F byte, or nothing
//     S length, H length               text padded with zero bytes
//     [$S#count strings, [$H#...       an index into this dictionary
//     [$integer-marker]                an index into an offset table
//     [ field types ], a schema        an array or a record
#pragma once

#include <vector>

#include "vemk/bjdata/input.h"

namespace zop::bjdata {

enum class SoaKind : uint8_t { Element, Null, String, Bignum, Dictionary, OffsetTable, Array, Record };

struct SoaField {
  SoaKind kind = SoaKind::Record;
  /// The type of an element, of an index, or of the elements of a block.
  ElementType element_type = ElementType::Double;
  String name = {};
  uint64_t byte_size = 0;  ///< in one record; saturates
  size_t child_count = 0;
  size_t descendant_count = 0;
  /// The strings that a dictionary or an offset table has to choose from.
  std::vector<Value> choices = {};
  /// For an array that is a regular block of one element type, its dimensions, the last one first.
  Dims block_dims = {};
  /// Where a leaf's value in the first record lies, and how far it is from there to the next.
  const uint8_t* first = nullptr;
  uint64_t stride = 0;

  bool is_leaf() const { return child_count == 0; }
  /// Whether the field's values can be the elements of a typed array.
  bool is_typed() const { return kind == SoaKind::Element ? element_type != ElementType::Char : !block_dims.empty(); }
  const uint8_t* in_record(uint64_t record) const { return first + record * stride; }

  // A field's descendants follow it in its `SoaSchema`.
  const SoaField* first_child() const { return this + 1; }
  const SoaField* next_sibling() const { return this + 1 + descendant_count; }
};

/// The fields in depth-first order, which is the order of the payload. The first is the record itself.
using SoaSchema = std::vector<SoaField>;

/// Reads the schema whose { is next.
Result<SoaSchema> read_schema(Input& in);

}  // namespace zop::bjdata
