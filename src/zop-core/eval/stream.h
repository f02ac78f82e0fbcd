// How the outputs of a filter reach whoever asked for them. There are two roads:
//
//   directly    A node returns its last output, when it knows that it is the last. Most nodes have at most one, so
//               they are plain function calls. The caller learns that nothing will follow, and can give away what it
//               was keeping for further outputs. That is how containers come to have one owner and change in place.
//   by stream   A generator puts its earlier outputs into a `Stream`, which runs the rest of the filter on each before
//               the generator goes on. Nothing is computed ahead, and nothing is allocated.
//
// An error, a break or a halt ends the outputs. When it is the stream that gives one back, the generator stops and
// returns it as its own: that is also how a consumer says that it has had enough.
#pragma once

#include <optional>

#include "platform/function_ref.h"
#include "zop-core/eval/depth_guard.h"
#include "zop-core/eval/output.h"

namespace zop {

/// How an evaluation ended: with a last output, with none, or with a failure.
using Outcome = EvalResult<std::optional<Output>>;

inline constexpr std::nullopt_t NO_OUTPUT = std::nullopt;

/// Takes the outputs of a generator. It borrows the function that it is made from.
class Stream {
 public:
  template <class Receiver>
    requires std::is_invocable_r_v<EvalResult<void>, const Receiver&, Output&&>
  Stream(const Receiver& receiver) : receiver_(receiver) {}

  EvalResult<void> put(Output output) const {
    return with_depth_guard([&] { return receiver_(std::move(output)); });
  }

  /// Moves the last output of an evaluation, if it had one, onto this road too.
  EvalResult<void> put_last(Outcome outcome) const {
    if (!outcome) return std::unexpected(std::move(outcome).error());
    if (!*outcome) return {};
    return put(std::move(**outcome));
  }

 private:
  FunctionRef<EvalResult<void>(Output&&)> receiver_;
};

/// The outputs of `step(0)`, `step(1)` and so on, one after the other. `step` is also told when it is the last.
template <class Step>
Outcome concatenate(size_t count, const Stream& out, const Step& step) {
  if (count == 0) return NO_OUTPUT;
  for (size_t i = 0; i + 1 < count; ++i) TRY(out.put_last(step(i, false)));
  return step(count - 1, true);
}

/// The outputs of `attempt(stream)` and then, if it fails with an error of its own, those of `handle(error value)`.
/// What the rest of the filter raises in `out` passes through.
template <class Attempt, class Handler>
Outcome catch_errors(const Stream& out, const Attempt& attempt, const Handler& handle) {
  bool failed_downstream = false;
  const auto forward = [&](Output&& output) {
    EvalResult<void> result = out.put(std::move(output));
    failed_downstream = !result;
    return result;
  };
  Outcome outcome = attempt(Stream(forward));
  if (outcome || failed_downstream || !outcome.error().is_error()) return outcome;
  return handle(outcome.error().value());
}

/// `kept` itself on its last use, and a copy until then.
template <class T>
T take_if(bool last, T& kept) {
  return last ? std::move(kept) : kept;
}

}  // namespace zop
