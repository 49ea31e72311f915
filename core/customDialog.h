#pragma once
// The exit dialog: more games, rate, exit.
#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/widgets.h"

namespace tw::customDialog {

class ExitDialog {
public:
  ExitDialog(std::string packageId, std::function<void()> moreGames);
  void show();
  void hide();
  bool isShown() const { return shown_; }
  std::shared_ptr<platform::Group> group;
  std::shared_ptr<platform::RectShape> dim;
  std::shared_ptr<platform::Group> panelGroup;
  std::function<void()> onClosed;  // told when one of the dialog's own buttons hid it

private:
  std::string packageId_;
  std::function<void()> moreGames_;
  bool shown_ = false;
  void stopAnimations();
  void closeByButton();
};

std::shared_ptr<ExitDialog> newExitDialog(const std::string& packageId = "",
                                          std::function<void()> moreGames = {});
std::string storeAddress(const std::string& packageId);

}  // namespace tw::customDialog

namespace tw {
inline std::shared_ptr<customDialog::ExitDialog> myExitDialog;
}
