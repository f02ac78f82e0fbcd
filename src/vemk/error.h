#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/try.h"
#include "vemk-codecs/error.h"

namespace zop {

/// Why a reader, a writer or a value operation failed. The details are boxed to keep a `Result` small.
class DataError {
 public:
  enum class Kind { Malformed, Type, OutOfRange, Io, BadData };

  DataError(Kind kind, std::string message, std::optional<uint64_t> position = std::nullopt);
  /// A `Malformed` error that more input could mend: see `is_cut_short`.
  static DataError cut_short(std::string message, uint64_t position, uint64_t bytes_needed = 1);
  // Implicit, so that `TRY` passes the errors of the lower layers on.
  DataError(CodecError error) : DataError(Kind::BadData, std::move(error.message)) {}
  DataError(IoError error) : DataError(Kind::Io, error.text()) {}

  Kind kind() const { return details_->kind; }
  const std::string& message() const { return details_->message; }
  /// The offset in the input, counted from 0.
  std::optional<uint64_t> position() const { return details_->position; }
  /// Whether the input ended before the reader could tell, so that more bytes after it may make it valid.
  bool is_cut_short() const { return details_->cut_short; }
  /// Of an error that is cut short: no fewer bytes after the input can mend it.
  uint64_t bytes_needed() const { return details_->bytes_needed; }

  /// What the user is shown: the message and, counted from 1, the position.
  std::string text() const;
  /// Every field, named, for a failed expectation about an error rather than for the user.
  std::string debug_text() const;

 private:
  struct Details {
    Kind kind;
    std::string message;
    std::optional<uint64_t> position;
    bool cut_short = false;
    uint64_t bytes_needed = 0;
  };
  explicit DataError(Details details) : details_(std::make_shared<const Details>(std::move(details))) {}

  std::shared_ptr<const Details> details_;
};

/// Lets GoogleTest show what an unexpected error holds.
void PrintTo(const DataError& error, std::ostream* out);

template <class T>
using Result = std::expected<T, DataError>;

[[gnu::cold]] std::unexpected<DataError> malformed(std::string message,
                                                   std::optional<uint64_t> position = std::nullopt);
/// For a reader whose input ended too soon, or whose count asks for more bytes than are there.
[[gnu::cold]] std::unexpected<DataError> cut_short(std::string message, uint64_t position, uint64_t bytes_needed = 1);
[[gnu::cold]] std::unexpected<DataError> type_error(std::string message);
[[gnu::cold]] std::unexpected<DataError> out_of_range(std::string message);

}  // namespace zop
