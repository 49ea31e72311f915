#pragma once
// The online match's own contact-point panel: a marker on a large cue ball, "ok" and "close". It is
// built once with the scene, pauses nothing, and keeps the marker where it was left for the next
// opening. Closing it either way stores the marker's horizontal offset in xOffsetPercent.
#include <memory>

#include "platform/display.h"
#include "platform/events.h"

namespace tw {

class ContactPointLayer {
public:
  // "ok" acts only for a touch that began this far below the picture's centre, so a marker drag that
  // ends over it confirms nothing.
  static constexpr double OK_START_BELOW = 104;

  explicit ContactPointLayer(platform::Group& parent);
  void show();                      // fades in over 300 ms
  void hide(bool atOnce = false);  // fades out over 300 ms
  bool isShown() const { return shown_; }

  platform::GroupPtr group;
  std::shared_ptr<platform::Sprite> picture, marker, okButton, closeButton;

private:
  bool shown_ = false;
  void onPictureTouch(const platform::Event& e);
  void onButtonTouch(const platform::Event& e);
};

}  // namespace tw
