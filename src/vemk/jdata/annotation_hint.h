// What the keys of an object have told its reader so far of the annotation that it may be. A reader that knows the
// element type before it comes to `_ArrayData_` can store a list of numbers there as a typed array at once.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "vemk/value/value.h"

namespace zop {

struct AnnotationHint {
  /// Whether `key` may be one of the members that a hint looks at, all of which begin so.
  static bool may_name_member(std::string_view key) { return key.size() >= 11 && key.starts_with("_Array"); }

  /// Learns from the value of a member. A decode takes the first "_ArrayType_" of an object, and no character type
  /// has a list of numbers.
  void note(std::string_view key, const Value& value) {
    if (key != "_ArrayType_" || std::exchange(type_seen, true) || !value.is_string()) return;
    type = element_type_from_name(value.text());
    if (type == ElementType::Char) type.reset();
  }

  /// The type of the elements that the value of `key` lists, when it is the data of an annotation of a known type.
  std::optional<ElementType> data_type(std::string_view key) const {
    return key == "_ArrayData_" ? type : std::nullopt;
  }

  bool type_seen = false;
  std::optional<ElementType> type;
};

}  // namespace zop
