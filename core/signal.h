#pragma once
// A small publish / subscribe registry. Registrations hold their function and context weakly: once
// either is gone, the registration is skipped.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tw::signal {

class Subject;

using Args = std::vector<std::any>;
// Called with the registration's context (null for a registration without one), the subject and the
// arguments given to notify.
using Function = std::function<void(const std::shared_ptr<void>& context, Subject& subject, const Args& args)>;
using FunctionPtr = std::shared_ptr<const Function>;

inline FunctionPtr makeFunction(Function f) { return std::make_shared<const Function>(std::move(f)); }

class Subject {
public:
  // Appends a registration; an empty context registers without one.
  void reg(const std::string& name, const std::shared_ptr<void>& context, const FunctionPtr& function);
  // With neither function nor context, drops every registration of name; otherwise removes those whose
  // function (when given) and context (when given) match.
  void dereg(const std::string& name, const std::shared_ptr<void>& context = nullptr,
             const FunctionPtr& function = nullptr);
  // Calls the live registrations of name in order.
  void notify(const std::string& name, const Args& args = {});

  std::size_t count(const std::string& name) const;  // registrations held, live or not

private:
  struct Registration {
    std::weak_ptr<const Function> function;
    std::weak_ptr<void> context;
    bool hasContext = false;
  };
  std::map<std::string, std::vector<Registration>> lists_;
};

// A new registry.
std::shared_ptr<Subject> create();

// A function that calls function(object, argument, rest...) and returns its result.
template <class Object, class Fn, class Argument>
auto signal(Object object, Fn function, Argument argument) {
  return [object = std::move(object), function = std::move(function), argument = std::move(argument)](
             auto&&... rest) { return function(object, argument, std::forward<decltype(rest)>(rest)...); };
}

}  // namespace tw::signal
