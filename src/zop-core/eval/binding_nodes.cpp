// The nodes that bind variables: `as`, `reduce` and `foreach`.
#include "zop-core/eval/marks.h"
#include "zop-core/eval/nodes.h"

namespace zop {
namespace {

/// `source as $name | body`, by far the most common binding.
class BindVariable final : public CompiledNode {
 public:
  BindVariable(NodeRef source, NodeRef body) : CompiledNode(yields_with(source, body)), source_(source), body_(body) {}

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    return for_each_value(source_, env, std::move(input), out, [&](Value&& value, Output&& input) {
      const EnvFrame variable{env, std::move(value)};
      return eval_node(body_, &variable, std::move(input), out);
    });
  }

  NodeRef source_;
  NodeRef body_;
};

/// `source as p1 ?// p2 ... | body`. An error in matching a pattern, or in the body, moves on to the next pattern.
class Destructure final : public CompiledNode {
 public:
  Destructure(NodeRef source, std::vector<Binder> alternatives, NodeRef body)
      : CompiledNode({.always_yields = yields_with(source, body).always_yields && all_bind(alternatives)}),
        source_(source),
        alternatives_(std::move(alternatives)),
        body_(body) {}

 private:
  static bool all_bind(const std::vector<Binder>& alternatives) {
    return std::ranges::all_of(alternatives, [](const Binder& binder) { return always_binds(*binder.pattern); });
  }

  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    return for_each_value(source_, env, std::move(input), out, [&](const Value& value, Output&& input) {
      for (const Binder& binder : std::span(alternatives_).first(alternatives_.size() - 1)) {
        bool failed = false;
        Outcome outcome = catch_errors(
            out, [&](const Stream& watched) { return run_body(binder, env, value, input, watched); },
            [&](const Value&) -> Outcome {
              failed = true;
              return NO_OUTPUT;
            });
        if (!failed) return outcome;
      }
      return run_body(alternatives_.back(), env, value, std::move(input), out);
    });
  }

  Outcome run_body(const Binder& binder, Env env, const Value& value, Output input, const Stream& out) const {
    const ValueList sets = TRY(bind_pattern(binder, env, value));
    return concatenate(sets.size(), out, [&](size_t i, bool last) {
      return eval_node(body_, VariableFrames(env, sets[i].array()).env(), take_if(last, input), out);
    });
  }

  NodeRef source_;
  std::vector<Binder> alternatives_;
  NodeRef body_;
};

/// Calls `body(env)` with the variables of each binding set for `value`.
template <class Body>
EvalResult<void> for_each_binding(const Binder& binder, Env env, Value&& value, const Body& body) {
  if (binder.is_one_variable()) {
    const EnvFrame variable{env, std::move(value)};
    return body(&variable);
  }
  const ValueList sets = TRY(bind_pattern(binder, env, value));
  for (const Value& set : sets) TRY(body(VariableFrames(env, set.array()).env()));
  return {};
}

/// What `reduce` and `foreach` share: one run over the source for each output of the init.
class FoldNode : public CompiledNode {
 protected:
  FoldNode(NodeMarks marks, Fold fold) : CompiledNode(marks), fold_(fold) {}

  const Fold fold_;

 private:
  virtual Outcome run(Env env, Output source_input, Output state, const Stream& out) const = 0;

  Outcome evaluate(Env env, Output input, const Stream& out) const final {
    const auto receive = [&](Output&& init) {
      return out.put_last(run(env, plain_output(input.value), std::move(init), out));
    };
    Outcome last = eval_node(fold_.init, env, Output(input), receive);
    if (!last || !*last) return last;
    return run(env, plain_output(std::move(input.value)), std::move(**last), out);
  }
};

/// The state is the update's last output, or null if it has none.
class Reduce final : public FoldNode {
 public:
  explicit Reduce(Fold fold) : FoldNode(yields_with(fold.init), fold) {}

 private:
  Outcome run(Env env, Output source_input, Output state, const Stream&) const override {
    const auto keep = [&](Output&& updated) -> EvalResult<void> {
      state = std::move(updated);
      return {};
    };
    TRY(eval_into(fold_.source, env, std::move(source_input), [&](Output&& item) {
      return for_each_binding(fold_.binder, env, std::move(item.value), [&](Env bound) {
        return eval_into(fold_.update, bound, std::exchange(state, {}), keep);
      });
    }));
    return state;
  }
};

/// All outputs for one item of the source are computed before the first of them is passed on.
class Foreach final : public FoldNode {
 public:
  Foreach(Fold fold, NodeRef extract) : FoldNode({}, fold), extract_(extract) {}

 private:
  Outcome run(Env env, Output source_input, Output state, const Stream& out) const override {
    return for_each_output(fold_.source, env, std::move(source_input), out,
                           [&](Output&& item) { return step(env, std::move(item.value), state, out); });
  }

  Outcome step(Env env, Value item, Output& state, const Stream& out) const {
    std::vector<Output> earlier;
    std::optional<Output> last;
    const auto collect = [&](Output&& output) -> EvalResult<void> {
      if (last) earlier.push_back(std::move(*last));
      last = std::move(output);
      return {};
    };
    const EvalResult<void> collected = for_each_binding(fold_.binder, env, std::move(item), [&](Env bound) {
      // An update without outputs leaves the state as it was, so only one that always has some may take it away.
      return eval_into(fold_.update, bound, take_if(fold_.update.always_yields(), state), [&](Output&& updated) {
        state = updated;
        return eval_into(extract_, bound, std::move(updated), collect);
      });
    });
    for (Output& output : earlier) TRY(out.put(std::move(output)));
    if (collected) return last;
    TRY(out.put_last(std::move(last)));
    return std::unexpected(collected.error());
  }

  NodeRef extract_;
};

}  // namespace

NodePtr make_reduce(Fold fold) { return std::make_unique<Reduce>(fold); }
NodePtr make_foreach(Fold fold, NodeRef extract) { return std::make_unique<Foreach>(fold, extract); }

NodePtr make_destructure(NodeRef source, std::vector<Binder> alternatives, NodeRef body) {
  if (alternatives.size() == 1 && alternatives[0].is_one_variable())
    return std::make_unique<BindVariable>(source, body);
  return std::make_unique<Destructure>(source, std::move(alternatives), body);
}

}  // namespace zop
