/*
 * Works out from a query or filter alone which constant path of keys and indexes it reads, and
 * converts such a path to text and back into a value. JSONPath queries go through the JSONPath
 * parser and must be constant as a whole; ordinary filters go through the filter parser, and the
 * longest usable beginning is enough. An empty list of steps means that the whole input is needed.
 * Both ways accept only plain keys and small whole indexes as steps.
 */
#include "zop-core/jsonpath/plan.h"

#include <cmath>
#include <ranges>

#include "platform/ascii.h"
#include "platform/stack.h"
#include "vemk/json/escape.h"
#include "zop-core/jsonpath/parse.h"
#include "zop-core/syntax/parse.h"

namespace zop {
namespace {

/// A skeleton has a null for each item before the wanted one.
constexpr double INDEX_LIMIT = 1'000'000;

std::optional<PathStep> key_step(std::string_view key) {
  if (key.empty() || !std::ranges::all_of(key, [](char c) { return is_alnum(c) || c == '_'; })) return std::nullopt;
  return std::string(key);
}

std::optional<PathStep> index_step(double index) {
  // NaN is refused by the last test, as it differs from itself. So 2.0 gives the step 2, while 1.5
  // and -1 give none, and the cast below sees only values that fit.
  if (index < 0 || index >= INDEX_LIMIT || index != std::trunc(index)) return std::nullopt;
  return static_cast<uint64_t>(index);
}

// Takes only the selector of a singular segment, which is a name or an index; `std::get` would
// throw on any other kind. A name with a leading digit gives no step here, though `key_step()`
// alone would accept it.
std::optional<PathStep> step_of(const JsonPathSelector& selector) {
  const auto* member = std::get_if<NameSelector>(&selector);
  if (!member) return index_step(static_cast<double>(std::get<IndexSelector>(selector).index));
  return !member->name.empty() && is_digit(member->name.view().front()) ? std::nullopt : key_step(member->name);
}

std::optional<PathStep> step_of(const Expr& key) {
  const auto* literal = key.as<syntax::Literal>();
  if (!literal) return std::nullopt;
  if (literal->value.is_string()) return key_step(literal->value.text());
  return literal->value.is_number() ? index_step(literal->value.to_double()) : std::nullopt;
}

/// Whether a key, or a bound that may be absent, is a literal with any number of minus signs.
bool is_constant(const Expr* expr) {
  while (expr && expr->as<syntax::Neg>()) expr = expr->as<syntax::Neg>()->operand;
  return !expr || expr->as<syntax::Literal>();
}

/// Appends the constant path with which `expr` begins, and tells whether that is all there is to it.
bool append_static_prefix(const Expr& expr, std::vector<PathStep>& steps) {
  const auto follow = [&](const Expr* part) { return with_stack([&] { return append_static_prefix(*part, steps); }); };
  if (const auto* pipe = expr.as<syntax::Pipe>()) return follow(pipe->left) && follow(pipe->right);
  if (const auto* index = expr.as<syntax::Index>()) {
    // The key is tested before the target is followed. In ".a[.b]" the key reads the whole input,
    // so ".a" must not be recorded as all that is needed.
    if (!is_constant(index->key) || !follow(index->target)) return false;
    const std::optional<PathStep> step = step_of(*index->key);
    // A constant key that makes no step ends the prefix but keeps what came before: ".a[-1].b"
    // leaves just "a".
    if (step) steps.push_back(*step);
    return step.has_value();
  }
  if (const auto* slice = expr.as<syntax::Slice>(); slice && is_constant(slice->from) && is_constant(slice->to)) {
    // The result is ignored on purpose in these branches: the target's steps are kept, but the
    // false returned below stops anything after them from being appended. ".a[] | .b" gives just
    // "a".
    follow(slice->target);
  } else if (const auto* iterate = expr.as<syntax::Iterate>()) {
    follow(iterate->target);
  } else if (const auto* definition = expr.as<syntax::FuncDef>()) {
    follow(definition->rest);
  }
  return expr.as<syntax::Identity>() != nullptr;
}

}  // namespace

std::optional<JsonPathFilter> jsonpath_filter_rewrite(std::string_view text) {
  const size_t start = text.find_first_not_of(JSON_SPACE);
  if (start == std::string_view::npos || text[start] != '$') return std::nullopt;
  const size_t next = text.find_first_not_of(JSON_SPACE, start + 1);
  // Only the character after "$" decides; the query is not parsed here. A "$" alone counts as a
  // query.
  if (next != std::string_view::npos && text[next] != '.' && text[next] != '[') return std::nullopt;
  // A view into `text`, which must outlive the returned `query`.
  const std::string_view query = text.substr(start, text.find_last_not_of(JSON_SPACE) + 1 - start);
  return JsonPathFilter{.filter = "jsonpath(" + json_quote(query) + ")", .query = query};
}

std::vector<PathStep> jsonpath_lazy_keys(std::string_view query) {
  const JsonPathResult<JsonPath> path = jsonpath_parse(query);
  if (!path || !path->query.is_singular()) return {};
  std::vector<PathStep> steps;
  for (const JsonPathSegment& segment : path->query.segments) {
    std::optional<PathStep> step = step_of(segment.selectors.front());
    // All or nothing: one unsuitable segment discards the steps already found. "$.a['b c']" gives
    // no steps because of the blank in the name.
    if (!step) return {};
    steps.push_back(*std::move(step));
  }
  return steps;
}

std::vector<PathStep> plan_static_prefix(std::string_view filter) {
  const SyntaxResult<Program> program = parse_program(filter);
  std::vector<PathStep> steps;
  if (program && program->main) append_static_prefix(*program->main, steps);
  return steps;
}

std::string render_static_path(std::span<const PathStep> steps) {
  std::string text = "$";
  for (const PathStep& step : steps) text += std::visit([](const auto& key) { return child_path("", key); }, step);
  return text;
}

Value rebuild_skeleton(std::span<const PathStep> steps, Value member) {
  // Builds from the inside out, hence the reverse order. For the steps "a" and 2, the member m
  // first becomes [null, null, m] and then {"a": [null, null, m]}. Without steps, the member
  // itself is returned.
  for (const PathStep& step : std::views::reverse(steps)) {
    if (const auto* key = std::get_if<std::string>(&step)) {
      member = ObjectMap{{*key, std::move(member)}};
    } else {
      Array items;
      items.resize(std::get<uint64_t>(step));
      items.push_back(std::move(member));
      member = std::move(items);
    }
  }
  return member;
}

}  // namespace zop
