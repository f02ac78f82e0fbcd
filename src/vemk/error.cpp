#include "vemk/error.h"

namespace zop {

DataError::DataError(Kind kind, std::string message, std::optional<uint64_t> position)
    : details_(std::make_shared<const Details>(Details{kind, std::move(message), position})) {}

std::string DataError::text() const {
  return position() ? message() + " at byte " + std::to_string(*position() + 1) : message();
}

std::unexpected<DataError> malformed(std::string message, std::optional<uint64_t> position) {
  return std::unexpected(DataError(DataError::Kind::Malformed, std::move(message), position));
}

std::unexpected<DataError> type_error(std::string message) {
  return std::unexpected(DataError(DataError::Kind::Type, std::move(message)));
}

std::unexpected<DataError> out_of_range(std::string message) {
  return std::unexpected(DataError(DataError::Kind::OutOfRange, std::move(message)));
}

}  // namespace zop
