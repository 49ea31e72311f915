#pragma once
// The chat-phrase editor: lists the stored phrases and rewrites the one tapped.
#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "platform/transition.h"
#include "platform/widgets.h"

namespace tw {

class msgEditOverlay : public platform::Scene {
public:
  void create(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  // Opens the editor on stored phrase k (1-based).
  void editRow(int k);
  // Stores the field's text as phrase k when it is new and short enough.
  void saveText();
  void slideEditor(bool in);
  bool editorOpen() const { return editing.has_value(); }

  std::shared_ptr<platform::Group> strip, listPanel, editorPanel;
  std::shared_ptr<platform::TextObject> title;
  std::shared_ptr<platform::Sprite> closeIcon, okIcon;
  platform::widgets::TableViewPtr list;
  platform::native::TextFieldPtr field;

private:
  std::optional<int> editing;  // the row being edited
  std::string startText;       // its text when the editor opened
  platform::TransitionHandle slide;
  bool closing = false;
  void close();
};

}  // namespace tw
