#pragma once
// Events and listener lists: named runtime events, touch, key and application events.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

class DisplayObject;

struct Event {
  std::string name;   // "touch", "tap", "key", "enterFrame", "system", "sprite", or a game event name
  std::string phase;  // touch: began/moved/ended/cancelled; key: down/up; sprite: began/next/loop/ended
  double x = 0, y = 0, xStart = 0, yStart = 0;  // content coordinates
  double time = 0;                               // loop clock, ms
  int id = 0;                                    // touch id
  std::string keyName;                           // key events: "back", "space", ...
  std::string type;                              // system events: applicationSuspend, ...; game events
  std::shared_ptr<DisplayObject> target;
  nlohmann::json params;                         // payload of game events
  std::shared_ptr<void> data;                    // any further payload (typed by the sender)
};

// A listener returns true when it handled the event (stops touch propagation).
using Listener = std::function<bool(Event&)>;
using ListenerId = int;

// Ordered listener list; safe against removal and addition during dispatch.
class ListenerList {
public:
  ListenerId add(const std::string& name, Listener fn);
  bool remove(ListenerId id);
  void removeAll(const std::string& name);
  void clear();
  bool has(const std::string& name) const;
  // Calls the listeners of event.name in order; stops at the first that returns true when stopOnHandled.
  bool dispatch(Event& event, bool stopOnHandled = false);

private:
  struct Entry {
    ListenerId id;
    std::string name;
    std::shared_ptr<Listener> fn;
  };
  std::vector<Entry> entries_;
};

ListenerId nextListenerId();

// The application's named events ("Runtime" listeners): enterFrame, key, system, and the game's events.
namespace runtime {
ListenerId addEventListener(const std::string& name, Listener fn);
bool removeEventListener(ListenerId id);
void removeEventListeners(const std::string& name);
bool hasEventListener(const std::string& name);
// Synchronous dispatch to every listener of event.name.
bool dispatchEvent(Event& event);
bool dispatchEvent(const std::string& name, nlohmann::json params = nlohmann::json::object());
void reset();
ListenerList& listeners();
}  // namespace runtime

}  // namespace platform
