// The nodes that make a value: constants, variables, strings, arrays and objects.
#include "zop-core/eval/marks.h"
#include "zop-core/eval/nodes.h"
#include "zop-core/fmt/formats.h"
#include "zop-core/fmt/printer.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

// Sends all values but the last through `out` and returns the last one directly. Each step runs
// once and has an index of its own, so every value can be moved out whether or not it is the last.
Outcome computed_outputs(ValueList values, const TrackedPath& from, const Stream& out) {
  return concatenate(values.size(), out,
                     [&](size_t i, bool) -> Outcome { return computed_output(std::move(values[i]), from); });
}

class Literal final : public CompiledNode {
 public:
  explicit Literal(Value value) : CompiledNode(CONSTANT_LEAF), value_(std::move(value)) {}

 private:
  // The node may be evaluated many times, so the value is copied into the output here, while
  // `evaluate_simple` merely lends it.
  Outcome evaluate(Env, Output input, const Stream&) const override { return computed_output(value_, input.path); }
  const Value* evaluate_simple(Env, const Value&, Value&) const override { return &value_; }

  Value value_;
};

class VarRef final : public CompiledNode {
 public:
  explicit VarRef(size_t index) : CompiledNode(CONSTANT_LEAF), index_(index) {}

 private:
  // The frame is looked up anew on each evaluation, because the same node runs under different
  // environments.
  Outcome evaluate(Env env, Output input, const Stream&) const override {
    return computed_output(env_frame(env, index_)->value, input.path);
  }
  // The pointer leads into the frame, so it must not be kept for longer than the frame lives.
  const Value* evaluate_simple(Env env, const Value&, Value&) const override { return &env_frame(env, index_)->value; }

  size_t index_;
};

class Format final : public CompiledNode {
 public:
  // There is one output or an error, never silence, hence the mark. The name is not checked here:
  // an unknown one fails when the node is evaluated.
  explicit Format(std::string name) : CompiledNode({.always_yields = true}), name_(std::move(name)) {}

 private:
  Outcome evaluate(Env, Output input, const Stream&) const override {
    return computed_output(TRY(apply_format(name_, input.value)), input.path);
  }

  std::string name_;
};

/// Earlier interpolations vary fastest.
class StringInterp final : public CompiledNode {
 public:
  // The base class is initialized before the members, so `parts` is still whole when the mark is
  // computed from it, and is moved away only afterwards.
  StringInterp(std::vector<InterpolationPart> parts, std::optional<std::string> format)
      : CompiledNode({.always_yields = std::ranges::all_of(parts, part_yields)}),
        parts_(std::move(parts)),
        format_(std::move(format)) {}

 private:
  // Fixed text cannot be missing; only an interpolated filter can have no outputs, and then the
  // whole string has none.
  static bool part_yields(const InterpolationPart& part) {
    const auto* node = std::get_if<const CompiledNode*>(&part);
    return !node || (*node)->always_yields();
  }

  // Starts from one empty string. Fixed text is appended to every string so far, and a filter
  // multiplies them by its outputs. For "\(1, 2)-\(3, 4)" the strings are 1 and 2, then 1- and 2-,
  // and finally 1-3, 2-3, 1-4, 2-4. After a filter without outputs no strings are left, but the
  // later parts are still evaluated and can still fail.
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    ValueList strings{String()};
    for (const InterpolationPart& part : parts_) {
      if (const auto* text = std::get_if<std::string>(&part)) {
        for (size_t i = 0; i < strings.size(); ++i) strings[i].string().append(*text);
      } else {
        const ValueList values = TRY(eval_to_values(*std::get<const CompiledNode*>(part), env, input.value));
        strings = TRY(append_each(std::move(strings), values));
      }
    }
    return computed_outputs(std::move(strings), input.path, out);
  }

  EvalResult<ValueList> append_each(ValueList strings, const ValueList& values) const {
    ValueList longer;
    // The new values form the outer loop, and this is what makes the earlier interpolations vary
    // fastest. Swapping the loops would change the order of the outputs.
    for (const Value& value : values) {
      // Converted once per value and not once per string. This also means that a value that the
      // format refuses is an error even when there are no strings to extend.
      const String text = format_ ? lossy_text(TRY(apply_format(*format_, value))) : value_to_text(value);
      for (size_t i = 0; i < strings.size(); ++i) {
        // Every value needs the old string as its start, so it is copied until the last value,
        // which takes it over and can append without a copy.
        Value string = take_if(&value + 1 == values.end(), strings[i]);
        string.string().append(text);
        longer.push_back(std::move(string));
      }
    }
    return longer;
  }

  std::vector<InterpolationPart> parts_;
  std::optional<std::string> format_;
};

class ArrayCons final : public CompiledNode {
 public:
  explicit ArrayCons(NodeRef body) : CompiledNode({.always_yields = true}), body_(body) {}

 private:
  // Collects all outputs of the body into one array, so a body without outputs gives an empty
  // array and not an absent one. If the body fails, the items gathered so far are dropped with the
  // error. The value can be moved into the body because only the path is needed afterwards.
  Outcome evaluate(Env env, Output input, const Stream&) const override {
    Array items;
    TRY(eval_and_append(body_, env, std::move(input.value), items));
    return computed_output(std::move(items), input.path);
  }

  NodeRef body_;
};

/// Earlier entries vary slowest.
class ObjectCons final : public CompiledNode {
 public:
  explicit ObjectCons(std::vector<CompiledEntry> entries)
      : CompiledNode({.always_yields = std::ranges::all_of(entries, entry_yields)}), entries_(std::move(entries)) {}

 private:
  // An entry without a key or without a value leaves no object at all, so both must always yield.
  static bool entry_yields(const CompiledEntry& entry) { return yields_with(*entry.key, *entry.value).always_yields; }

  // Starts from one empty object and multiplies the objects by the keys and values of each entry.
  // For `{x: (1, 2), y: (3, 4)}` the pairs of x and y come out as 1 3, 1 4, 2 3, 2 4. Keys and
  // values are both evaluated on the original input, so they cannot see the object being built.
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    ValueList objects{ObjectMap()};
    objects[0].object().reserve_extra(entries_.size());
    for (const CompiledEntry& entry : entries_) {
      const ValueList keys = TRY(eval_to_values(*entry.key, env, input.value));
      ValueList values = TRY(eval_to_values(*entry.value, env, input.value));
      // The usual case of one object, one key and one value inserts in place and moves the value.
      // It gives what `insert_each` would give, without a new list.
      if (objects.size() == 1 && keys.size() == 1 && values.size() == 1) {
        object_insert(objects[0].object(), TRY(object_key(keys[0])), std::move(values[0]));
      } else {
        objects = TRY(insert_each(std::move(objects), keys, values));
      }
    }
    return computed_outputs(std::move(objects), input.path, out);
  }

  // Keys are not converted: a number or null as a key is an error.
  static EvalResult<String> object_key(const Value& key) {
    if (!key.is_string()) return eval_error("Cannot use {} as object key", value_error_text(key));
    return key.string();
  }

  static EvalResult<ValueList> insert_each(ValueList objects, const ValueList& keys, const ValueList& values) {
    ValueList larger;
    // The order of the loops fixes the order of the outputs: objects slowest, then keys, then
    // values. An empty list of keys or values gives an empty result.
    for (size_t i = 0; i < objects.size(); ++i) {
      for (const Value& key : keys) {
        // Checked before the values are visited, so a key that is not a string fails even if its
        // entry has no values.
        const String name = TRY(object_key(key));
        for (const Value& value : values) {
          // The object is the base for every pair of key and value, so only the very last pair may
          // take it over. Moving it any earlier would leave nothing for the pairs after it.
          Value object = take_if(&key + 1 == keys.end() && &value + 1 == values.end(), objects[i]);
          object_insert(object.object(), name, value);
          larger.push_back(std::move(object));
        }
      }
    }
    return larger;
  }

  std::vector<CompiledEntry> entries_;
};

}  // namespace

NodePtr make_literal(Value value) { return std::make_unique<Literal>(std::move(value)); }
NodePtr make_var_ref(size_t index) { return std::make_unique<VarRef>(index); }
NodePtr make_format(std::string name) { return std::make_unique<Format>(std::move(name)); }
NodePtr make_array_cons(NodeRef body) { return std::make_unique<ArrayCons>(body); }

NodePtr make_string_interp(std::vector<InterpolationPart> parts, std::optional<std::string> format) {
  return std::make_unique<StringInterp>(std::move(parts), std::move(format));
}

NodePtr make_object_cons(std::vector<CompiledEntry> entries) {
  return std::make_unique<ObjectCons>(std::move(entries));
}

}  // namespace zop
