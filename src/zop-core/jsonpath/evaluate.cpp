// A node goes through all the remaining segments before its next sibling is looked at. That gives the order of
// RFC 9535 without any list of nodes, and lets a test stop as soon as it knows its answer.
#include "zop-core/jsonpath/evaluate.h"

#include <span>

#include "platform/stack.h"
#include "zop-core/jsonpath/iregexp.h"
#include "zop-core/val/items.h"
#include "zop-core/val/order.h"
#include "zop-core/val/scalar.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

using Segments = std::span<const JsonPathSegment>;

// Anything but an object or a list counts as having no children, which is where the descent
// through the segments ends.
size_t child_count(const Value& value) {
  if (value.is_object()) return value.object().size();
  return is_list(value) ? list_length(value) : 0;
}

/// The item of a typed array has to be made, and is put into `scratch`, which may be `parent` itself.
const Value& child_at(const Value& parent, size_t position, Value& scratch) {
  if (parent.is_object()) return parent.object()[position].value;
  if (parent.is_array()) return parent.array()[position];
  // The item is complete before the assignment replaces `scratch`, so a parent that lies there is
  // still whole while it is read.
  return scratch = nd_item(parent.ndarray(), position);
}

// An untracked path is handed on as it is, so that no key or index is turned into a value for it.
TrackedPath path_of_child(const Value& parent, const TrackedPath& path, size_t position) {
  if (!path.is_tracked()) return path;
  return path.extended(parent.is_object() ? parent.object()[position].key : count_value(position));
}

// The items of such an array have no children, so a descendant segment has nothing to find below
// them.
bool holds_only_scalars(const Value& value) {
  return value.is_ndarray() && value.ndarray().dims.size() == 1 && !value.ndarray().complex;
}

// With a length of 5, -1 becomes 4 and -7 becomes -2. The result can still be out of range at
// either end, so callers check or clamp it.
int64_t from_start(int64_t index, int64_t length) { return index < 0 ? index + length : index; }

/// The position of the child that a name or an index selects.
std::optional<size_t> find_child(const JsonPathSelector& selector, const Value& parent) {
  if (const auto* member = std::get_if<NameSelector>(&selector)) {
    return parent.is_object() ? object_find(parent.object(), member->name) : std::nullopt;
  }
  // A parent that is not a list gets the length 0, which puts every index out of range.
  const auto length = static_cast<int64_t>(is_list(parent) ? list_length(parent) : 0);
  const int64_t position = from_start(std::get<IndexSelector>(selector).index, length);
  if (position < 0 || position >= length) return std::nullopt;
  return position;
}

// Visits the positions of a slice in the order of its step; false means that the visitor stopped
// it. The bounds are clamped to 0 and `length` going up, and to -1 and `length - 1` going down, so
// that position 0 can still be reached backwards. For [5:1:-2] and a length of 7, the bounds stay
// 5 and 1, and 5 and 3 are visited. A step of 0 selects nothing.
template <class Visit>
bool for_each_in_slice(const SliceSelector& slice, int64_t length, const Visit& visit) {
  const int64_t step = slice.step.value_or(1);
  if (step == 0) return true;
  const int64_t lowest = step > 0 ? 0 : -1;
  const int64_t highest = lowest + length;
  const auto bound = [&](std::optional<int64_t> index, int64_t fallback) {
    return index ? std::clamp(from_start(*index, length), lowest, highest) : fallback;
  };
  const int64_t end = bound(slice.end, step > 0 ? highest : lowest);
  for (int64_t i = bound(slice.start, step > 0 ? lowest : highest); step > 0 ? i < end : i > end; i += step) {
    if (!visit(static_cast<size_t>(i))) return false;
  }
  return true;
}

// In what follows, a null `Value*` is what RFC 9535 calls Nothing.

bool jsonpath_equal(const Value* left, const Value* right) {
  // Nothing equals Nothing, and differs from every value, null included.
  if (!left || !right) return left == right;
  if (is_numeric(*left) && is_numeric(*right)) return number_as_f64(*left) == number_as_f64(*right);
  return values_equal(*left, *right);
}

// Only two numbers or two strings have an order. For any other pair this is false both ways round,
// so false does not mean greater or equal.
bool jsonpath_less(const Value* left, const Value* right) {
  if (!left || !right) return false;
  if (is_numeric(*left) && is_numeric(*right)) return number_as_f64(*left) < number_as_f64(*right);
  return left->is_string() && right->is_string() && left->string() < right->string();
}

// Everything is built from "equal" and "less". So <= and >= hold for two equal arrays, or for
// Nothing on both sides, though neither is less. The cases must cover every operator, as leaving
// the switch is undefined behaviour.
bool jsonpath_compare(JsonPathCompareOp op, const Value* left, const Value* right) {
  switch (op) {
    case JsonPathCompareOp::Equal: return jsonpath_equal(left, right);
    case JsonPathCompareOp::NotEqual: return !jsonpath_equal(left, right);
    case JsonPathCompareOp::Less: return jsonpath_less(left, right);
    case JsonPathCompareOp::LessEqual: return jsonpath_less(left, right) || jsonpath_equal(left, right);
    case JsonPathCompareOp::Greater: return jsonpath_less(right, left);
    case JsonPathCompareOp::GreaterEqual: return jsonpath_less(right, left) || jsonpath_equal(left, right);
  }
  std::unreachable();
}

// Strings are measured in characters, not bytes. Numbers, booleans and null have no length, which
// gives Nothing rather than 0.
std::optional<size_t> jsonpath_length(const Value* value) {
  if (!value) return std::nullopt;
  if (value->is_string()) return character_count(value->string());
  if (value->is_object() || is_list(*value)) return child_count(*value);
  return std::nullopt;
}

/// All that a filter ever asks of the nodes of a query.
struct Tally {
  // Stops at the limit given to `tally`, so it can be lower than the real number of nodes.
  size_t count = 0;
  // A copy, because a visited node may lie in a scratch value that is gone after the visit. It
  // means something only if `count` is not 0.
  Value first;
};

/// One query on one root. The functions that take a visitor give false once it has had enough.
class Evaluation {
 public:
  // `root` is kept by reference and must outlive the evaluation. The slot of each absolute query
  // must be below `slot_count`, since it is used as an index unchecked.
  Evaluation(const Value& root, size_t slot_count) : root_(root), absolute_tallies_(slot_count) {}

  // Once no segment is left, `value` is itself a result. Otherwise each selector sends the
  // children it picks through the remaining segments. For `$..a` on {"a":{"a":1}}, the inner
  // object is visited first, and then the 1 that is found inside it.
  bool apply_segments(Segments segments, const Value& value, const TrackedPath& path, NodeVisitor visit) {
    if (segments.empty()) return visit(value, path);
    if (child_count(value) == 0) return true;
    return with_stack([&] {
      for (const JsonPathSelector& selector : segments.front().selectors) {
        if (!apply_selector(selector, segments.subspan(1), value, path, visit)) return false;
      }
      if (!segments.front().descendant || holds_only_scalars(value)) return true;
      // The children get `segments` with the descendant segment still in front, so that it applies
      // again at every level below.
      return apply_selector(WildcardSelector{}, segments, value, path, visit);
    });
  }

 private:
  /// Takes each child that `selector` picks through the segments `next`.
  bool apply_selector(const JsonPathSelector& selector, Segments next, const Value& parent, const TrackedPath& path,
                      NodeVisitor visit) {
    const auto* filter = std::get_if<FilterSelector>(&selector);
    const auto offer = [&](size_t position) {
      // Each child has its own scratch value, which has to last until all the segments below it
      // are done.
      Value scratch;
      const Value& child = child_at(parent, position, scratch);
      // True skips just this child; false would end the whole query.
      if (filter && !eval_logical(*filter->condition, child)) return true;
      return apply_segments(next, child, path_of_child(parent, path, position), visit);
    };
    const auto count = static_cast<int64_t>(child_count(parent));
    // A default slice runs from 0 to `count` in steps of 1, so it covers every child, and here the
    // members of objects too.
    if (filter || std::holds_alternative<WildcardSelector>(selector)) return for_each_in_slice({}, count, offer);
    if (const auto* slice = std::get_if<SliceSelector>(&selector)) {
      // A slice of an object selects nothing, but the query goes on.
      return !is_list(parent) || for_each_in_slice(*slice, count, offer);
    }
    const std::optional<size_t> position = find_child(selector, parent);
    return !position || offer(*position);
  }

  bool eval_logical(const JsonPathExpr& expr, const Value& current) {
    const auto holds = [&](const JsonPathExpr* operand) {
      return with_stack([&] { return eval_logical(*operand, current); });
    };
    if (const auto* any = expr.as<OrExpr>()) return std::ranges::any_of(any->operands, holds);
    if (const auto* all = expr.as<AndExpr>()) return std::ranges::all_of(all->operands, holds);
    if (const auto* negation = expr.as<NotExpr>()) return !holds(negation->operand);
    // One node is enough to prove existence, so the search stops at the first.
    if (const auto* query = expr.as<QueryExpr>()) return tally(*query, current, 1).count > 0;

    // Both operands are in use at the same time, so each needs a scratch value of its own.
    Value scratch[2];
    if (const auto* comparison = expr.as<CompareExpr>()) {
      return jsonpath_compare(comparison->op, eval_comparable(*comparison->left, current, scratch[0]),
                              eval_comparable(*comparison->right, current, scratch[1]));
    }
    // Whatever is left must be a match or search call with two arguments; nothing here checks
    // that.
    const FunctionExpr& call = *expr.as<FunctionExpr>();
    const Value* text = eval_comparable(*call.arguments[0], current, scratch[0]);
    const Value* pattern = eval_comparable(*call.arguments[1], current, scratch[1]);
    const RegexExtent extent =
        call.function == JsonPathFunction::Match ? RegexExtent::WholeText : RegexExtent::Anywhere;
    // Nothing, or an operand that is not a string, makes the test false instead of an error.
    return text && pattern && text->is_string() && pattern->is_string() &&
           iregexp_matches(pattern->string(), text->string(), extent);
  }

  /// A result that lies nowhere else is put into `scratch`.
  const Value* eval_comparable(const JsonPathExpr& expr, const Value& current, Value& scratch) {
    if (const auto* literal = expr.as<LiteralExpr>()) return &literal->value;
    if (const auto* call = expr.as<FunctionExpr>()) {
      return with_stack([&] { return eval_call(*call, current, scratch); });
    }
    const QueryExpr& query = *expr.as<QueryExpr>();
    if (query.query.absolute) return only_value(query, current, scratch);
    // A relative query is walked directly, without a tally. Only the first selector of each
    // segment is used, and it must be a name or an index, because `find_child` knows no others.
    const Value* value = &current;
    for (const JsonPathSegment& segment : query.query.segments) {
      const std::optional<size_t> position = find_child(segment.selectors.front(), *value);
      if (!position) return nullptr;
      // `value` may already point into `scratch`. In `@[0][1]` on a two-dimensional typed array,
      // the row is put there first and its item then replaces it. The result therefore lasts only
      // as long as `current` and `scratch`.
      value = &child_at(*value, *position, scratch);
    }
    return value;
  }

  // `value` and `count` need a query as their argument, while a length is taken of any comparable.
  // The argument may itself be put into `scratch`, so the number is worked out before it is stored
  // there.
  const Value* eval_call(const FunctionExpr& call, const Value& current, Value& scratch) {
    const JsonPathExpr& argument = *call.arguments.front();
    if (call.function == JsonPathFunction::Value) return only_value(*argument.as<QueryExpr>(), current, scratch);
    const std::optional<size_t> number = call.function == JsonPathFunction::Count
                                             ? tally(*argument.as<QueryExpr>(), current, SIZE_MAX).count
                                             : jsonpath_length(eval_comparable(argument, current, scratch));
    return number ? &(scratch = count_value(*number)) : nullptr;
  }

  // A limit of 2 tells one node from several: for `@.*`, [7] gives 7, while [1,2,3] stops at the
  // second item and gives Nothing, as does an empty array.
  const Value* only_value(const QueryExpr& query, const Value& current, Value& scratch) {
    Tally nodes = tally(query, current, 2);
    return nodes.count == 1 ? &(scratch = std::move(nodes.first)) : nullptr;
  }

  /// Counts no further than `limit`, which is the same whenever one query is asked for.
  Tally tally(const QueryExpr& expr, const Value& current, size_t limit) {
    const JsonPathQuery& query = expr.query;
    // An absolute query does not depend on `current`, so it runs once and later children of a
    // filter reuse its tally. A relative one has to run anew for each child.
    if (query.absolute && absolute_tallies_[expr.slot]) return *absolute_tallies_[expr.slot];
    Tally nodes;
    apply_segments(query.segments, query.absolute ? root_ : current, {}, [&](const Value& value, const TrackedPath&) {
      if (nodes.count == 0) nodes.first = value;
      // With a limit of 1, the first node makes this 1 < 1, which stops the search at once.
      return ++nodes.count < limit;
    });
    if (query.absolute) absolute_tallies_[expr.slot] = nodes;
    return nodes;
  }

  const Value& root_;
  // One place for each absolute query, empty until that query is first needed. The tallies hold
  // for `root_` alone.
  std::vector<std::optional<Tally>> absolute_tallies_;
};

}  // namespace

// The evaluation lives for this call only, so no tally is carried over to another root. Whether
// the visitor stopped early is not reported.
void jsonpath_eval_query(const JsonPath& path, const Output& root, NodeVisitor visit) {
  Evaluation(root.value, path.slot_count).apply_segments(path.query.segments, root.value, root.path, visit);
}

}  // namespace zop
