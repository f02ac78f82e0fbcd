/*
 * Builds errors and renders them as text. The free functions wrap a new error in
 * `std::unexpected`, so that a function returning a `Result` can return what they give as it is.
 */
#include "vemk/error.h"

#include <fmt/core.h>

#include <ostream>

namespace zop {

DataError::DataError(Kind kind, std::string message, std::optional<uint64_t> position)
    : DataError(Details{kind, std::move(message), position}) {}

// Goes through the private constructor, since the public one leaves `cut_short` false and
// `bytes_needed` 0.
DataError DataError::cut_short(std::string message, uint64_t position, uint64_t bytes_needed) {
  return DataError(Details{Kind::Malformed, std::move(message), position, true, bytes_needed});
}

std::string DataError::text() const {
  // Offsets are stored from 0 but shown from 1: an error at offset 0 reads "at byte 1".
  return position() ? message() + " at byte " + std::to_string(*position() + 1) : message();
}

std::string DataError::debug_text() const {
  // Indexed by the value of `Kind`, so the names must keep the order of that enum, and a new kind
  // needs its name here or the lookup runs past the end.
  static constexpr std::string_view KINDS[] = {"Malformed", "Type", "OutOfRange", "Io", "BadData"};
  const std::string_view kind = KINDS[static_cast<size_t>(details_->kind)];
  if (details_->kind != Kind::Malformed) return fmt::format("{}({:?})", kind, message());
  const std::string position = this->position() ? std::to_string(*this->position()) : "none";
  return fmt::format("{} {{msg: {:?}, pos: {}}}", kind, message(), position);
}

void PrintTo(const DataError& error, std::ostream* out) { *out << error.debug_text(); }

std::unexpected<DataError> malformed(std::string message, std::optional<uint64_t> position) {
  return std::unexpected(DataError(DataError::Kind::Malformed, std::move(message), position));
}

std::unexpected<DataError> cut_short(std::string message, uint64_t position, uint64_t bytes_needed) {
  return std::unexpected(DataError::cut_short(std::move(message), position, bytes_needed));
}

std::unexpected<DataError> type_error(std::string message) {
  return std::unexpected(DataError(DataError::Kind::Type, std::move(message)));
}

std::unexpected<DataError> out_of_range(std::string message) {
  return std::unexpected(DataError(DataError::Kind::OutOfRange, std::move(message)));
}

}  // namespace zop
