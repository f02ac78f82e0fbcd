#pragma once

#include <span>

#include "vemk/value/value.h"

namespace zop {

/// The values of an operand. There is nearly always exactly one, which costs no allocation.
class ValueList {
 public:
  ValueList() = default;
  explicit ValueList(Value only) : content_(std::move(only)), size_(1) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Value* begin() const { return size_ > 1 ? content_.array().begin() : &content_; }
  const Value* end() const { return begin() + size_; }
  const Value& operator[](size_t i) const { return begin()[i]; }
  Value& operator[](size_t i) { return size_ > 1 ? content_.array().mutable_items()[i] : content_; }

  void push_back(Value value) {
    if (size_ == 1) content_ = Array::moved_from({&content_, 1});
    if (size_ == 0) {
      content_ = std::move(value);
    } else {
      content_.array().push_back(std::move(value));
    }
    ++size_;
  }

 private:
  Value content_;  ///< the one value, or an array of several
  size_t size_ = 0;
};

}  // namespace zop
