/*
 * Parses the schema of a structure of arrays into a flat list of fields in depth-first order.
 * SchemaReader recurses over the nested input: a group is appended before its children and
 * completed after them, once its size and counts are known. Since the list grows during the
 * recursion, groups are reached by index until their last child is in. An error at any depth ends
 * the whole read.
 */
#include "vemk/bjdata/soa_schema.h"

#include "platform/stack.h"

namespace zop::bjdata {
namespace {

/// Makes `array` a block if its children are all elements or all blocks of one type and shape.
void find_block(SoaField& array) {
  // The children directly follow the array, and next_sibling() ends the loop correctly only if
  // descendant_count is already set. In [[ddd][ddd]] both inner arrays have dimensions {3}, so the
  // outer one gets {3, 2}.
  SoaField& first = *(&array + 1);
  for (const SoaField* child = &first; child != array.next_sibling(); child = child->next_sibling()) {
    if (!child->is_typed() || child->element_type != first.element_type || child->block_dims != first.block_dims)
      return;
  }
  array.element_type = first.element_type;
  array.block_dims = std::move(first.block_dims);
  array.block_dims.push_back(array.child_count);
}

SoaField field_of_width(SoaKind kind, ElementType type) {
  return {.kind = kind, .element_type = type, .byte_size = element_width(type)};
}

class SchemaReader {
 public:
  explicit SchemaReader(Input& in) : in_(in) {}

  Result<SoaSchema> read() {
    TRY(read_field(String()));
    return std::move(fields_);
  }

 private:
  Result<void> read_field(String name) {
    const size_t start = in_.position();
    const size_t index = fields_.size();
    const uint8_t marker = TRY(in_.read_byte());
    // A [ before $ starts a dictionary or an offset table, which is a leaf; any other [ starts an
    // array of fields.
    if (marker == '{' || (marker == '[' && in_.peek() != '$')) {
      if (!in_.descend()) return Input::fail_at(start, "the schema is nested too deeply");
      TRY(with_stack([&] { return read_group(marker == '{' ? SoaKind::Record : SoaKind::Array); }));
      in_.ascend();
    } else {
      fields_.push_back(TRY(read_leaf(marker)));
    }
    fields_[index].name = std::move(name);
    return {};
  }

  Result<void> read_group(SoaKind kind) {
    const bool named = kind == SoaKind::Record;
    const size_t index = fields_.size();
    fields_.push_back({.kind = kind});
    while (!in_.consume(named ? '}' : ']')) {
      const size_t child = fields_.size();
      TRY(read_field(named ? String(TRY(in_.read_text())) : String()));
      // Indexed anew because read_field may have reallocated the list. The sum saturates, so huge
      // string lengths cannot wrap around to a small record.
      fields_[index].byte_size = saturating_add(fields_[index].byte_size, fields_[child].byte_size);
      ++fields_[index].child_count;
    }
    SoaField& group = fields_[index];
    if (group.child_count == 0) return in_.fail(named ? "an empty schema" : "an empty array field");
    // Everything appended since the group is a descendant of it. For {a: d, b: [dd]} the list has
    // 5 fields, so b at index 2 gets 5 - 2 - 1 = 2 and the record gets 4.
    group.descendant_count = fields_.size() - index - 1;
    if (!named) find_block(group);
    return {};
  }

  Result<SoaField> read_leaf(uint8_t marker) {
    switch (marker) {
      case 'Z': return SoaField{.kind = SoaKind::Null};
      case 'S': return SoaField{.kind = SoaKind::String, .byte_size = TRY(in_.read_count())};
      case 'H': return SoaField{.kind = SoaKind::Bignum, .byte_size = TRY(in_.read_count())};
      case '[': return read_indexed_leaf();
      default: break;
    }
    const std::optional<ElementType> type = element_type_from_marker(marker);
    // The marker has already been consumed, so its own position is one back.
    if (!type) return Input::fail_at(in_.position() - 1, quoted_marker(marker) + " is not allowed in a schema");
    return field_of_width(SoaKind::Element, *type);
  }

  Result<SoaField> read_indexed_leaf() {
    in_.consume('$');
    const uint8_t marker = TRY(in_.read_byte());
    if (marker == 'S' || marker == 'H') return read_dictionary(marker == 'S' ? string_from_str : bignum_from_str);
    const std::optional<ElementType> type = integer_type(marker);
    if (!type || TRY(in_.read_byte()) != ']') return in_.fail("a malformed offset-table field");
    return field_of_width(SoaKind::OffsetTable, *type);
  }

  Result<SoaField> read_dictionary(Value (*make_entry)(std::string_view)) {
    TRY(in_.expect('#', "a dictionary without a count"));
    const uint64_t count = TRY(in_.read_item_count("a dictionary larger than the data"));
    // The index type is not in the data but follows from the count, by the same function that the
    // writer applies to its dictionary size. Both sides must keep using it, or records would be
    // split at the wrong bytes.
    SoaField field = field_of_width(SoaKind::Dictionary, unsigned_type_for(count));
    while (field.choices.size() < count) field.choices.push_back(make_entry(TRY(in_.read_text())));
    return field;
  }

  Input& in_;
  SoaSchema fields_;
};

}  // namespace

Result<SoaSchema> read_schema(Input& in) { return SchemaReader(in).read(); }

}  // namespace zop::bjdata
