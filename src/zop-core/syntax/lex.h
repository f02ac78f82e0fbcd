// The tokens of a filter form one flat list that ends with `End`. Keywords are plain words. A string literal is
//     StringStart  (Text | InterpStart token... InterpEnd)...  StringEnd
// where no `Text` is empty or follows another.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "zop-core/syntax/arena.h"
#include "zop-core/syntax/error.h"

namespace zop {

enum class TokenKind : uint8_t {
  Word,
  FieldName,
  VarName,
  FormatName,
  Number,
  Punct,
  StringStart,
  Text,
  InterpStart,
  InterpEnd,
  StringEnd,
  End,
};

struct Token {
  TokenKind kind;
  std::string_view text;  ///< a name without its '.', '$' or '@'; a `Text` with its escapes resolved
  size_t offset;
};

/// The texts of the tokens lie in `source` or, where they held escapes, in `arena`.
SyntaxResult<std::vector<Token>> tokenize(std::string_view source, SyntaxArena& arena);

}  // namespace zop
