#pragma once
// The online match against a player on another device: the finding screen, the intro, the turn clock,
// the in-scene pause panel, the stroke messages that keep both tables in step, the online rules, the
// end of the match with the rematch dialog and the game-over panel, and the quick chat.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "matches/tableScene.h"
#include "online/contactPointLayer.h"
#include "online/onlineRules.h"
#include "platform/native.h"
#include "platform/timer.h"
#include "platform/widgets.h"

namespace tw {

// Strokes of the online match: the shooter counts at its stroke, the watcher when the stroke arrives.
inline int currCue = 0;
// The opponent's player card (name, sex, fb, winsLoses); kept for the run.
inline nlohmann::json matchPlayerInfo = nlohmann::json::object();
// The name, in the temporary directory, of the last voice file received.
inline std::string myDownloadFileName;

// The online table's top-left corner and size (content units); valid once the scene is built.
platform::Point getTableXY();
platform::Point getTableWH();
// A text or a whole number from a server or a peer, as text; none for anything else.
std::optional<std::string> idText(const nlohmann::json& v);

class gameScene4 : public TableScene {
public:
  using Player = onlineRules::Player;

  ~gameScene4() override;
  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;

  // ---- hooks of the frame
  void onCollision(platform::CollisionEvent& e) override;
  void onShotEnd() override;
  void resetRules() override;
  void onUserStroke() override;
  std::string opponentName() const override { return "Player"; }
  void afterFrame() override;     // the user's confirmed ball in hand goes to the opponent
  void onPlayBackKey() override;  // the scene's own pause panel, player card and game-over panel
  void onPlayContinue() override {}  // the pause overlay never opens here: play goes on under the panel

  // ---- match state (set back at every showing)
  onlineRules::MatchState rules;  // turn owner, groups, target, lists, counts, foul
  int mode = 15;
  int timeoutCount = 0;
  int opponentStick = 1;
  int rematchCount = 0;
  int rematchAnswer = 0;  // 1 yes, 2 no, 0 not yet answered
  bool localShotFirst = false;
  int dotTicks = 0;
  std::string gameResult;
  std::optional<onlineRules::TableState> pendingTableState;
  platform::TimerHandle ackWaitTimer, stateWaitTimer, dotsTimer, rematchPollTimer;
  bool matchOver = false;
  // The opponent's stroke is being played out here; a quit that comes meanwhile waits for its end, since
  // the stroke may have decided the match on the opponent's table already.
  bool replayUnderWay = false, quitPending = false;
  int localShots() const { return userShots; }

  // ---- layers and panels (made once)
  std::shared_ptr<platform::Group> findingLayer, pauseLayer, gameOverLayer, introLayer, matchAgainLayer;
  std::shared_ptr<platform::Group> pausePanel, introDim, myBoard, rivalBoard, waitingCover, phraseList, chatBubble;
  std::shared_ptr<platform::TextObject> dotsText, rivalBoardName, maText, statsText, chatText, infoText;
  platform::ObjectPtr closeBtn, menuBtn, messageBtn, vsPic, readyPic, goPic, soundIcon, winPic, losePic;
  platform::widgets::SpinnerPtr spinner;  // turns while the rematch answer is awaited
  std::shared_ptr<platform::Group> infoBubble, clockWarning;

  // ---- the flow
  void loadOverlayState(bool show);
  void ticking(int ticks);
  void startOnlineMatch(bool isGuest);
  void showPlayerInfo();
  void onTurnClock(const std::string& type);
  void openPausePanel();
  void closePausePanel();
  void onMatchClientEvent(const nlohmann::json& params);
  void swapMusic(int track);
  void onNetworkLost();  // the socket failed, or the connection was lost
  void networkAlert();
  void timeUpAlert(bool localOnTurn);

  // ---- messages and synchronisation
  void publishMessage(const nlohmann::json& message);
  void onMatchMessage(const nlohmann::json& contents);
  void anotherPlayerShot(const onlineRules::ShotData& d);
  void sendTableState();
  void applyTableState();
  void cancelAckWait();
  void onAckWaitTimeout();
  void cancelStateWait();
  void publishIntro();
  // Rounds the table to the whole points a stroke starts from (rules::wholeTable); the shooter's cue
  // ball too, last.
  void roundTable(bool withCueBall);

  // ---- rules
  void resolveTurn();
  void giveBallInHand(bool fouled);
  std::vector<bool> onTableFlags() const;
  std::string rivalName(const char* fallback) const;

  // ---- end and rematch
  void declareWin(bool withDialog);
  void declareLoss();
  void onOpponentQuit();
  void showMatchAgainDialog(const std::string& result);
  void hideMatchAgainDialog();
  void showWaitingState();
  void hideWaitingState();
  void requestRematch(int answer);
  void pollRematch();
  void giveUpRematch();
  void cancelRematchPoll();
  void onRematchReply(const nlohmann::json& data);
  void showGameOverlay(const std::string& result);
  void hideGameOverlayer();
  void onGameOverButton(const std::string& id);

  // ---- HUD
  void showMainInfo(const std::string& text);
  void hideMainInfo();
  void showClockIcon();
  void hideClockIcon();
  void showPhraseList();
  void hidePhraseList();
  void showChatBox(const std::string& text, const std::string& who);
  void cutIconRow(bool localRow, size_t length);
  void showCpSelGroup();
  void hideCpSelGroup();
  std::unique_ptr<ContactPointLayer> contactPointLayer;

  // ---- voice messages and player cards
  platform::ObjectPtr recBtn, playRcvSoundBtn;
  platform::TimerHandle recTimeout;
  platform::ListenerId retFromPlayerInfo = 0;
  void startRecordCountdown();
  void cancelRecordCountdown();
  void onVoiceDownloaded();
  void receiveVoice(const std::string& url);
  void openPlayerCard(bool mine);
  void closePlayerCardListener();
  std::vector<int> iconRow(bool localRow) const;
  static std::string winsLoses();  // the saved totals, "wins/losses"

private:
  void showBottomCentreTexts(bool on);  // hidden while the game-over panel is up
  platform::ListenerId clockListener_ = 0, updateListener_ = 0;
  platform::TimerHandle clockIconTimer_;
  platform::native::AlertHandle alert_;
  bool networkLost_ = false;  // since this showing: nothing more of the match is played or claimed
  bool localPlacing_ = false;  // the user's ball in hand is on; its confirmation sends the spot
  bool phraseShown_ = false;
  bool musicHeldByVoice_ = false;  // channel 1 was paused by a recording or a voice play
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // guards callbacks that may outlive the scene

  void buildOnlineHud();
  void buildPanels();
  void buildFindingLayer();
  void buildIntro();
  void buildPausePanel();
  void buildMatchAgainDialog();
  void buildGameOverPanel();
  void slidePausePanel(bool in);  // in from the left (paused look) or back out
  void endPlay();  // physics, checks, waits and clock stop at the end of a match
  bool onOnlineCueDrag(platform::Event& e);
  bool onMenuButton(platform::Event& e);
  void buildVoiceControls();
  bool onVoiceButton(platform::Event& e);
  void stopRecordingAndClose();
  void sendRecording();
  void playReceivedVoice();
  void resetVoice();
};

}  // namespace tw
