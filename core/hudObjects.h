#pragma once
// The factory of the match controls and read-outs laid over the table: player boards and names, the
// pause button, the power slider's parts, the cue and ball-in-hand buttons, the clock, the achievement
// bar and the rows of potted-ball icons.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/transition.h"

namespace tw::hudObjects {

struct Options {
  double x = 0, y = 0;
  double scaleX = 1, scaleY = 1;
  platform::Listener func;  // touches of the control
  // playerText
  std::optional<std::string> text;
  std::optional<std::string> align;  // "left", "center" (default) or "right"
  std::optional<double> w;           // any value gives a 112-wide text box
  // ballIconManager
  std::optional<double> leftX, rightX;
  std::optional<double> leftLimit;  // the user's row goes on in a line below rather than cross this x
};

// A player's name: a text that can blink.
class PlayerText : public platform::TextObject {
public:
  using TextObject::TextObject;
  platform::TransitionHandle blinkTrans;
  void reset();
  void startBlinking();
  void pauseBlinking();
  void resumeBlinking();
  void stopBlinking();

private:
  bool blinking_ = false;
  void blinkStep(bool out);
};
using PlayerTextPtr = std::shared_ptr<PlayerText>;

// Messages shown by the achievement bar, by achievementIndex 1..3 (entry 0 unused).
extern const std::vector<std::string> achievementMessages;

class AchievementBar : public platform::Group {
public:
  std::shared_ptr<platform::RectShape> bar;
  std::shared_ptr<platform::TextObject> label;
  void showAchievement();

private:
  platform::TransitionHandle slide_;
};
using AchievementBarPtr = std::shared_ptr<AchievementBar>;

// Two rows of potted-ball icons: the user's grows leftwards from leftX (in lines one icon apart, each kept
// right of leftLimit when given), the other rightwards from rightX.
struct BallIconManager {
  std::function<void(const std::string& side, int index)> addIcon;
  std::function<void()> clearIcons;
  // The rows themselves, first icon first.
  std::shared_ptr<std::vector<std::shared_ptr<platform::Sprite>>> userIcons, botIcons;
};
using BallIconManagerPtr = std::shared_ptr<BallIconManager>;

struct Made {
  platform::ObjectPtr object;
  BallIconManagerPtr iconManager;  // ballIconManager only
  template <class T>
  std::shared_ptr<T> as() const {
    return std::dynamic_pointer_cast<T>(object);
  }
};

// Builds one control in the parent; throws "ERROR: object type not found" for an unknown kind.
Made create(const std::string& kind, platform::Group& parent, const Options& options = {});

}  // namespace tw::hudObjects
