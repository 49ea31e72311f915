#pragma once
// The nick-name overlay: checks the typed name, claims it on the game server and saves it once accepted.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "platform/widgets.h"

namespace tw {

// The longest nick name, in bytes.
inline constexpr std::size_t MAX_NAME_BYTES = 15;

// True for valid UTF-8 without control characters.
bool isPlainText(const std::string& s);

enum class NameCheck { Ok, Empty, TooLong };
// The local check of a typed name; a text that is no plain text counts as empty.
NameCheck checkNickName(const std::string& name);

class nameInputOverlay : public platform::Scene {
public:
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  // How long a claim may go unanswered before the panel is given back.
  static constexpr double kClaimTimeoutMs = 15000;

  void submit();
  void onClientEvent(const nlohmann::json& params);
  void showSpinner();
  void hideSpinner();
  bool claimPending() const { return pending.has_value(); }

  bool selBall = false;
  std::shared_ptr<platform::Group> panel;
  std::shared_ptr<platform::RectShape> shade;
  std::shared_ptr<platform::TextObject> title;
  platform::native::TextFieldPtr field;
  std::shared_ptr<platform::Sprite> okIcon, closeIcon;
  platform::widgets::SpinnerPtr spinner;

private:
  platform::ListenerId clientListener = 0;
  std::optional<std::string> pending;  // the name sent and not yet answered
  platform::TimerHandle claimTimer;
  bool closing = false;
  void close();
  void claimFailed();
};

}  // namespace tw
