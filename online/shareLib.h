#pragma once
// The share panel over the menu: social network, twitter, e-mail and SMS, and the message filler.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"

namespace tw::shareLib {

using Replacements = std::vector<std::pair<std::string, std::string>>;

// An image button: calls touchBegan when a touch on it begins and touchEnded when it ends, each with the
// button. The handler sits on the button itself, so removing its "touch" listeners stops it.
class ImageButton : public platform::ImageObject {
public:
  ImageButton(const std::string& file, double w, double h) : ImageObject(file, w, h) {}
  std::function<void(ImageButton&)> touchBegan, touchEnded;
};
using ImageButtonPtr = std::shared_ptr<ImageButton>;
ImageButtonPtr newImageButton(platform::Group* parent, const std::string& file, double w, double h);

// Takes the mail and SMS availability flags; done once on first use, again only when called.
void load();
bool mailAvailable();
bool smsAvailable();

// Every occurrence of each key that has no letter right before or after it becomes the key's value.
std::string replaceKeys(const std::string& message, const Replacements& replacements);

// "email" and "sms" open the mail or SMS popup with the filled message as body; "twitter" does nothing.
void shareMessage(const std::string& service, const std::string& message, const Replacements& replacements);

// Builds the panel and returns its group, for the caller to insert into its own view. The back button
// closes and removes it, and calls onClosed.
std::shared_ptr<platform::Group> init(const std::string& message, const Replacements& replacements,
                                      std::function<void()> onClosed = {});

// The score the menu's share message quotes; nothing sets it during a run.
inline std::optional<long long> currentScore;

// The menu's message and replacements: totalPoints becomes currentScore (0 when unset) and "pts".
Replacements menuReplacements();

}  // namespace tw::shareLib
