#pragma once
// The guided lesson on a table with the cue ball and one red ball: the match controls one at a time under
// a spotlight, a shot at the red ball, ball in hand taught through the first foul, and a completion
// screen once the red ball drops after that lesson. The opponent "Jack" is only a name; chat and voice
// controls only demonstrate.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "matches/tableScene.h"
#include "matches/tutorialSteps.h"
#include "platform/widgets.h"

namespace tw {

class tutorialScene : public TableScene {
public:
  // ---- lesson state, set back at every showing
  std::string tutorialStep;  // "" before the first step
  bool ballInHandLessonDone = false;
  bool fouled = false;
  std::string currentPlayer = "user";  // the turn never passes

  // ---- controls the steps point at
  struct Controls {
    platform::ObjectPtr power, zoomInBtn, recBtn, playRcvSoundBtn, rightRotBtn, leftRotBtn, contactPointBtn,
        hintBtn, confirmBtn, leftMoveBtn, rightMoveBtn, menuBtn;
  } controls;
  std::shared_ptr<platform::Sprite> messageBtn;
  platform::widgets::TableViewPtr phraseList;
  bool phraseListShown = false;
  std::vector<std::string> phrases;  // the saved quick phrases, read at create
  platform::GroupPtr chatBox;
  std::shared_ptr<platform::TextObject> chatText;

  // ---- the spotlight layer
  platform::GroupPtr hintGroup;
  std::shared_ptr<platform::RectShape> blackRect, sunbeam;
  std::shared_ptr<platform::TextObject> stepContentText, completeText;
  std::shared_ptr<platform::Sprite> hintArrow, backBtn, thumbup, hand;

  ~tutorialScene() override;
  BallPtr redBall() const { return ball(1); }

  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;

  void onCollision(platform::CollisionEvent& e) override;
  void onShotEnd() override;
  void rackTable() override;
  void resetRules() override;
  bool showsHalos() const override { return false; }
  bool showsAchievement() const override { return false; }
  void onShown() override;  // the lesson's own listeners
  platform::SceneParams pauseParams() const override;  // the pause overlay in its tutorial mode
  bool freeBallTouch(platform::Event& e) override;     // tells the lesson of the touch and the release
  std::string opponentName() const override { return "Jack"; }
  // A control acts only in the steps that let it (tutorialSteps::reacts).
  void hudPress(const std::string& id) override;
  bool hudRelease(const std::string& id, bool inside) override;

  void completeTutorial();
  void showChatBox(const std::string& text, const std::string& who);
  void hideChatBox();

  // ---- the lesson (tutorialSteps.cpp)
  void showStep(const std::string& step);  // moves the spotlight, arrow and text; sets tutorialStep
  void startFreePlay();
  void startReplaceStep();
  void setLayerShown(bool on);
  void startHand();
  void stopHand();
  bool onLessonSlider(platform::Event& e);
  bool onLessonDrag(platform::Event& e);
  bool onMessageButton(platform::Event& e);
  void onPhraseRow(int index);
  void onReplaceEvent(const std::string& type);
  void onPsOverlayHide();
  void openRecordOverlay();
  void closeRecordOverlay();

private:
  platform::TimerHandle chatTimer_;
  platform::TransitionHandle handTrans_;
  platform::ListenerId sunbeamListener_ = 0;
  bool sliderTouch_ = false, dragTouch_ = false;
  bool recordOpen_ = false;
  void reshapeTable();
  void reshapeHud();
  void buildHintLayer();
  void buildPhraseList();
  void addTutorialBodies();
  void putRedBallBack();
  void showFoulText();
  void lessonRelease(const std::string& id);
  void handSlide(double delayMs);
  platform::ObjectPtr control(const std::string& id) const;
};

}  // namespace tw
