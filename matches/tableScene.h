#pragma once
#include "platform/audio.h"
// The table-scene frame every match scene builds on: display layers, table, cushions with their bodies,
// rack, HUD, pause and resume, back key, life cycle, aiming (drag and rotate buttons), the power slider,
// the stroke with its strike point, the cushion correction, pocketing, the sleep check, the user's ball in
// hand, and the bot's stroke animation. A match scene derives from TableScene and supplies its rules
// through the hooks at the end of the class.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/constants.h"
#include "core/game.h"
#include "core/gameObjects.h"
#include "core/hudObjects.h"
#include "matches/botPlayer.h"
#include "matches/strokeRules.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "platform/transition.h"
#include "platform/types.h"

namespace tw::tableScene {

using platform::Point;

struct CushionPlace {
  std::string type;  // "End" or "Side"
  double x = 0, y = 0, rotation = 0;
};

// The six cushions: left end, right end, top left, top right, bottom left, bottom right.
std::array<CushionPlace, 6> cushionPlaces(double s, double tableTopDisplayedWidth);

// The cushion's polygon in its own frame, scaled by s; the edge at +2 faces the cloth.
std::vector<Point> endCushionShape(double s);
std::vector<Point> sideCushionShape(double s);

// Width of the cloth between the ends and its height between the sides; the cushion images'
// displayed sizes are multiplied by s once more.
double clothWidth(const std::array<CushionPlace, 6>& c, double endImageWidth, double s);
double clothHeight(const std::array<CushionPlace, 6>& c, double sideImageHeight, double s);

// Rack spot of object ball n (1-15): five columns from the left, the apex (15) nearest the cue ball.
Point rackSpot(int n, double s, double rackOffset);

// The table's rest speeds: slower balls with nothing within reach are brought to rest (points and
// degrees per second); and the period of the shot-end check.
constexpr double kRestSpeed = 3, kRestSpin = 30;
constexpr int kSleepCheckMs = 100;
// The meetings the rules read, which keep a slow ball rolling until they happen: the cue ball's with an
// object ball, and any ball's with a pocket. A ball creeping onto a cushion, or an object ball onto
// another, may be stopped short.
bool restHeldBy(const platform::DisplayObject& mover, const platform::DisplayObject& met);
// Sets the rest speeds above on the physics world.
void restSoon();

// Power at height y on a slider centred at centreY: 0 at the top edge, 1 at the bottom, unbounded.
double powerAt(double y, double centreY, double sliderHeight);
inline bool isStroke(double p) { return p > 0.05; }

// Where the cue meets the cue ball: the centre for offset 0, else on the rim, h/2 to the right of the
// stroke line (seen along the stroke), and offset × D along it toward the cue.
Point strikePoint(Point cueBall, double rotDeg, double xOffsetPercent, double D, double h);

// Stroke direction for the aim `rot` (the cue lies along rot; the ball goes the other way).
Point strokeDirection(double rotDeg);

// The mirrored velocity for a ball meeting the straight middle of a cushion, none elsewhere.
std::optional<Point> cushionMirror(const std::string& cushionType, Point cushion, Point ball, Point v);

// The sound a rule machine names.
const platform::Sound& soundOf(strokeRules::SoundId id);
// Level costs of each shop row, from the catalogue (the cue row has none).
std::vector<std::vector<int>> upgradeCosts();
// The saved purchases list and a saved whole number (0 when absent or ill-typed).
std::vector<int> purchases();

}  // namespace tw::tableScene

namespace tw {

// The side cushion image's width less 40: where the diamond rack starts (set by the scenes at create).
inline double lastBallX = 0;

class TableScene : public platform::Scene {
public:
  using BallPtr = gameObjects::BallPtr;

  TableScene();
  ~TableScene() override;

  // The HUD's texts at the bottom centre, where a result panel's buttons lie; the panel hides them while up.
  virtual std::vector<std::shared_ptr<platform::DisplayObject>> bottomCentreTexts() const {
    return {hudItems.clock};
  }

  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;
  void destroy(platform::SceneEvent& e) override;

  // The HUD objects the match talks to.
  struct HudItems {
    hudObjects::PlayerTextPtr playerText1, playerText2;
    hudObjects::BallIconManagerPtr ballIconMgr;
    clock::ClockPtr clock;
    hudObjects::AchievementBarPtr achievementBar;
  };
  // A strike (time in ms, force, point), for checking the timeline.
  struct StrikeRecord {
    double atMs = 0;
    platform::Point force, point;
    bool byBot = false;
  };

  // ---- what a shown match lets its drivers read and do (the tests, the benchmarks, the screen walk)
  // Scene state, set back at every showing.
  bool isPlaying = false;
  bool canAim = true;
  bool showPath = true;
  bool isRotating = false;
  std::string overlayState = "normal";  // "normal", "pauseScene", "winOverlay", "loseOverlay"
  int userShots = 0;
  platform::TimerHandle sleepCheckTimer;
  platform::TransitionHandle botShotTransition;

  // Made once at create.
  double tableScale = 1;
  double rackOffset = 0;
  std::shared_ptr<platform::Group> pathGroup, cueGroup, aimGroup, controlGroup, placementGroup;
  std::shared_ptr<game::HudGroup> hudGroup;
  platform::ObjectPtr cue, freeBall, forbidden, pauseButton;
  std::array<platform::ObjectPtr, 6> cushions;  // left end, right end, top left, top right, bottom left, bottom right
  std::shared_ptr<platform::Group> ballNumbers;
  HudItems hudItems;
  std::shared_ptr<platform::Sprite> powerSlider;

  // Made at every showing.
  BallPtr cueBall;
  std::vector<BallPtr> balls;         // object balls 1..15 at [0..14]
  std::vector<StrikeRecord> strikes;  // every strike of the showing

  // Measures of the cue ball: D (displayed width × s) and h (displayed height × s).
  double ballD() const;
  double ballH() const;
  std::shared_ptr<platform::CircleShape> pocket(int index) const;  // 1..6
  BallPtr ball(int index) const;                                    // 1..15
  bool ballOnTable(int index) const;
  double sliderTop() const;
  double sliderHeight() const;
  botPlayer::TableView tableView() const;  // positions, pockets, measures and the physics ray cast

  void setRot(double degrees);
  // After a foul: the cue ball back on its spot, whole, still and live. The spot is the head spot, or
  // the nearest free one along the head string when a ball lies there (cueBallSpot).
  void putBackCueBall();
  void startUserBallInHand();
  void startSleepCheck();
  bool allAsleep();  // every ball asleep or off the table, and no pocketing fade under way
  // The bot's ball in hand: the spot it chooses, or the head spot.
  void botPlaceCueBall(const botPlayer::TableView& view);

  // The bouncing arrow over a target ball, made hidden in the HUD by makeTargetArrow. A showing puts it
  // over (x, y), in front of the HUD unless onTop is false, and makes five moves up and four down of
  // 250 ms; then it hides.
  std::shared_ptr<platform::Sprite> targetArrow;
  int arrowCount = 0;  // up moves finished since the showing
  void showTargetArrow(double x, double y, bool onTop = true);

protected:
  // ---- what the match scenes build on
  std::shared_ptr<platform::Group> ballGroup;
  platform::ObjectPtr tableTop, cueDragArea, powerImage, confirmButton;
  std::function<void()> addPocketBodies;
  std::function<std::vector<std::shared_ptr<platform::CircleShape>>()> getPockets;
  // The listeners of a shown match, for the scenes that take some of them over.
  std::vector<platform::ListenerId> runtimeListeners_;
  platform::ListenerId postCollisionListener_ = 0, freeBallListener_ = 0;

  // The rack.
  // The body of a table ball: its radius, density, friction and bounce.
  platform::BodyParams ballBody() const;
  // Object ball n at p on `body`, in the ball layer.
  BallPtr newRackBall(int n, platform::Point p, const platform::BodyParams& body);
  // A new cue ball at p on `body`. The first one made brings the strike markers, `markerGap` beyond
  // its rim.
  void newCueBall(platform::Point p, const platform::BodyParams& body, double markerGap = 0);
  // Six pockets evenly spaced (474 along the table, 498 across) in place of the frame's, under the cue
  // drag area; they get their bodies with the cushions'.
  void placeEvenPockets();
  void removeBalls();
  // Replaces the fifteen object balls with the diamond of nine (the cue ball stays).
  void rackNineBalls();

  // Pause, HUD and controls.
  // The HUD controls' touch listener, and the action of a control by its id.
  bool onHudButton(platform::Event& e);
  void hudAction(const std::string& id);
  // fn after ms, kept until it runs: cancelled when the scene hides or goes.
  void later(double ms, std::function<void()> fn);
  void setCueSkin(const std::string& sequence);
  void equippedCueSkin();
  void controlsShown(bool on);
  // The achievement bar for a win that announced one, once.
  void showPendingAchievement();

  // Aiming and the stroke.
  void resetAimMarker();
  // The cue at rest on the cue ball, the aim marker with it.
  void resetCueOnBall();
  bool onCueDrag(platform::Event& e);
  void leftRotStart();
  void rightRotStart();
  bool onPowerSliderTouch(platform::Event& e);
  // The cue ball struck through its centre: the ball bounds hidden, the force applied, the shot-end check
  // started, the strike's flash and sound.
  void strikeCueBall(const platform::Point& force, bool byBot);
  // The per-frame, back-key, continue, collision and ball-in-hand listeners of a shown match.
  void addPlayListeners();

  // Contacts and pocketing.
  // One side of a contact as the rules read it: cue ball, object ball, pocket or cushion.
  strokeRules::Body contactBody(const platform::ObjectPtr& o, const platform::Point& velocity) const;
  // Runs the body step the rules asked for on the contact's bodies.
  void runMechanic(strokeRules::Mechanic m, const platform::CollisionEvent& e);
  void cushionRecord(const platform::ObjectPtr& bumper, const BallPtr& b);
  // The ball leaves the table through a pocket; keepRolling leaves it its rolling listener (a ball that
  // comes back).
  void pocketObjectBall(const BallPtr& b, bool withSound = true, bool keepRolling = false);
  void pocketCueBall();

  // The end of play: physics paused, no shot-end check, nothing more to play.
  void stopPlay();
  // A win or a loss counted in the saved record (a win may announce an achievement), and saved.
  void countWin();
  void countLoss();

  // Ball in hand.
  // The user's next stroke after a shot end: after a foul `notice` tells of it and the cue ball goes
  // back on its spot; the cue and the aim marker go to the cue ball, the controls show, and after a
  // foul the ball is in the user's hand.
  void userStrokeReady(bool foul, const std::function<void()>& notice);
  platform::Point cueBallSpot() const;
  bool onFreeBallTouch(platform::Event& e);
  // The user's ball in hand ended: the cue ball live where it lies, the cue on it, the placement
  // controls gone. A confirmation does this and brings back the stroke controls and the path.
  void endUserBallInHand();
  void confirmPlacement();

  // The bot's stroke: turn, draw back, push, strike, each step a transition kept in botShotTransition.
  void botShoot(const botPlayer::BotShot& shot);
  void cancelBotShot();
  // The bot's ball in hand with the spot chosen by `choose`, asked while the cue ball is lifted off the table.
  void botPlaceCueBallBy(const std::function<botPlayer::Placement()>& choose);

  // The target arrow, made hidden in the HUD; hidden again at once.
  void makeTargetArrow();
  void hideTargetArrow();

  // ---- hooks for the match scene
  virtual void onCollision(platform::CollisionEvent& e) = 0;  // contact began
  virtual void onShotEnd() = 0;                              // every ball sleeps
  virtual void resetRules() {}                               // part of resetMatch
  virtual void onUserStroke() {}                             // the user struck
  virtual void onBotStroke() {}                              // the bot struck
  virtual void onShown() {}                                  // end of show, second half
  virtual std::string opponentName() const { return "Bot"; }  // the right-hand board
  // Hooks of the play listeners: after each frame's aim path and placement check; the back key; the
  // pause overlay's continue.
  virtual void afterFrame() {}
  virtual void onPlayBackKey() { onBackKey(); }
  virtual void onPlayContinue() { onContinue(); }
  // The scene's rack, the first step of resetMatch: by default the frame's fifteen balls and cue ball.
  virtual void rackTable() { rackBalls(); }
  // Whether the scene's showing brings the halos over the balls, and a pending achievement's bar.
  virtual bool showsHalos() const { return true; }
  virtual bool showsAchievement() const { return true; }
  virtual platform::SceneParams pauseParams() const { return nullptr; }
  // A touch of the ball-in-hand sprite: by default onFreeBallTouch.
  virtual bool freeBallTouch(platform::Event& e) { return onFreeBallTouch(e); }
  // What a press and a release of a HUD control mean in this scene. A release outside the control
  // comes here too, with inside false; the answer says whether the click sounds. The frame's: the
  // rotate controls turn while held and stop at any release, the others act on a release inside.
  virtual void hudPress(const std::string& id);
  virtual bool hudRelease(const std::string& id, bool inside);

private:
  std::shared_ptr<platform::Group> tableGroup;
  double powerDistance = 1;
  platform::ObjectPtr background;
  std::array<platform::ObjectPtr, 2> sideFills;
  std::shared_ptr<platform::Sprite> powerSliderBkg;
  std::array<std::shared_ptr<platform::CircleShape>, 2> strikeMarkers;  // made at the first rack
  bool firstRackDone_ = false;
  std::vector<platform::TransitionHandle> pocketFades_;  // balls fading into their pockets
  platform::ListenerId collisionListener_ = 0;
  platform::TimerHandle leftRotTimer, rightRotTimer;
  std::vector<platform::TimerHandle> shortTimers_;  // praise sounds and the like, cancelled at hide
  std::shared_ptr<std::function<void(size_t)>> botRun_;  // the running chain of bot steps
  platform::TransitionHandle arrowTransition;

  void buildTable();
  void buildHud();
  void resetMatch();
  void rackBalls();
  void addBumperBodies();
  void removeBumperBodies();
  void pauseGame();
  void resumeGame();
  void onContinue();
  void openPauseOverlay();
  void onBackKey();
  void placementShown(bool on);
  void leftRotStop();
  void leftRotPause();
  void rightRotStop();
  void rightRotPause();
  void rotStart(platform::TimerHandle& t, double step);
  void rotPause(platform::TimerHandle& t);
  void rotStop(platform::TimerHandle& t);
  void setSliderLevel(double y);  // fill and cue follow the finger at height y
  void sliderRest();
  void userShoot(double p);
  void applyForce(const platform::Point& f, const platform::Point& at, bool byBot);
  void onFrame();
  void onPostCollision(platform::CollisionEvent& e);
  // The pocketing fade: the ball fades and shrinks, then its body goes inactive and asleep if `leaves`
  // still holds for it.
  void fadeIntoPocket(const BallPtr& b, std::function<bool(const gameObjects::Ball&)> leaves);
  void stopSleepCheck();
  void nudgeCueBall(double dx, double dy);
  void botStrike(const botPlayer::BotShot& shot);
  void pauseBotShot();
  void resumeBotShot();
  void moveTargetArrow(bool up, double restY);
};

}  // namespace tw
