// The nodes that find a value in their input, and so extend its path.
#include "zop-core/eval/children.h"
#include "zop-core/eval/marks.h"
#include "zop-core/eval/nodes.h"
#include "zop-core/val/index.h"

namespace zop {
namespace {

class Identity final : public CompiledNode {
 public:
  static constexpr NodeMarks INPUT_LEAF = {.always_yields = true, .simple_depth = 1, .is_input = true};

  Identity() : CompiledNode(INPUT_LEAF) {}

 private:
  Outcome evaluate(Env, Output input, const Stream&) const override { return input; }
  // Gives the address of the input itself, not of a copy. `Index::peek_member_key` compares
  // addresses to find out that its target is the input.
  const Value* evaluate_simple(Env, const Value& input, Value&) const override { return &input; }
  // Passing a value through changes nothing, so scanning the source alone gives the same values
  // without a step in between.
  Scan evaluate_scan_after(const CompiledNode& source, Env env, const Value& input, ScanReceiver receive,
                           ScanFailure& failure) const override {
    return source.scan(env, input, receive, failure);
  }
};

class RecurseAll final : public CompiledNode {
 public:
  RecurseAll() : CompiledNode({.always_yields = true}) {}

 private:
  Outcome evaluate(Env, Output input, const Stream& out) const override {
    return walk_descendants(std::move(input), out);
  }
};

/// `target[key]`; the key varies slowest.
class Index final : public CompiledNode {
 public:
  Index(NodeRef target, NodeRef key) : CompiledNode(simple_with(target, key)), target_(target), key_(key) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    // The short road, for an input whose path is not tracked: if target and key are both simple,
    // the result is found without streams or copies of the containers. When `peek` gives null, the
    // input is still whole and the general road below takes over.
    if (Value scratch; input.path.is_plain()) {
      if (const Value* found = peek(env, input.value, scratch)) return plain_output(*found);
    }
    // Both operands run on the same original input. With the key as the outer loop, `(a, b)[0, 1]`
    // gives a[0], b[0], a[1], b[1].
    return for_each_value(key_, env, std::move(input), out, [&](const Value& key, Output&& input) {
      return for_each_output(target_, env, std::move(input), out, [&](Output&& target) -> Outcome {
        // A target without a path is refused before the key is tried on it.
        Value found = target.path.is_not_a_path() ? Value() : TRY(index_value(target.value, key));
        return TRY(extend_tracked_path(target, key, std::move(found)));
      });
    });
  }

  // Gives the key only if the target is the very input, as in `.[key]`. The comparison is of
  // addresses, so an equal value stored elsewhere does not count.
  const Value* peek_member_key(Env env, const Value& input, Value& scratch) const override {
    Value computed_target;
    return target_.peek(env, input, computed_target) == &input ? key_.peek(env, input, scratch) : nullptr;
  }

  // Lends a pointer into the target's container and copies nothing. The pointer cannot refer to
  // the local scratch values, since those hold only scalars and a member or item needs an object
  // or array. A null pointer means that the case is not handled here, not that the result is null.
  const Value* evaluate_simple(Env env, const Value& input, Value&) const override {
    Value computed_target, computed_key;
    const Value* target = target_.peek(env, input, computed_target);
    const Value* key = target ? key_.peek(env, input, computed_key) : nullptr;
    if (!key) return nullptr;
    if (target->is_object() && key->is_string()) {
      const Value* member = target->object().get(key->text());
      return member ? member : &absent_;
    }
    if (target->is_array() && key->is_number()) {
      // A key that finds no position in the array gives the null value `absent_`, not a null
      // pointer, which would send the caller down the general road.
      const std::optional<size_t> position = item_position(key->to_double(), target->array().size());
      return position ? &target->array()[*position] : &absent_;
    }
    // Null has neither members nor items, and any that is asked for is null.
    if (target->is_null() && (key->is_string() || key->is_number())) return &absent_;
    // Other pairings, such as an object with a number or an array with a slice key, are left to
    // `index_value`, which finds the result or words the error.
    return nullptr;
  }

  NodeRef target_;
  NodeRef key_;
  // A null with a lasting address, so that `evaluate_simple` can point at the result for something
  // missing. It lives as long as the node.
  const Value absent_;
};

/// `target[start:end]`; the start varies fastest.
class Slice final : public CompiledNode {
 public:
  Slice(NodeRef target, NodeRef start, NodeRef end)
      : CompiledNode(yields_with(target, start, end)), target_(target), start_(start), end_(end) {}

 private:
  // The bounds are evaluated first, on the original input, and the target then once for each pair
  // of them. With 2 starts and 3 ends there are 6 steps, and step 3 takes starts[1] and ends[1].
  // If either bound has no outputs, the target is not evaluated at all. The input is copied for
  // each step but the last, which takes it over.
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    const CompiledNode* const bounds[] = {&start_, &end_};
    const auto [starts, ends] = TRY(eval_operands<2>(bounds, env, input.value));
    return concatenate(starts.size() * ends.size(), out, [&](size_t i, bool last) {
      return for_each_output(target_, env, take_if(last, input), out, [&](Output&& target) {
        return slice(target, starts[i % starts.size()], ends[i / starts.size()]);
      });
    });
  }

  // The slice is computed before the path is looked at, so that unusable bounds fail with or
  // without path tracking. The key object for the path is made only if a path is tracked.
  static Outcome slice(const Output& target, const Value& start, const Value& end) {
    Value part = TRY(index_with_object(target.value, start, end));
    if (target.path.is_plain()) return plain_output(std::move(part));
    return TRY(extend_tracked_path(target, slice_key(start, end), std::move(part)));
  }

  NodeRef target_;
  NodeRef start_;
  NodeRef end_;
};

class Iterate final : public CompiledNode {
 public:
  // Not marked as always yielding, because an empty container has no children to give.
  explicit Iterate(NodeRef target)
      : CompiledNode({.scan_depth = scan_depth_with(std::array{&target}), .parameters = target.marks().parameters}),
        target_(target) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    return for_each_output(target_, env, std::move(input), out,
                           [&](Output&& target) { return children_with_paths(std::move(target), out); });
  }

  // Hands the children to `receive` as bare values, without outputs or paths. The result of each
  // inner scan is returned to the target's scan, so the outer one learns how the inner one ended,
  // and both report through the same `failure`.
  Scan evaluate_scan(Env env, const Value& input, ScanReceiver receive, ScanFailure& failure) const override {
    return target_.scan(
        env, input, [&](const Value& target) { return scan_children(target, receive, failure); }, failure);
  }

  // An array never lies in the scratch value, which holds only scalars.
  const Array* peek_items(Env env, const Value& input) const override {
    Value scratch;
    const Value* target = target_.peek(env, input, scratch);
    // The array is lent, not copied. Objects and targets that cannot be peeked at give null, and
    // the caller has to iterate some other way.
    return target && target->is_array() ? &target->array() : nullptr;
  }

  NodeRef target_;
};

}  // namespace

NodePtr make_identity() { return std::make_unique<Identity>(); }
NodePtr make_recurse_all() { return std::make_unique<RecurseAll>(); }
NodePtr make_index(NodeRef target, NodeRef key) { return std::make_unique<Index>(target, key); }
NodePtr make_slice(NodeRef target, NodeRef start, NodeRef end) { return std::make_unique<Slice>(target, start, end); }
NodePtr make_iterate(NodeRef target) { return std::make_unique<Iterate>(target); }

}  // namespace zop
