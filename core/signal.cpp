/*
 * Keeps a list of registrations for each name and calls them in the order they were added. reg and
 * dereg edit the list, while notify walks a copy and locks the weak function and context just
 * before each call. A dead registration is passed over but stays in the list, and in count, until
 * dereg removes it.
 */
#include "core/signal.h"

namespace tw::signal {

void Subject::reg(const std::string& name, const std::shared_ptr<void>& context, const FunctionPtr& function) {
  // The flag is stored because an expired context and one that was never given both lock to null.
  lists_[name].push_back(Registration{function, context, context != nullptr});
}

void Subject::dereg(const std::string& name, const std::shared_ptr<void>& context, const FunctionPtr& function) {
  auto it = lists_.find(name);
  if (it == lists_.end()) return;
  if (!function && !context) {
    lists_.erase(it);
    return;
  }
  auto& list = it->second;
  // Walking from the back keeps the indices still to be visited valid after an erase.
  for (std::size_t i = list.size(); i-- > 0;) {
    const Registration& r = list[i];
    bool fnMatch = !function || r.function.lock() == function;
    bool ctxMatch = !context || (r.hasContext && r.context.lock() == context);
    if (fnMatch && ctxMatch) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void Subject::notify(const std::string& name, const Args& args) {
  auto it = lists_.find(name);
  if (it == lists_.end()) return;
  // A copy, so a listener may register or deregister while the list is walked.
  std::vector<Registration> list = it->second;
  // A listener removed during the walk is still called if its function and context are alive.
  for (const Registration& r : list) {
    FunctionPtr fn = r.function.lock();
    if (!fn || !*fn) continue;
    std::shared_ptr<void> ctx;
    if (r.hasContext) {
      ctx = r.context.lock();
      if (!ctx) continue;
    }
    (*fn)(ctx, *this, args);
  }
}

std::size_t Subject::count(const std::string& name) const {
  auto it = lists_.find(name);
  return it == lists_.end() ? 0 : it->second.size();
}

std::shared_ptr<Subject> create() { return std::make_shared<Subject>(); }

}  // namespace tw::signal
