/*
 * Builds a modal panel on the stage and moves it between shown and hidden by chained transitions.
 * The constructor makes everything once, invisible; show() and hide() then only animate it, and
 * shown_ records which came last. The panel's buttons go through closeByButton(), which hides
 * first and then tells onClosed, while a direct hide() stays silent. Callbacks hold a bare this,
 * so the dialog must outlive its buttons and running transitions.
 */
#include "core/customDialog.h"

#include "core/settings.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace tw::customDialog {

using namespace platform;
using namespace platform::widgets;

namespace {
// Query values are encoded: the package identifier comes from the caller.
std::string encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned bytes keep isalnum and the table index in range for values above 127; a space (0x20)
  // becomes %20.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '.' || c == '_' || c == '-') out += char(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

ButtonPtr labelled(Group* parent, const std::string& id, const std::string& label, double x, double y, double w,
                   std::function<void()> onRelease) {
  ButtonOptions o;
  o.id = id;
  o.label = label;
  o.x = x;
  o.y = y;
  o.width = w;
  o.height = 40;
  o.cornerRadius = 8;
  o.fillDefault = {1, 1, 1, 1};
  o.fillOver = {0.85f, 0.85f, 0.85f, 1};
  o.font = "native.systemFontBold";
  o.fontSize = 18;
  o.labelDefault = {0, 0, 0, 1};
  o.labelOver = {0, 0, 0, 0.5f};
  // Acts once, on a release inside the button.
  o.onRelease = [fn = std::move(onRelease)](ButtonEvent&) { fn(); };
  return newButton(o, parent);
}
}  // namespace

std::string storeAddress(const std::string& packageId) {
  return settings::get("storeDetailsUrl", "https://store.tarnwick.example/apps/details") + "?id=" + encode(packageId);
}

// An empty moreGames is replaced by a function that does nothing, because calling an empty
// std::function throws.
ExitDialog::ExitDialog(std::string packageId, std::function<void()> moreGames)
    : packageId_(packageId.empty() ? "com.trevane.app.Brantmere" : std::move(packageId)),
      moreGames_(moreGames ? std::move(moreGames) : [] {}) {
  group = display::newGroup(&display::stage());
  // The group's origin is the screen centre, so children placed at 0, 0 are centred on the screen.
  group->x = display::contentWidth() / 2;
  group->y = display::contentHeight() / 2;
  group->alpha = 0;
  dim = display::newRect(group.get(), 0, 0, display::contentWidth(), display::contentHeight());
  dim->setFillColor(0, 0, 0);
  dim->alpha = 0;
  // While shown, the dim layer keeps touches from the screen below.
  dim->addEventListener("touch", [](Event&) { return true; });
  dim->addEventListener("tap", [](Event&) { return true; });
  panelGroup = display::newGroup(group.get());
  panelGroup->xScale = panelGroup->yScale = 0.1;
  auto panel = display::newRoundedRect(panelGroup.get(), 0, 0, 200, 120, 10);
  panel->setFillColor(0.6f);
  labelled(panelGroup.get(), "more", "MORE GAMES", 0, -28, 170, [this] {
    moreGames_();
    closeByButton();
  });
  // Rate spans -85 to -5 and exit 5 to 85, which lines both up with the 170-wide button above.
  labelled(panelGroup.get(), "rate", "RATE", -85 + 40, 28, 80, [this] {
    closeByButton();
    systemServices().openURL(storeAddress(packageId_));
  });
  labelled(panelGroup.get(), "exit", "EXIT", 85 - 40, 28, 80, [this] {
    closeByButton();
    // The hiding takes 200 ms, so it has ended before the exit request at 400 ms.
    timer::performWithDelay(400, [] { systemServices().requestExit(); });
  });
  ButtonOptions c;
  c.id = "close";
  c.defaultFile = "adsAssets/close.png";
  c.overFile = "adsAssets/close.png";
  c.width = c.height = 24;
  c.x = -100;
  c.y = -60;
  c.onRelease = [this](ButtonEvent&) { closeByButton(); };
  newButton(c, panelGroup.get());
}

void ExitDialog::stopAnimations() {
  transition::cancel(panelGroup.get());
  transition::cancel(dim.get());
}

void ExitDialog::closeByButton() {
  hide();
  if (onClosed) onClosed();
}

void ExitDialog::show() {
  // A half-finished hide would otherwise go on shrinking the panel while this grows it.
  stopAnimations();
  shown_ = true;
  group->alpha = 1;
  group->toFront();
  TweenParams a;
  a.time = 100;
  a.xScale = a.yScale = 1.2;
  a.alpha = 1;
  // Overshoots to 1.2, then settles at 1; the second step starts from the first one's completion.
  a.onComplete = [this](DisplayObject*) {
    TweenParams b;
    b.time = 100;
    b.xScale = b.yScale = 1;
    transition::to(panelGroup, b);
  };
  transition::to(panelGroup, a);
  TweenParams d;
  d.time = 300;
  d.alpha = 0.8;
  transition::to(dim, d);
}

void ExitDialog::hide() {
  stopAnimations();
  shown_ = false;
  TweenParams a;
  a.time = 100;
  a.xScale = a.yScale = 1.2;
  a.onComplete = [this](DisplayObject*) {
    TweenParams b;
    b.time = 100;
    b.xScale = b.yScale = 0.1;
    b.alpha = 0;
    b.onComplete = [this](DisplayObject*) {
      // Checked again at the end, so that a dialog shown in the meantime is not made invisible.
      if (!shown_) group->alpha = 0;
    };
    transition::to(panelGroup, b);
  };
  transition::to(panelGroup, a);
  TweenParams d;
  d.time = 200;
  d.alpha = 0;
  transition::to(dim, d);
}

std::shared_ptr<ExitDialog> newExitDialog(const std::string& packageId, std::function<void()> moreGames) {
  return std::make_shared<ExitDialog>(packageId, std::move(moreGames));
}

}  // namespace tw::customDialog
