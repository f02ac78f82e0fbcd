// Anonymous mappings whose data start on a huge-page boundary. The mapping released last is kept for the next request
// of a similar size, which then has no pages to fault in.
#pragma once

#include <optional>
#include <utility>

#include "platform/bytes.h"

namespace zop {

/// Pages that are unmapped with their owner.
class Mapping {
 public:
  Mapping() = default;
  Mapping(uint8_t* base, size_t length) : base_(base), length_(length) {}
  Mapping(Mapping&& other) noexcept { *this = std::move(other); }
  Mapping& operator=(Mapping&& other) noexcept {
    std::swap(base_, other.base_);
    std::swap(length_, other.length_);
    return *this;
  }
  ~Mapping();

  uint8_t* base() const { return base_; }
  size_t length() const { return length_; }

 private:
  uint8_t* base_ = nullptr;
  size_t length_ = 0;
};

class AnonMap {
 public:
  AnonMap(Mapping mapping, size_t size, bool fresh);
  AnonMap(AnonMap&&) noexcept = default;
  AnonMap& operator=(AnonMap&&) noexcept = default;
  ~AnonMap();

  MutableBytes bytes() const { return data_; }

  /// A fresh mapping started out as zeros; a reused one holds what its last owner left.
  bool fresh() const { return fresh_; }

 private:
  Mapping mapping_;
  MutableBytes data_;
  bool fresh_;
};

/// A fresh mapping, unless the system refuses it.
std::optional<AnonMap> map_anon(size_t size);

/// The kept mapping if its size suits, else a fresh one.
std::optional<AnonMap> take_anon_map(size_t size);

}  // namespace zop
