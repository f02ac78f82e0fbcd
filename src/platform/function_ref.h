#pragma once

#include <type_traits>
#include <utility>

namespace zop {

template <class Signature>
class FunctionRef;

/// A callable that is only borrowed, and so never allocates. Meant for parameters: it must not outlive its target.
template <class Returned, class... Args>
class FunctionRef<Returned(Args...)> {
 public:
  template <class Function>
    requires std::is_invocable_r_v<Returned, const Function&, Args...>
  FunctionRef(const Function& function)
      : target_(&function), call_([](const void* target, Args&&... args) -> Returned {
          return (*static_cast<const Function*>(target))(std::forward<Args>(args)...);
        }) {}

  Returned operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }

 private:
  const void* target_;
  Returned (*call_)(const void*, Args&&...);
};

}  // namespace zop
