// What the names in scope stand for. The compiler turns each name into the number of frames to skip. Nothing that is
// bound outlives the evaluation that bound it, so frames lie on the stack and are not counted.
#pragma once

#include <span>
#include <vector>

#include "vemk/value/value.h"

namespace zop {

class CompiledNode;
struct EnvFrame;

/// The innermost frame; null when nothing is bound.
using Env = const EnvFrame*;

/// A filter that was passed as an argument, with the environment of the place where it was written.
struct Closure {
  const CompiledNode* node = nullptr;
  Env env = nullptr;
};

struct EnvFrame {
  Env parent;
  Value value;  ///< of a variable; for a label, its id
  Closure closure;
};

inline Env env_frame(Env env, size_t index) {
  for (; index > 0; --index) env = env->parent;
  return env;
}

/// One frame for each of some values, the last innermost.
class VariableFrames {
 public:
  VariableFrames(Env outer, std::span<const Value> values) : innermost_(outer) {
    frames_.reserve(values.size());
    for (const Value& value : values) innermost_ = &frames_.emplace_back(EnvFrame{innermost_, value});
  }
  VariableFrames(VariableFrames&&) = default;

  Env env() const { return innermost_; }

 private:
  std::vector<EnvFrame> frames_;
  Env innermost_;
};

}  // namespace zop
