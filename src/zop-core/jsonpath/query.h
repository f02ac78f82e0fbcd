// The syntax tree of a JSONPath query (RFC 9535). The parser lets only well-typed trees through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "vemk/value/value.h"

namespace zop {

struct JsonPathExpr;

struct NameSelector {
  String name;
};
struct WildcardSelector {};
struct IndexSelector {
  int64_t index;  ///< a negative one counts from the end
};
struct SliceSelector {
  std::optional<int64_t> start;
  std::optional<int64_t> end;
  std::optional<int64_t> step;
};
struct FilterSelector {
  const JsonPathExpr* condition;
};

using JsonPathSelector = std::variant<NameSelector, WildcardSelector, IndexSelector, SliceSelector, FilterSelector>;

struct JsonPathSegment {
  std::vector<JsonPathSelector> selectors;
  bool descendant = false;
  /// One name or one index of a child, written without blanks inside its brackets.
  bool singular = false;
};

struct JsonPathQuery {
  std::vector<JsonPathSegment> segments;
  bool absolute = true;  ///< it starts at "$", not at "@"

  /// Whether its form alone shows that it selects at most one node.
  bool is_singular() const { return std::ranges::all_of(segments, &JsonPathSegment::singular); }
};

enum class JsonPathCompareOp : uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };
enum class JsonPathFunction : uint8_t { Length, Count, Match, Search, Value };

struct OrExpr {
  std::vector<const JsonPathExpr*> operands;
};
struct AndExpr {
  std::vector<const JsonPathExpr*> operands;
};
struct NotExpr {
  const JsonPathExpr* operand;
};
struct CompareExpr {
  JsonPathCompareOp op;
  const JsonPathExpr* left;
  const JsonPathExpr* right;
};
struct LiteralExpr {
  Value value;
};
struct QueryExpr {
  JsonPathQuery query;
  size_t slot;  ///< numbers the absolute queries, whose results an evaluation remembers
};
struct FunctionExpr {
  JsonPathFunction function;
  std::vector<const JsonPathExpr*> arguments;
};

struct JsonPathExpr {
  std::variant<OrExpr, AndExpr, NotExpr, CompareExpr, LiteralExpr, QueryExpr, FunctionExpr> node;

  /// The node if it is of this kind, else null.
  template <class Kind>
  const Kind* as() const {
    return std::get_if<Kind>(&node);
  }
};

/// One parsed text.
struct JsonPath {
  JsonPathQuery query;
  /// The owner of every expression at any depth, so that releasing them does not recurse.
  std::vector<std::unique_ptr<const JsonPathExpr>> expressions;
  size_t slot_count = 0;
};

}  // namespace zop
