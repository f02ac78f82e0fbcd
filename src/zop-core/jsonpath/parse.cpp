/*
 * Parses a JSONPath query by recursive descent and checks the types of its filter expressions as
 * it builds them. Segments hold selectors, a filter selector holds an expression, and an
 * expression may hold queries with segments of their own, so the methods call each other in a
 * circle. The scanner it derives from keeps the position; the first failure ends the parse and is
 * passed up through `TRY`. Nodes refer to each other by plain pointers, while the resulting
 * `JsonPath` owns them all.
 */
#include "zop-core/jsonpath/parse.h"

#include <fmt/format.h>

#include "platform/stack.h"

namespace zop {
namespace {

/// How deep filters, parentheses and arguments may nest.
constexpr size_t MAX_DEPTH = 500;

using ParsedExpr = JsonPathResult<const JsonPathExpr*>;

/// Each comes before its own prefixes.
constexpr std::pair<std::string_view, JsonPathCompareOp> OPERATORS[] = {
    {"==", JsonPathCompareOp::Equal},        {"!=", JsonPathCompareOp::NotEqual}, {"<=", JsonPathCompareOp::LessEqual},
    {">=", JsonPathCompareOp::GreaterEqual}, {"<", JsonPathCompareOp::Less},      {">", JsonPathCompareOp::Greater},
};

// The other two functions, match() and search(), yield true or false and so count as logical.
bool is_value_function(const JsonPathExpr& expr) {
  const auto* call = expr.as<FunctionExpr>();
  return call && call->function != JsonPathFunction::Match && call->function != JsonPathFunction::Search;
}

// The three types of RFC 9535: nodes, true or false, and a value.

bool is_query(const JsonPathExpr* expr) { return expr->as<QueryExpr>() != nullptr; }

// A query passes whatever its form, since a filter may use it as a test for existence. A literal
// does not, so "[?true]" is refused.
bool is_logical(const JsonPathExpr* expr) { return !expr->as<LiteralExpr>() && !is_value_function(*expr); }

// A query must be singular to be compared, as it then yields one value at most: "@.a" passes and
// "@.*" does not. Anything else is comparable exactly when it is not logical.
bool is_comparable(const JsonPathExpr* expr) {
  return is_query(expr) ? expr->as<QueryExpr>()->query.is_singular() : !is_logical(expr);
}

// One row for each function; `accepts` is applied to every argument, so all arguments of a
// function share one type rule.
struct Signature {
  std::string_view name;
  JsonPathFunction function;
  size_t arity;
  bool (*accepts)(const JsonPathExpr* argument);
};

constexpr Signature SIGNATURES[] = {
    {"length", JsonPathFunction::Length, 1, is_comparable}, {"count", JsonPathFunction::Count, 1, is_query},
    {"match", JsonPathFunction::Match, 2, is_comparable},   {"search", JsonPathFunction::Search, 2, is_comparable},
    {"value", JsonPathFunction::Value, 1, is_query},
};

class JsonPathParser : JsonPathScanner {
 public:
  using JsonPathScanner::JsonPathScanner;

  JsonPathResult<JsonPath> parse() && {
    if (!consume("$")) return fail("a query starts with '$'");
    path_.query.segments = TRY(parse_segments());
    // Blanks after the last segment end up here as well, because `parse_segments()` gives back the
    // blanks that no segment follows. "$.a " is therefore refused.
    if (!at_end()) return fail("unexpected text");
    return std::move(path_);
  }

 private:
  JsonPathResult<std::vector<JsonPathSegment>> parse_segments() {
    std::vector<JsonPathSegment> segments;
    while (true) {
      // This must be tried before ".", which would take the first half of ".." and then find no
      // name.
      if (consume_after_blanks("..")) {
        segments.push_back(TRY(parse_descendant_segment()));
      } else if (consume_after_blanks(".")) {
        segments.push_back(TRY(parse_shorthand("expected a name or '*' after '.'")));
      } else if (consume_after_blanks("[")) {
        segments.push_back(TRY(parse_selector_list()));
      } else {
        return segments;
      }
    }
  }

  JsonPathResult<JsonPathSegment> parse_descendant_segment() {
    JsonPathSegment segment =
        TRY(consume("[") ? parse_selector_list() : parse_shorthand("expected a name, '*' or '[' after '..'"));
    // Drops the `singular` mark of the inner segment: "$..a" has one name but may select many
    // nodes.
    return JsonPathSegment{.selectors = std::move(segment.selectors), .descendant = true};
  }

  JsonPathResult<JsonPathSegment> parse_shorthand(std::string_view complaint) {
    if (consume("*")) return JsonPathSegment{.selectors = {WildcardSelector{}}};
    if (!at_name()) return fail(complaint);
    return JsonPathSegment{.selectors = {NameSelector{String(read_name())}}, .singular = true};
  }

  JsonPathResult<JsonPathSegment> parse_selector_list() {
    std::vector<JsonPathSelector> selectors;
    bool has_blanks = false;
    do {
      has_blanks |= skip_blanks();
      selectors.push_back(TRY(parse_selector()));
      has_blanks |= skip_blanks();
    } while (consume(","));
    if (!consume("]")) return fail("expected ',' or ']'");
    // Blanks count against the mark, so "@['a'] == 1" parses while "@[ 'a' ] == 1" is refused as a
    // comparison.
    const bool singular =
        !has_blanks && selectors.size() == 1 &&
        (std::holds_alternative<NameSelector>(selectors[0]) || std::holds_alternative<IndexSelector>(selectors[0]));
    return JsonPathSegment{.selectors = std::move(selectors), .singular = singular};
  }

  JsonPathResult<JsonPathSelector> parse_selector() {
    if (at_string()) return NameSelector{String(TRY(read_string()))};
    if (consume("*")) return WildcardSelector{};
    if (consume("?")) {
      const JsonPathExpr* condition = TRY(parse_nested());
      if (!is_logical(condition)) return fail("a filter needs a logical expression");
      return FilterSelector{condition};
    }
    SliceSelector slice{.start = TRY(parse_slice_part())};
    // Until a ":" is seen, the number may be an index or the start of a slice: "[1]" is an index,
    // "[1:]" a slice without an end, and "[:]" a slice without any bound. If there is no ":", the
    // blanks stay unread, so that `parse_selector_list()` still notices them in "[1 ]".
    if (!consume_after_blanks(":")) {
      if (!slice.start) return fail("expected a selector");
      return IndexSelector{*slice.start};
    }
    slice.end = TRY(parse_slice_part());
    if (consume_after_blanks(":")) slice.step = TRY(parse_slice_part());
    return slice;
  }

  JsonPathResult<std::optional<int64_t>> parse_slice_part() {
    skip_blanks();
    if (!at_number()) return std::nullopt;
    return TRY(read_integer());
  }

  /// The body of a filter, what stands in parentheses, or an argument.
  ParsedExpr parse_nested() {
    skip_blanks();
    // Filters, parentheses and arguments all recurse through here, so one counter bounds them
    // together: 500 levels pass and the next one fails.
    if (depth_ == MAX_DEPTH) return fail("expressions nest too deeply");
    ++depth_;
    // The result is held rather than unwrapped with `TRY`, so the depth is lowered again on
    // failure too.
    ParsedExpr expr = with_stack([&] { return parse_chain<OrExpr>("||", &JsonPathParser::parse_and); });
    --depth_;
    return expr;
  }

  ParsedExpr parse_and() { return parse_chain<AndExpr>("&&", &JsonPathParser::parse_comparison); }

  // Parses operands joined by `symbol`. `OrExpr` chains are made of `AndExpr` chains, so "&&"
  // binds tighter: "@.a && @.b || @.c" becomes an Or of And(@.a, @.b) and @.c.
  template <class Chain>
  ParsedExpr parse_chain(std::string_view symbol, ParsedExpr (JsonPathParser::*parse_operand)()) {
    Chain chain;
    do {
      skip_blanks();
      chain.operands.push_back(TRY((this->*parse_operand)()));
    } while (consume_after_blanks(symbol));
    // A lone operand passes through unwrapped and unchecked, since it may be a function's
    // argument, such as the literal in length("ab"). The callers of `parse_nested()` check its
    // type.
    if (chain.operands.size() == 1) return chain.operands.front();
    if (!std::ranges::all_of(chain.operands, is_logical))
      return fail(fmt::format("'{}' needs logical operands", symbol));
    return add(std::move(chain));
  }

  ParsedExpr parse_comparison() {
    // `parse_chain()` has already skipped the blanks before this. What stands in parentheses is
    // returned at once and cannot be an operand of a comparison: "(@.a) == 1" fails.
    if (consume("(")) return parse_parenthesized();
    if (consume("!")) return parse_negation();
    const JsonPathExpr* left = TRY(parse_primary());
    for (const auto& [symbol, op] : OPERATORS) {
      if (!consume_after_blanks(symbol)) continue;
      const JsonPathExpr* right = TRY(parse_primary());
      if (is_comparable(left) && is_comparable(right)) return add(CompareExpr{op, left, right});
      return fail("a comparison needs a literal, a singular query or a value function");
    }
    return left;
  }

  // Binds to a single primary or a parenthesized expression and looks for no operator after it.
  // "!@.a == 1" therefore fails, whereas "!(@.a == 1)" parses; "!!@.a" fails too.
  ParsedExpr parse_negation() {
    const JsonPathExpr* operand = TRY(consume_after_blanks("(") ? parse_parenthesized() : parse_primary());
    if (!is_logical(operand)) return fail("'!' needs a query, a logical function or '('");
    return add(NotExpr{operand});
  }

  ParsedExpr parse_parenthesized() {
    const JsonPathExpr* inner = TRY(parse_nested());
    skip_blanks();
    if (!consume(")")) return fail("expected ')'");
    if (!is_logical(inner)) return fail("a parenthesized expression must be logical");
    return inner;
  }

  ParsedExpr parse_primary() {
    skip_blanks();
    if (at_string()) return add(LiteralExpr{string_from_str(TRY(read_string()))});
    if (at_number()) return add(LiteralExpr{Value::from_f64(TRY(read_number()))});
    if (const bool absolute = consume("$"); absolute || consume("@")) {
      JsonPathQuery query{.segments = TRY(parse_segments()), .absolute = absolute};
      // The slot is taken after the segments are parsed, so inner queries get the lower numbers:
      // in "$.a[?$.b[?$.c]]", "$.c" has slot 0 and "$.b" slot 1, while the outermost query has
      // none. A relative query also carries 0, which means nothing there, so test `absolute`
      // first.
      return add(QueryExpr{.query = std::move(query), .slot = absolute ? path_.slot_count++ : 0});
    }
    if (!is_lower(peek())) return fail("expected a literal, a query or a function");
    const std::string_view word = read_word();
    // With "(" right behind it even "null" is looked up as a function, and is refused as unknown.
    if (peek() != '(') {
      if (word == "null") return add(LiteralExpr{});
      if (word == "true" || word == "false") return add(LiteralExpr{Value::from_bool(word == "true")});
    }
    return parse_call(word);
  }

  ParsedExpr parse_call(std::string_view name) {
    const Signature* signature = std::ranges::find(SIGNATURES, name, &Signature::name);
    if (signature == std::end(SIGNATURES)) return fail(fmt::format("unknown function '{}'", name));
    // No blank may stand between the name and "(": "length (@.a)" fails here.
    if (!consume("(")) return fail("expected '(' after a function name");
    std::vector<const JsonPathExpr*> arguments;
    if (!consume_after_blanks(")")) {
      do {
        arguments.push_back(TRY(parse_nested()));
        skip_blanks();
      } while (consume(","));
      if (!consume(")")) return fail("expected ')' after the arguments");
    }
    // An empty argument list is accepted above and refused here, as every signature takes at least
    // one argument.
    if (arguments.size() != signature->arity) {
      return fail(fmt::format("{}() takes {} argument(s)", name, signature->arity));
    }
    if (!std::ranges::all_of(arguments, signature->accepts)) {
      return fail(fmt::format("an argument of {}() has the wrong type", name));
    }
    return add(FunctionExpr{signature->function, std::move(arguments)});
  }

  // Hands the node to `path_` and returns a pointer that stays valid when the vector grows or
  // `path_` is moved out, because each node has its own allocation.
  template <class Kind>
  const JsonPathExpr* add(Kind node) {
    return path_.expressions.emplace_back(std::make_unique<JsonPathExpr>(std::move(node))).get();
  }

  JsonPath path_;
  size_t depth_ = 0;
};

}  // namespace

JsonPathResult<JsonPath> jsonpath_parse(std::string_view text) { return JsonPathParser(text).parse(); }

}  // namespace zop
