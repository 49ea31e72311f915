/*
 * Keeps listeners in the order they were added and calls those whose name equals the event's. A
 * dispatch works on a copy of the matching entries and checks each against the live list just
 * before calling it. The runtime functions forward to one list shared by the whole program.
 * Nothing here locks, so calls must not overlap between threads.
 */
#include "platform/events.h"

#include <algorithm>

namespace platform {

ListenerId nextListenerId() {
  // One counter serves all lists and starts at 1, so 0 can stand for no listener.
  static ListenerId next = 0;
  return ++next;
}

ListenerId ListenerList::add(const std::string& name, Listener fn) {
  ListenerId id = nextListenerId();
  // Shared ownership keeps a function alive while it runs, even if it removes itself.
  entries_.push_back({id, name, std::make_shared<Listener>(std::move(fn))});
  return id;
}

bool ListenerList::remove(ListenerId id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

void ListenerList::removeAll(const std::string& name) {
  std::erase_if(entries_, [&](const Entry& e) { return e.name == name; });
}

void ListenerList::clear() { entries_.clear(); }

bool ListenerList::has(const std::string& name) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

bool ListenerList::dispatch(Event& event, bool stopOnHandled) {
  // Snapshot, so listeners may add or remove listeners; removed ones are skipped.
  std::vector<std::pair<ListenerId, std::shared_ptr<Listener>>> snapshot;
  // Listeners added during this dispatch first run at the next one.
  for (auto& e : entries_)
    if (e.name == event.name) snapshot.emplace_back(e.id, e.fn);
  bool handled = false;
  for (auto& [id, fn] : snapshot) {
    bool still = std::any_of(entries_.begin(), entries_.end(), [id = id](const Entry& e) { return e.id == id; });
    if (!still) continue;
    if ((*fn)(event)) {
      handled = true;
      if (stopOnHandled) break;
    }
  }
  return handled;
}

namespace runtime {
ListenerList& listeners() {
  // Built on first use, so it is ready even for calls made during static initialization.
  static ListenerList list;
  return list;
}
ListenerId addEventListener(const std::string& name, Listener fn) { return listeners().add(name, std::move(fn)); }
bool removeEventListener(ListenerId id) { return listeners().remove(id); }
void removeEventListeners(const std::string& name) { listeners().removeAll(name); }
bool hasEventListener(const std::string& name) { return listeners().has(name); }
// Every listener still registered gets its turn; the result says whether at least one returned
// true.
bool dispatchEvent(Event& event) { return listeners().dispatch(event, false); }
bool dispatchEvent(const std::string& name, nlohmann::json params) {
  Event e;
  e.name = name;
  e.params = std::move(params);
  return dispatchEvent(e);
}
void reset() { listeners().clear(); }
}  // namespace runtime

}  // namespace platform
