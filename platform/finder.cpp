/*
 * Turns a text query into display objects by walking the tree from the stage, and reports where
 * they lie on screen. findAll does the matching and find takes its first result; isShown is the
 * filter both use when shownOnly is set. centre and reach work from an object's content bounds,
 * while dumpTree walks a given group by itself and writes nested JSON.
 */
#include "platform/finder.h"

#include <functional>

namespace platform::finder {

// Two conditions must hold: no hidden or fully transparent object on the way up, and a topmost
// ancestor that is the stage itself. An object removed from the tree therefore counts as not shown
// even when its own flags say visible.
bool isShown(const DisplayObject& o) {
  for (const DisplayObject* p = &o; p; p = p->parent())
    if (!p->isVisible || p->alpha <= 0) return false;
  // Detached objects are not on the stage.
  const DisplayObject* top = &o;
  while (top->parent()) top = top->parent();
  return top == &display::stage();
}

namespace {
std::string textOf(const DisplayObject& o) {
  if (auto* t = dynamic_cast<const TextObject*>(&o)) return t->text();
  return {};
}

// Visits a parent before its children, and children in list order, which fixes the order of
// matches within each kind.
void walk(const ObjectPtr& o, const std::function<void(const ObjectPtr&)>& fn) {
  fn(o);
  if (auto g = std::dynamic_pointer_cast<Group>(o))
    for (auto& c : g->children()) walk(c, fn);
}
}  // namespace

std::vector<ObjectPtr> findAll(const std::string& rawQuery, bool shownOnly) {
  std::string query = rawQuery;
  if (query.size() >= 2 && query.front() == '"' && query.back() == '"') query = query.substr(1, query.size() - 2);
  std::string key, value = query;
  // A prefix counts as a key only when '=' stands at index 1 to 4. "id=ok" splits into "id" and
  // "ok", whereas "score=5" has it at index 5 and stays a bare value.
  if (auto eq = query.find('='); eq != std::string::npos && eq > 0 && eq < 5) {
    key = query.substr(0, eq);
    value = query.substr(eq + 1);
  }
  // Quotes are stripped a second time because they may enclose just the value, as in text="Play".
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  std::vector<ObjectPtr> byId, byName, byText;
  auto root = std::static_pointer_cast<DisplayObject>(display::stage().shared_from_this());
  walk(root, [&](const ObjectPtr& o) {
    if (shownOnly && !isShown(*o)) return;
    if ((key.empty() || key == "id") && o->id == value) byId.push_back(o);
    if ((key.empty() || key == "name") && o->name == value) byName.push_back(o);
    if ((key.empty() || key == "text") && textOf(*o) == value) byText.push_back(o);
  });
  // Id matches come first, then name, then text. With a bare query an object whose id and name
  // both match appears twice.
  std::vector<ObjectPtr> out = byId;
  out.insert(out.end(), byName.begin(), byName.end());
  out.insert(out.end(), byText.begin(), byText.end());
  return out;
}

ObjectPtr find(const std::string& query, bool shownOnly) {
  auto all = findAll(query, shownOnly);
  if (all.empty()) return nullptr;
  // Tree order puts later (frontmost) objects last within each kind of match; prefer the first kind.
  return all.front();
}

Point centre(const DisplayObject& o) {
  Bounds b = o.contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

std::optional<Point> reach(const DisplayObject& o) {
  const Point c = centre(o);
  using namespace display;
  const double x0 = screenOriginX(), y0 = screenOriginY();
  // The edges themselves count as on screen.
  if (c.x < x0 || c.y < y0 || c.x > x0 + actualContentWidth() || c.y > y0 + actualContentHeight()) return {};
  return c;
}

nlohmann::json dumpTree(const Group& root) {
  std::function<nlohmann::json(const DisplayObject&)> one = [&](const DisplayObject& o) {
    nlohmann::json j;
    if (dynamic_cast<const Group*>(&o)) j["type"] = "group";
    else if (dynamic_cast<const TextObject*>(&o)) j["type"] = "text";
    else if (dynamic_cast<const Sprite*>(&o)) j["type"] = "sprite";
    else if (dynamic_cast<const ImageObject*>(&o)) j["type"] = "image";
    else j["type"] = "shape";
    if (!o.id.empty()) j["id"] = o.id;
    if (!o.name.empty()) j["name"] = o.name;
    if (auto* t = dynamic_cast<const TextObject*>(&o)) j["text"] = t->text();
    if (auto* s = dynamic_cast<const Sprite*>(&o)) j["sequence"] = s->sequence();
    Bounds b = o.contentBounds();
    j["bounds"] = {b.xMin, b.yMin, b.xMax, b.yMax};
    if (o.alpha < 1) j["alpha"] = o.alpha;
    if (auto* g = dynamic_cast<const Group*>(&o)) {
      nlohmann::json kids = nlohmann::json::array();
      // Hidden children are left out with their whole subtree; the root is written whatever its
      // own visibility.
      for (auto& c : g->children())
        if (c->isVisible && c->alpha > 0) kids.push_back(one(*c));
      if (!kids.empty()) j["children"] = kids;
    }
    return j;
  };
  return one(root);
}

}  // namespace platform::finder
