/*
 * Runs an online match on top of TableScene: it searches for an opponent, plays the intro,
 * publishes the player's moves and settles the result, a rematch or a lost connection. Server
 * results arrive as "clientEvent" in onMatchClientEvent, which starts the match, passes messages
 * on or stops play. overlayState names the panel in front and decides what the back key and a late
 * quit do, while matchOver and networkLost_ keep delayed callbacks from reviving a finished match.
 * The layers are built once in create and reset when the scene is shown, so one scene object
 * serves match after match.
 */
#include "online/gameScene4.h"

#include <algorithm>
#include <cmath>

#include "ads/adsLib.h"
#include "core/catalogue.h"
#include "core/common.h"
#include "core/commonEffects.h"
#include "core/constants.h"
#include "core/main.h"
#include "core/myEffect.h"
#include "core/savedData.h"
#include "core/setupFile.h"
#include "core/sheets.h"
#include "matches/gameScene2.h"
#include "online/client.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/recorder.h"
#include "platform/transition.h"
#include "platform/widgets.h"

namespace tw {

using namespace platform;
using constants::_H;
using constants::_W;
using json = nlohmann::json;

namespace {

// Kept at file level because getTableXY and getTableWH are free functions without a scene. Both
// stay zero until create has run with a table picture.
Point tableCorner{0, 0}, tableSize{0, 0};
TimerHandle rematchStartTimer;  // outlives the scene's hide: the rematch starts in the re-shown scene

// The audio channel shared by the sound icon, swapMusic and the search music, so that pausing,
// fading and starting act on the same stream.
constexpr int MUSIC = 1;

bool soundOn() { return savedData::isSoundOn(); }

// A full-screen layer at the back of a panel that takes every touch while the panel shows.
std::shared_ptr<RectShape> touchCover(Group& parent, float alpha) {
  auto r = display::newRect(&parent, _W / 2, _H / 2, _W, _H);
  r->setFillColor(0, 0, 0, alpha);
  r->addEventListener("touch", [](Event&) { return true; });
  r->addEventListener("tap", [](Event&) { return true; });
  return r;
}

// Tinted grey while pressed; acts when the touch ends on it.
void onRelease(const ObjectPtr& o, std::function<void()> action) {
  // The listener is stored on the object itself; a shared pointer in it would form a cycle and
  // keep the object alive.
  std::weak_ptr<DisplayObject> w = o;
  o->addEventListener("touch", [w, action](Event& e) {
    auto self = w.lock();
    if (!self) return true;
    if (e.phase == "began") {
      // With the focus set, the end of the touch still comes here when the finger lifts elsewhere,
      // so the grey tint is undone.
      display::setFocus(self, e.id);
      self->tint = Color::grey(0.5f);
    } else if (e.phase == "ended" || e.phase == "cancelled") {
      display::setFocus(nullptr, e.id);
      self->tint = Color::grey(1);
      if (widgets::releasedInside(e, *self)) {
        audio().play(clickSFX);
        action();
      }
    }
    return true;
  });
}

// A rounded button with a bold label.
std::shared_ptr<Group> labelButton(Group& parent, const std::string& label, double x, double y, double w, double h,
                                   Color fill, Color text, double size, std::function<void()> action) {
  auto g = display::newGroup(&parent);
  g->x = x;
  g->y = y;
  auto r = display::newRoundedRect(g.get(), 0, 0, w, h, 10);
  r->fill = Paint::solid(fill);
  auto t = display::newText(g.get(), label, 0, 0, "native.systemFontBold", size, 0, TextObject::Align::Center);
  t->fill = Paint::solid(text);
  t->id = label;
  onRelease(g, std::move(action));
  return g;
}

// Stops what is already running on the object first, so that a fade-in and a fade-out cannot pull
// the alpha both ways. A null object is ignored, and `done` runs when the new fade completes.
void fadeTo(const ObjectPtr& o, double alpha, double ms, std::function<void()> done = {}, Easing ease = {}) {
  if (!o) return;
  transition::cancel(o.get());
  TweenParams t;
  t.time = ms;
  t.alpha = alpha;
  t.transition = std::move(ease);
  if (done) t.onComplete = [done](DisplayObject*) { done(); };
  transition::to(o, t);
}

// Moves o across to x, fast at first.
void slideTo(const ObjectPtr& o, double x, double ms) {
  TweenParams t;
  t.time = ms;
  t.x = x;
  t.transition = easing::outExpo;
  transition::to(o, t);
}

}  // namespace

Point getTableXY() { return tableCorner; }
Point getTableWH() { return tableSize; }

// Lets an id come as text or as a whole number: "42" and 42 both give "42". Null, fractions,
// booleans and objects give no value, which the caller has to handle.
std::optional<std::string> idText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return std::nullopt;
}

std::string gameScene4::winsLoses() {
  return std::to_string(savedData::totalWin()) + "/" + std::to_string(savedData::totalLose());
}

// The listeners and timers call back into the scene, so they must be gone before its members are.
// rematchStartTimer needs this most: it lives outside the object and would otherwise call
// startOnlineMatch on a destroyed scene.
gameScene4::~gameScene4() {
  if (clockListener_) runtime::removeEventListener(clockListener_);
  if (updateListener_) runtime::removeEventListener(updateListener_);
  for (auto* t : {&ackWaitTimer, &stateWaitTimer, &dotsTimer, &rematchPollTimer, &clockIconTimer_})
    timer::cancel(*t);
  timer::cancel(rematchStartTimer);
  rematchStartTimer.reset();
  timer::cancel(recTimeout);
  closePlayerCardListener();
}


// ==================================================================== building

void gameScene4::create(SceneEvent& e) {
  // Must come first, as the rest of this method changes or extends the table, drag area, HUD and
  // control group of the base scene.
  TableScene::create(e);
  lastBallX = rackOffset;
  if (tableTop) {
    // The picture's width and height are unscaled and its position is its centre. A top 400 wide
    // at scale 0.5, centred on x 240, is 200 wide with its left edge at 140.
    const double w = tableTop->width() * tableScale, h = tableTop->height() * tableScale;
    tableCorner = {tableTop->x - w / 2, tableTop->y - h / 2};
    tableSize = {w, h};
  }
  // The aim drag also hides the phrase list and tells the opponent where the cue points.
  if (cueDragArea) {
    // onOnlineCueDrag calls onCueDrag itself; with the earlier listener left in place a drag would
    // be handled twice.
    cueDragArea->removeEventListeners("touch");
    cueDragArea->addEventListener("touch", [this](Event& t) { return onOnlineCueDrag(t); });
  }
  buildOnlineHud();
  buildVoiceControls();
  buildPanels();
  // The contact-point button opens the scene's own panel.
  contactPointLayer = std::make_unique<ContactPointLayer>(viewGroup());
  for (size_t i = 0; controlGroup && i < controlGroup->numChildren(); ++i)
    if (auto c = controlGroup->child(i); c && c->id == "contactPoint") {
      // Drops the handlers the button came with, so that a tap opens this scene's panel and does
      // nothing else.
      c->removeEventListeners("touch");
      onRelease(c, [this] { showCpSelGroup(); });
    }
  if (forbidden) forbidden->toFront();
  if (hudItems.achievementBar) hudItems.achievementBar->toFront();
}

void gameScene4::buildOnlineHud() {
  Group& hud = *hudGroup;
  // The menu button opens the scene's own pause panel.
  if (pauseButton) pauseButton->isVisible = false;
  {
    hudObjects::Options o;
    o.scaleX = o.scaleY = 0.7;
    o.func = [this](Event& ev) { return onMenuButton(ev); };
    menuBtn = hudObjects::create("menuButton", hud, o).object;
    // contentWidth includes the 0.7 scale, so the margin of 8 holds for the button as drawn.
    menuBtn->x = 8 + menuBtn->contentWidth() / 2;
    menuBtn->y = 8 + menuBtn->contentHeight() / 2;
  }
  // The message button toggles the phrase list when a touch begins on it.
  messageBtn = newSheetSprite(&hud, buttonSheet, buttonSequenceData, "message");
  messageBtn->xScale = messageBtn->yScale = 0.5;
  messageBtn->x = menuBtn->x;
  messageBtn->y = menuBtn->y + menuBtn->contentHeight() / 2 + 6 + messageBtn->contentHeight() / 2;
  messageBtn->id = "message";
  // Tests the flag and not the alpha, which lags behind during the 300 ms fade; a quick second tap
  // therefore reverses the first.
  messageBtn->addEventListener("touch", [this](Event& ev) {
    if (ev.phase == "began") {
      if (phraseShown_) hidePhraseList();
      else showPhraseList();
    }
    return true;
  });
  {
    phraseList = display::newGroup(&hud);
    phraseList->x = 8;
    phraseList->y = messageBtn->y + messageBtn->contentHeight() / 2 + 4;
    phraseList->alpha = 0;
    const std::vector<std::string> phrases = savedData::defaultMsgs();
    // At most twelve phrases are listed. Row i is centred at 12 + 24 * i, so row 0 covers 0 to 24
    // and row 11 covers 264 to 288.
    for (size_t i = 0; i < phrases.size() && i < 12; ++i) {
      auto row = display::newGroup(phraseList.get());
      row->y = 12 + 24 * double(i);
      auto bg = display::newRect(row.get(), 105, 0, 210, 24);
      bg->setFillColor(1);
      bg->setStrokeColor(0.5f, 0.5f, 0.5f);
      bg->strokeWidth = 1;
      auto t = display::newText(row.get(), phrases[i], 10, 0, "native.systemFont", 11, 0, TextObject::Align::Left);
      t->anchorX = 0;
      t->setFillColor(0);
      // The listener outlives the local list of phrases and so takes its own copy. The background
      // is held weakly, because the row that owns it owns the listener too.
      const std::string phrase = phrases[i];
      std::weak_ptr<RectShape> wb = bg;
      row->addEventListener("touch", [this, phrase, wb](Event& ev) {
        // A faded list is still in the display tree. Returning false lets the touch go on to what
        // lies under it.
        if (phraseList->alpha < 0.5) return false;
        auto b = wb.lock();
        if (ev.phase == "began") {
          display::setFocus(ev.target, ev.id);
          if (b) b->setFillColor(30 / 255.f, 144 / 255.f, 1);
        } else if (ev.phase == "ended" || ev.phase == "cancelled") {
          display::setFocus(nullptr, ev.id);
          if (b) b->setFillColor(1);
          if (ev.target && widgets::releasedInside(ev, *ev.target)) {
            publishMessage(onlineRules::chatMessage(phrase));
            hidePhraseList();
            showChatBox(phrase, "me");
          }
        }
        return true;
      });
    }
  }
  {
    chatBubble = display::newGroup(&hud);
    auto box = newSheetSprite(chatBubble.get(), gameSheet, gameSequenceData, "chatBox");
    box->anchorX = box->anchorY = 0;
    chatText = display::newText(chatBubble.get(), "", 8, 16, "native.systemFontBold", 13, box->width() - 16,
                                TextObject::Align::Left);
    chatText->anchorX = 0;
    chatText->setFillColor(0);
    chatBubble->alpha = 0;
  }
  {
    infoBubble = display::newGroup(&hud);
    auto pic = newSheetSprite(infoBubble.get(), gameSheet, gameSequenceData, "info");
    pic->anchorX = 0;
    pic->anchorY = 1;
    // The picture is anchored at its bottom left, so it extends upwards from the group's origin
    // and its middle has a negative y. The wrap width is held at 10 or more, however narrow the
    // picture.
    infoText = display::newText(infoBubble.get(), "Notice", 8, -pic->height() / 2, "native.systemFontBold", 15,
                                std::max(10.0, pic->width() - 16), TextObject::Align::Left);
    infoText->anchorX = 0;
    infoText->setFillColor(0);
    // The resting state, small and partly past the left edge; hideMainInfo returns the bubble to
    // the same x and scale.
    infoBubble->x = -40;
    infoBubble->y = _H;
    infoBubble->xScale = infoBubble->yScale = 0.1;
  }
  {
    clockWarning = display::newGroup(&hud);
    // The warning is stacked upwards from the HUD clock: the arrow 24 above it, the alarm picture
    // on top of the arrow. Without a clock a height near the bottom edge is used.
    const double cy = hudItems.clock ? hudItems.clock->y : _H - 12;
    auto arrow = newSheetSprite(clockWarning.get(), gameSheet, gameSequenceData, "alertArrow");
    arrow->y = cy - 24;
    auto clk = newSheetSprite(clockWarning.get(), gameSheet, gameSequenceData, "alertClk");
    clk->y = arrow->y - arrow->height() / 2 - clk->height() / 2;
    clockWarning->x = _W / 2;
    clockWarning->alpha = 0.8;
    clockWarning->isVisible = false;
  }
  makeTargetArrow();
}

void gameScene4::buildPanels() {
  Group& v = viewGroup();
  // Later groups are drawn over earlier ones. The intro must come after the finding layer, since
  // its close button has to stay reachable above a background that swallows touches, and its
  // boards slide in while that background is still fading.
  findingLayer = display::newGroup(&v);
  pauseLayer = display::newGroup(&v);
  gameOverLayer = display::newGroup(&v);
  introLayer = display::newGroup(&v);
  matchAgainLayer = display::newGroup(&v);
  buildFindingLayer();
  buildPausePanel();
  buildGameOverPanel();
  buildIntro();
  buildMatchAgainDialog();
}

void gameScene4::buildFindingLayer() {
  Group& f = *findingLayer;
  auto bg = display::newImageRect(&f, "IMG/findPlayer.jpg", _W, _H);
  bg->x = _W / 2;
  bg->y = _H / 2;
  bg->addEventListener("touch", [](Event&) { return true; });
  auto title = display::newImage(&f, "IMG/findAvailablePlayer.png", _W / 2, _H / 8);
  title->xScale = title->yScale = 0.5;
  // The title is drawn at half size, so its lower edge is a quarter of its full height below its
  // centre: 20 for a picture 80 high. The faces start 24 below that edge.
  const double below = title->y + title->height() * 0.25 + 24;
  auto p2 = newSheetSprite(&f, gameSheet, gameSequenceData, "playerIMG2");
  p2->x = _W / 2 - 142;
  p2->y = below + p2->height() / 2;
  p2->alpha = 0.9;
  auto p1 = newSheetSprite(&f, gameSheet, gameSequenceData, "playerIMG1");
  p1->x = _W / 2 + 142;
  p1->y = p2->y;
  p1->alpha = 0.9;
  dotsText = display::newText(&f, "", p2->x + p2->width() / 2 + 44, p2->y, customFont, 32, 0, TextObject::Align::Left);
  dotsText->anchorX = 0;
  dotsText->id = "dots";
}

void gameScene4::buildIntro() {
  Group& g = *introLayer;
  // A group of its own, so that the dimming can fade without changing the boards and pictures
  // above it.
  introDim = display::newGroup(&g);
  auto dim = display::newRect(introDim.get(), _W / 2, _H / 2, _W, _H);
  dim->setFillColor(0, 0, 0, 1);
  dim->addEventListener("touch", [](Event&) { return true; });
  introDim->alpha = 0;

  // Builds one name board. showPlayerInfo stops a board with its centre on a screen edge, so just
  // its inner half is seen; the face and the name are therefore put in the right half of the
  // player's board and the left half of the rival's.
  auto board = [&](bool mine) {
    auto b = display::newGroup(&g);
    auto pic = newSheetSprite(b.get(), gameSheet, gameSequenceData, "playerInfoBoard");
    const double w = pic->width();
    auto face = newSheetSprite(b.get(), gameSheet, gameSequenceData, mine ? "playerIMG1" : "playerIMG2");
    face->x = mine ? w / 2 - 12 - face->width() / 2 : -w / 2 + 12 + face->width() / 2;
    const double nameX = mine ? face->x - face->width() / 2 - 50 : face->x + face->width() / 2 + 50;
    auto name = display::newText(b.get(), "", nameX, 0, customFont, 15, 100, TextObject::Align::Center);
    name->setFillColor(0);
    // Starts wholly off the screen. With a width of 300 the player's board is centred at -180 and
    // its right edge lies at -30.
    b->x = mine ? -(w / 2 + 30) : _W + w / 2 + 30;
    b->y = _H / 2;
    return std::make_pair(b, name);
  };
  auto [mine, myName] = board(true);
  myBoard = mine;
  myName->setText(savedData::userName("Guest"));
  myName->id = "myBoardName";
  auto [rival, rName] = board(false);
  rivalBoard = rival;
  rivalBoardName = rName;
  rivalBoardName->id = "rivalBoardName";
  const auto& fakes = catalogue::fakePlayerName;
  // Gives the rival a name until a real one is known; random counts from 1 and the list from 0,
  // hence the subtraction. If no matchPlayerName arrives, showPlayerInfo copies this name into the
  // HUD as well.
  if (!fakes.empty()) rivalBoardName->setText(fakes[size_t(platform::random(1, int(fakes.size())) - 1)]);

  vsPic = newSheetSprite(&g, gameSheet, gameSequenceData, "vs");
  vsPic->x = _W / 2;
  vsPic->y = _H / 2;
  vsPic->alpha = 0;
  readyPic = newSheetSprite(&g, gameSheet, gameSequenceData, "ready");
  goPic = newSheetSprite(&g, gameSheet, gameSequenceData, "go");
  for (auto& p : {readyPic, goPic}) {
    p->x = _W / 2;
    p->anchorY = 0;
    p->y = 24;
    p->alpha = 0;
    p->xScale = p->yScale = 0.1;
  }
  closeBtn = newSheetSprite(&g, gameSheet, gameSequenceData, "close");
  closeBtn->id = "close";
  closeBtn->anchorX = closeBtn->anchorY = 0;
  closeBtn->x = closeBtn->y = 4;
  onRelease(closeBtn, [this] {
    // Answers are counted from 1, so 1 is "Yes"; any other answer leaves the search running.
    native::showAlert("LEAVE TABLE", "Are you sure to stop finding player?", {"Yes", "No"}, [this](int k) {
      if (k != 1) return;
      client::clientDisconnect();
      swapMusic(1);
      composer::gotoScene("menuScene", {"fade", 500, nullptr, false});
    });
  });
}

void gameScene4::buildPausePanel() {
  Group& p = *pauseLayer;
  touchCover(p, 0.7f);
  pausePanel = display::newGroup(&p);
  const double pw = _W / 2;
  auto bg = display::newRoundedRect(pausePanel.get(), _W / 5, _H / 2, pw, _H, 10);
  bg->setFillColor(0, 0, 0, 0.7f);
  auto opts = newSheetSprite(pausePanel.get(), gameSheet, gameSequenceData, "options");
  opts->xScale = 0.5;
  opts->yScale = 0.6;
  opts->anchorY = 0;
  opts->x = _W / 5;
  opts->y = 4;
  const double top = 120;
  const char* labels[] = {"CONTINUE", "BACK TO MENU", "REPLAY"};
  // The buttons are 32 high with gaps of 24, which puts their centres at 136, 192 and 248. The
  // label serves as text, as id and as the choice of action.
  for (int i = 0; i < 3; ++i) {
    const std::string label = labels[i];
    auto b = labelButton(*pausePanel, label, _W / 5, top + 16 + i * (32 + 24), 155, 32, {0.15f, 0.45f, 0.75f, 1},
                         {1, 1, 1, 1}, 12, [this, label] {
                           if (label == "CONTINUE") {
                             closePausePanel();
                           } else if (label == "BACK TO MENU") {
                             native::showAlert("LEAVE TABLE",
                                               "You will disconnect with current player. Are you sure to leave table?",
                                               {"YES", "NO"}, [this](int k) {
                                                 if (k != 1) return;
                                                 swapMusic(1);
                                                 adsLib::showFullscreenAd();
                                                 // Has to go out before the disconnect, or the
                                                 // opponent would not hear that the player left.
                                                 publishMessage(onlineRules::bareMessage(constants::STATE_PLAYER_QUIT));
                                                 client::clientDisconnect();
                                                 closePausePanel();
                                                 composer::gotoScene("menuScene", {"fade", 500, nullptr, false});
                                               });
                           } else {
                             adsLib::showFullscreenAd();
                             client::clientDisconnect();
                             // composerCanvas is told to go on to this same scene, so the scene is
                             // hidden and shown again with a full reset. No findPlayer parameter
                             // is given, which makes show search for a new opponent.
                             composer::gotoScene("composerCanvas",
                                                 {"fade", 300, makeParams({{"nextScene", "gameScene4"}}), false});
                           }
                         });
    b->id = label;
  }
  // The panel's centre lies at W/5 once it is in.
  pausePanel->x = -pw;

  auto icon = newSheetSprite(&p, buttonSheet, buttonSequenceData, soundOn() ? "soundOn" : "soundOff");
  icon->id = "soundIcon";
  icon->x = _W - 4 - icon->width() / 2;
  icon->y = 4 + icon->height() / 2;
  soundIcon = icon;
  std::weak_ptr<Sprite> wi = icon;
  onRelease(icon, [wi] {
    auto s = wi.lock();
    if (!s) return;
    auto& a = audio();
    // The sprite's current sequence is the switch's state; it is changed together with the saved
    // setting so the two agree.
    if (s->sequence() == "soundOff") {
      s->setSequence("soundOn");
      savedData::existData["isSoundOn"] = true;
      savedData::save();
      // Music paused by this icon goes on where it stopped. If none was started, as when the scene
      // opened with sound off, it begins here with a fade-in.
      if (a.isChannelPaused(MUSIC)) a.resume(MUSIC);
      else if (!a.isChannelPlaying(MUSIC)) a.play(bgMusic, {MUSIC, -1, 3000, {}});
    } else {
      s->setSequence("soundOff");
      savedData::existData["isSoundOn"] = false;
      savedData::save();
      if (a.isChannelPlaying(MUSIC)) a.pause(MUSIC);
    }
  });
  p.alpha = 0;
}

void gameScene4::buildMatchAgainDialog() {
  Group& m = *matchAgainLayer;
  touchCover(m, 0.7f);
  maText = display::newText(&m, "Match Him/Her Again?", _W / 2, 8, customFont, 26, _W - 20, TextObject::Align::Center);
  maText->anchorY = 0;
  maText->fill = constants::PAINT;
  maText->id = "maText";
  auto popup = newSheetSprite(&m, gameSheet, gameSequenceData, "popup");
  popup->xScale = 0.9;
  popup->yScale = 0.8;
  popup->x = _W / 2;
  popup->y = _H / 2 + 20;
  const Color fill{0.94f, 0.8f, 0.5f, 1};
  // The waiting cover must be up as well as the request sent: onRematchReply goes on polling just
  // while the cover is visible.
  labelButton(m, "YES", _W / 2, popup->y - 32, 180, 42, fill, {0, 0, 0, 1}, 16, [this] {
    showWaitingState();
    requestRematch(1);
  });
  // gameResult still holds the result given to showMatchAgainDialog, so the statistics panel can
  // follow at once without waiting for a reply.
  labelButton(m, "NO", _W / 2, popup->y + 32, 180, 42, fill, {0, 0, 0, 1}, 16, [this] {
    requestRematch(2);
    hideMatchAgainDialog();
    showGameOverlay(gameResult);
  });
  waitingCover = display::newGroup(&m);
  // Lies over YES and NO while an answer is awaited, so a second tap cannot send another request.
  touchCover(*waitingCover, 0.7f);
  widgets::SpinnerOptions so;
  so.x = _W / 2;
  so.y = _H / 2;
  so.width = so.height = 56;
  spinner = widgets::newSpinner(so, waitingCover.get());
  spinner->id = "rematchSpinner";
  waitingCover->isVisible = false;
  m.alpha = 0;
}

void gameScene4::buildGameOverPanel() {
  Group& g = *gameOverLayer;
  touchCover(g, 0.7f);
  winPic = newSheetSprite(&g, gameSheet, gameSequenceData, "youWin");
  losePic = newSheetSprite(&g, gameSheet, gameSequenceData, "youLose");
  auto popup = newSheetSprite(&g, gameSheet, gameSequenceData, "popup");
  popup->xScale = 0.9;
  popup->yScale = 0.8;
  popup->x = _W / 2;
  popup->y = _H / 2 + 20;
  // contentHeight takes in the 0.8 scale, so this is the popup's upper edge as drawn; the titles
  // and the statistics are placed from it.
  const double top = popup->y - popup->contentHeight() / 2;
  // The title sits on the panel, below the HUD's player boards rather than over them.
  for (auto& p : {winPic, losePic}) {
    p->x = _W / 2;
    p->anchorY = 1;
    p->y = top - 2;
  }
  display::newText(&g, "STATISTICS", _W / 2, top + 20, customFont, 18, 0, TextObject::Align::Center);
  statsText = display::newText(&g, "", _W / 2 - 120, top + 40, customFont, 14, 240, TextObject::Align::Left);
  statsText->anchorX = 0;
  statsText->anchorY = 0;
  statsText->id = "stats";
  // Makes a button whose id is handed to onGameOverButton on release. A new button therefore needs
  // a branch there, or its tap does nothing but click.
  auto button = [&](const SheetPtr& sheet, const std::vector<spriteSequence>& seqs, const std::string& seq,
                    const std::string& id, double x, double y, double scale) {
    auto s = newSheetSprite(&g, sheet, seqs, seq);
    s->id = id;
    s->x = x;
    s->y = y;
    s->xScale = s->yScale = scale;
    onRelease(s, [this, id] { onGameOverButton(id); });
    return s;
  };
  const double by = _H - 22;
  button(gameSheet, gameSequenceData, "replay", "replay", _W / 2 - 70, by, 0.75);
  button(gameSheet, gameSequenceData, "backToMenu", "back", _W / 2 + 70, by, 0.75);
  double cy = 60;
  // The icons stand in a column at y 60, 116, 172 and 228. The id is what selects the action, and
  // it differs from the picture's name for "rate".
  for (auto [seq, id] : {std::pair{"shareView", "shareView"}, {"views", "views"}, {"leader", "leader"},
                         {"rateIcon", "rate"}}) {
    button(buttonSheet, buttonSequenceData, seq, id, _W - 40, cy, 0.7);
    cy += 56;
  }
  g.alpha = 0;
}

// ==================================================================== life cycle

void gameScene4::show(SceneEvent& e) {
  // The work is split by phase: before the scene appears the match is reset and the search screen
  // put up; once it is there the listeners are added and the search begins.
  if (e.phase == SceneEvent::Phase::Will) {
    TableScene::show(e);  // physics, resetMatch (with resetRules), bounds and halos
    showBottomCentreTexts(true);
    if (hudItems.playerText2) {
      hudItems.playerText2->setText("player");
      hudItems.playerText2->alpha = 1;
    }
    if (hudItems.playerText1) hudItems.playerText1->alpha = 1;
    resetVoice();
    networkLost_ = false;
    loadOverlayState(true);
    return;
  }
  addPlayListeners();
  runtimeListeners_.push_back(runtime::addEventListener("clientEvent", [this](Event& ev) {
    onMatchClientEvent(ev.params);
    return false;
  }));
  const json params = e.params ? e.params->values : json::object();
  // Just an explicit boolean false suppresses the search. A missing parameter, null or the text
  // "false" still looks for a new player.
  const bool findPlayer = !(params.contains("findPlayer") && params["findPlayer"].is_boolean() &&
                            !params["findPlayer"].get<bool>());
  if (findPlayer) {
    // The request uses 9 for nine-ball and 8 for the other game, which this scene itself calls
    // mode 15. requestRematch makes the same translation.
    client::clientFindPlayer(defaultOLMode == 9 ? 9 : 8);
    log("=== Find New Player ===");
  }
  if (params.contains("matchPlayerName") && params["matchPlayerName"].is_string())
    matchPlayerName = params["matchPlayerName"].get<std::string>();
  // An agreed rematch plays on the open connection; one lost during the relay was told to no one.
  if (!findPlayer && !client::isSocketOpen()) onNetworkLost();
}

void gameScene4::hide(SceneEvent& e) {
  // What could still act on the match stops before the scene fades; the fields describing the
  // finished match are cleared afterwards.
  if (e.phase == SceneEvent::Phase::Will) {
    TableScene::hide(e);
    if (clockListener_) runtime::removeEventListener(clockListener_);
    clockListener_ = 0;
    cancelAckWait();
    cancelStateWait();
    cancelRecordCountdown();
    if (recInstance && recInstance->isRecording()) recInstance->stopRecording();
    closePlayerCardListener();
    // Closed without a fade, so no panel is left half visible when the scene returns.
    if (contactPointLayer) contactPointLayer->hide(true);
    return;
  }
  TableScene::hide(e);
  timer::cancel(dotsTimer);
  hideClockIcon();
  hideTargetArrow();
  fadeTo(gameOverLayer, 0, 300);
  dotTicks = 0;
  localShotFirst = false;
  cancelRematchPoll();
  localPlacing_ = false;
  // Forgotten here even when a rematch is agreed, which is why onRematchReply passes the name on
  // as a scene parameter.
  matchPlayerName.reset();
}

void gameScene4::resetRules() {
  // A setting other than 9 plays the fifteen-ball game, so an unexpected value still gives a valid
  // rack.
  mode = defaultOLMode == 9 ? 9 : 15;
  if (mode == 9) rackNineBalls();
  for (int n = 1; n <= int(balls.size()); ++n) {
    const Point p = onlineRules::rackSpot(mode, n, _W, tableScale, rackOffset);
    if (auto b = ball(n)) b->setPosition(p.x, p.y);
  }
  roundTable(false);  // whole spots, no two pressed deeper than resting balls are
  onlineRules::resetMatch(rules, mode);
  matchOver = false;
  replayUnderWay = quitPending = false;
  timeoutCount = 0;
  opponentStick = 1;
  rematchCount = 0;
  rematchAnswer = 0;
  currCue = 0;
  // Table data and waits left from the last match must not be applied to the newly racked balls.
  pendingTableState.reset();
  cancelAckWait();
  cancelStateWait();
  localPlacing_ = false;
  if (closeBtn) closeBtn->isVisible = true;
  for (auto& l : {pauseLayer, gameOverLayer, matchAgainLayer})
    if (l) {
      // A fade begun in the last match would otherwise go on and bring its panel back over the new
      // table.
      transition::cancel(l.get());
      l->alpha = 0;
    }
  if (pausePanel) pausePanel->x = -_W / 2;
  if (waitingCover) waitingCover->isVisible = false;
  if (phraseList) phraseList->alpha = 0;
  phraseShown_ = false;
  if (chatBubble) chatBubble->alpha = 0;
  hideTargetArrow();
}

// ==================================================================== the flow

void gameScene4::swapMusic(int track) {
  // Changes tracks in two steps: the fade takes 500 ms and the new track starts at 600 ms, after
  // the old one is silent. The volume is set back to 1 because the fade may have left it low. The
  // timer captures the track number and not the scene, so it may fire after the scene is left.
  // With sound off nothing happens.
  if (!soundOn()) return;
  audio().fadeOut(MUSIC, 500);
  timer::performWithDelay(600, [track] {
    audio().setVolume(1, MUSIC);
    audio().play(track == 1 ? menuMusic : bgMusic, {MUSIC, -1, 1000, {}});
  });
}

// With true it puts up the search screen and starts counting dots; with false it takes the screen
// down and starts the intro. startOnlineMatch calls the second form after choosing who plays
// first.
void gameScene4::loadOverlayState(bool show) {
  if (show) {
    overlayState = "loadOverlay";
    transition::cancel(findingLayer.get());
    findingLayer->alpha = 1;
    // Each visit counts its dots from none.
    dotTicks = 0;
    if (dotsText) dotsText->setText("");
    timer::cancel(dotsTimer);
    // The final 0 makes the timer repeat until it is cancelled, which happens when an opponent is
    // found, on a network alert or when the scene is hidden.
    dotsTimer = timer::performWithDelay(
        1000,
        [this] {
          ++dotTicks;
          ticking(dotTicks);
        },
        0);
    return;
  }
  overlayState = "normal";
  swapMusic(2);
  timer::cancel(dotsTimer);
  dotsTimer.reset();
  // Play opens when the fade ends, not at once. The test covers a match that ended within those
  // 300 ms, which must not become playable again.
  fadeTo(findingLayer, 0, 300, [this] {
    if (!matchOver) isPlaying = true;
  });
  dotTicks = 0;
  showPlayerInfo();
  showPendingAchievement();
}

void gameScene4::ticking(int ticks) {
  if (dotsText) dotsText->setText(onlineRules::ticking(dotsText->text(), ticks));
}

// The player who is not the guest shoots first. Both devices set turnOwner from their own view, so
// it is local on one and remote on the other. The guest's controls stay hidden and the opponent's
// name blinks instead.
void gameScene4::startOnlineMatch(bool isGuest) {
  // The rematch timer or a late event can come after the connection was lost; no match may start
  // then.
  if (networkLost_) return;
  if (!isGuest) {
    localShotFirst = true;
    controlsShown(true);
    resetCueOnBall();
    canAim = true;
    rules.turnOwner = Player::local;
  } else {
    localShotFirst = false;
    controlsShown(false);
    resetCueOnBall();
    canAim = false;
    rules.turnOwner = Player::remote;
    if (hudItems.playerText2) hudItems.playerText2->startBlinking();
  }
  loadOverlayState(false);
  // The player's profile comes in an event of its own and may not have arrived; an empty object
  // then takes the place of null.
  if (myInfo.is_null()) myInfo = json::object();
  publishIntro();
}

// Plays the intro on a fixed timetable: boards slide in at 0 ms, "vs" appears at 500, "ready" at
// 1200 and "go" at 2300, and the boards leave at 3300. The turn clock starts with that last step,
// so the intro takes nothing from the first shot's time.
void gameScene4::showPlayerInfo() {
  auto slide = [](const ObjectPtr& o, double x) { slideTo(o, x, 500); };
  const double bw = myBoard->contentWidth();
  vsPic->xScale = vsPic->yScale = 5;
  slide(myBoard, 0);
  slide(rivalBoard, _W);
  fadeTo(introDim, 0.5, 500);
  closeBtn->isVisible = false;
  // A known name goes to both the board and the HUD. Otherwise the name drawn in buildIntro is
  // used in both places, so the two agree.
  if (matchPlayerName) {
    rivalBoardName->setText(*matchPlayerName);
    if (hudItems.playerText2) hudItems.playerText2->setText(*matchPlayerName);
  } else if (hudItems.playerText2) {
    hudItems.playerText2->setText(rivalBoardName->text());
  }
  auto pop = [](const ObjectPtr& o, double alpha, double scale, double ms, double delay = 0) {
    TweenParams t;
    t.time = ms;
    t.delay = delay;
    t.alpha = alpha;
    t.xScale = t.yScale = scale;
    transition::to(o, t);
  };
  // The delayed steps copy `pop`, `slide` and `bw`, because these locals are gone by the time the
  // steps run.
  later(500, [=, this] { pop(vsPic, 1, 1, 300); });
  later(1200, [=, this] { pop(readyPic, 1, 1, 600); });
  later(1800, [=, this] {
    audio().play(readySFX);
    pop(readyPic, 0, 0.8, 400, 100);
  });
  later(2300, [=, this] {
    // Back to the starting size once the picture has faded, so that it grows again in the next
    // match.
    readyPic->xScale = readyPic->yScale = 0.1;
    pop(goPic, 1, 1, 600);
  });
  later(2900, [=, this] { pop(goPic, 0, 0.8, 400); });
  later(3300, [=, this] {
    goPic->xScale = goPic->yScale = 0.1;
    slide(myBoard, -(bw / 2 + 30));
    slide(rivalBoard, _W + bw / 2 + 30);
    fadeTo(introDim, 0, 500);
    TweenParams t;
    t.time = 300;
    t.alpha = 0;
    t.transition = easing::outExpo;
    transition::to(vsPic, t);
    if (matchOver) return;  // ended during the intro: no clock
    if (hudItems.clock) {
      hudItems.clock->countdown(constants::PLAYER_SHOT_TIMEOUT);
      hudItems.clock->setInitTime(constants::PLAYER_SHOT_TIMEOUT);
    }
    // A second listener would count one timeout twice, so an earlier one is removed first.
    if (clockListener_) runtime::removeEventListener(clockListener_);
    clockListener_ = runtime::addEventListener(constants::EVENT_CLOCK_TIMEOUT, [this](Event& ev) {
      onTurnClock(ev.params.value("type", ev.type));
      return false;
    });
  });
}

// Handles two clock signals: the early alert shows the warning for four seconds, and the end of
// the countdown costs the turn or the match. A signal that arrives after the match is over changes
// nothing but the warning.
void gameScene4::onTurnClock(const std::string& type) {
  if (type == "showClockAlert") {
    showClockIcon();
    later(4000, [this] { hideClockIcon(); });
    return;
  }
  if (type != "countdown0" || matchOver) return;
  ++timeoutCount;
  // Below the limit a timeout is a foul that passes through the normal turn handling. With a limit
  // of 3, the counts 1 and 2 are fouls and 3 ends the match.
  if (timeoutCount >= constants::MAX_TIMEOUT_FOUL) {
    publishMessage(onlineRules::bareMessage(constants::STATE_PLAYER_QUIT));
    // Tested between sending and disconnecting, since a failed send can report the lost connection
    // during the call; onNetworkLost has then already told the player.
    if (networkLost_) return;  // the quit could not be sent: no verdict
    client::clientDisconnect();
    timeUpAlert(rules.turnOwner == Player::local);
    return;
  }
  rules.fouled = true;
  resolveTurn();
}

void gameScene4::timeUpAlert(bool localOnTurn) {
  // Set before the alert appears, so that a late quit message or clock signal cannot settle the
  // match a second time.
  matchOver = true;
  auto go = [](int) { composer::gotoScene("menuScene", {"fade", 500, nullptr, false}); };
  if (localOnTurn) {
    alert_ = native::showAlert("YOU LOSE", "You didn't strike within 45 seconds!", {"OK"}, go);
  } else {
    const std::string who = matchPlayerName.value_or("Another player");
    alert_ = native::showAlert("YOU WIN", who + " didn't strike within 45 seconds!", {"OK"}, go);
  }
}

// Without the server nothing of the match can be agreed: play stops with no result claimed and the player
// goes back to the menu. A match already decided keeps its result; with the game-over panel up nothing
// more needs the server, so it stays.
void gameScene4::onNetworkLost() {
  // Several failure events can follow one breakdown; the flag lets the first act, so the player
  // sees one alert. resetRules does not clear it, the next show does.
  if (networkLost_) return;
  networkLost_ = true;
  // Would otherwise start an agreed rematch on a connection that is gone.
  timer::cancel(rematchStartTimer);
  rematchStartTimer.reset();
  cancelRematchPoll();
  hideWaitingState();
  if (overlayState == "gameoverScene") return;
  if (!matchOver) endPlay();
  canAim = false;
  if (clockListener_) runtime::removeEventListener(clockListener_);
  clockListener_ = 0;
  hideClockIcon();
  if (overlayState == "matchAgainScene") hideMatchAgainDialog();
  networkAlert();
}

void gameScene4::networkAlert() {
  // Stops the search dots, as the search cannot go on behind the alert.
  timer::cancel(dotsTimer);
  native::showAlert("Network Error", "Network errors occur. Please check your network.", {"Back to menu"},
                    [this](int) {
                      swapMusic(1);
                      composer::gotoScene("menuScene", {"fade", 500, nullptr, false});
                    });
}

void gameScene4::openPausePanel() {
  myEffect::fadeInOutPause();
  slidePausePanel(true);
}

void gameScene4::closePausePanel() {
  myEffect::fadeInOutResume();
  slidePausePanel(false);
}

// Moves the panel and fades the cover behind it together. An x of 0 shows the panel, because its
// parts carry their own screen positions. overlayState changes at once, so the back key can
// reverse the slide while it is still moving.
void gameScene4::slidePausePanel(bool in) {
  transition::cancel(pausePanel.get());
  slideTo(pausePanel, in ? 0 : -_W / 2, 300);
  fadeTo(pauseLayer, in ? 1 : 0, 200);
  overlayState = in ? "pauseScene" : "normal";
}

// Acts on the panel in front. During the search and while the rematch question is up no branch
// matches, so the key does nothing there and the player has to use the buttons on the screen.
void gameScene4::onPlayBackKey() {
  if (overlayState == "normal") openPausePanel();
  else if (overlayState == "pauseScene") closePausePanel();
  else if (overlayState == "playerInfoScene") {
    overlayState = "normal";
    closePlayerCardListener();
    composer::hideOverlay("fade", 300);
  } else if (overlayState == "gameoverScene") {
    onGameOverButton("back");
  }
}

bool gameScene4::onMenuButton(Event& ev) {
  auto target = ev.target;
  if (!target) return true;
  if (ev.phase == "began") {
    target->tint = Color::grey(0.5f);
  } else if (ev.phase == "ended" || ev.phase == "cancelled") {
    target->tint = Color::grey(1);
    // Sliding off the button before letting go cancels the press. The panel opens just from the
    // "normal" state, so it cannot come up over the search or the result.
    if (!widgets::releasedInside(ev, *target)) return true;
    if (overlayState == "normal") openPausePanel();
    audio().play(clickSFX);
  }
  return true;
}

bool gameScene4::onOnlineCueDrag(Event& ev) {
  if (ev.phase == "began") hidePhraseList();
  // Read before onCueDrag runs, so that the angle is still sent if that call ends the aiming. The
  // message goes out at the end of a drag and not on every move, and it carries the angle after
  // the last movement.
  const bool aiming = isPlaying && canAim;
  onCueDrag(ev);
  if (aiming && (ev.phase == "ended" || ev.phase == "cancelled")) publishMessage(onlineRules::stickMessage(game::rot));
  return true;
}

void gameScene4::afterFrame() {
  // The user's ball in hand ends with the confirmation: the opponent gets the spot.
  if (localPlacing_ && cueBall && !cueBall->isFindingPlace) {
    // Cleared before publishing, so the spot is sent once and not again on the next frame.
    localPlacing_ = false;
    publishMessage(onlineRules::placementMessage({cueBall->x, cueBall->y}));
  }
}

// Sends each server event to its handler. The failures are tested first and the lost state second,
// so after a loss further results, messages and rematch replies are dropped. Payload fields are
// checked for presence and type before use, because they come from the network.
void gameScene4::onMatchClientEvent(const json& params) {
  if (!params.is_object() || !params.contains("type") || !params["type"].is_string()) return;
  const std::string type = params["type"].get<std::string>();
  using namespace constants;
  if (type == CLIENT_SOCKET_CREATE_FAILED || type == CLIENT_NETWORK_ERROR || type == CLIENT_SOCKET_LOST) {
    onNetworkLost();
  } else if (networkLost_) {
    return;  // nothing more of this match
  } else if (type == CLIENT_AVAILABLE_PLAYER_NOT_FOUNT) {
    // The search screen stays up while no opponent is there; this just starts the table music for
    // the wait.
    if (soundOn()) {
      audio().setVolume(1, MUSIC);
      audio().play(bgMusic, {MUSIC, -1, 1000, {}});
    }
  } else if (type == CLIENT_AVAILABLE_PLAYER_FOUND) {
    if (params.contains("matchPlayerName") && params["matchPlayerName"].is_string())
      matchPlayerName = params["matchPlayerName"].get<std::string>();
    // A missing or non-boolean field counts as "not a guest", which gives this player the first
    // shot.
    const bool isGuest = params.contains("isGuest") && params["isGuest"].is_boolean() && params["isGuest"].get<bool>();
    startOnlineMatch(isGuest);
  } else if (type == CLIENT_PUBLISH_CONTENTS) {
    if (params.contains("contents")) onMatchMessage(params["contents"]);
  } else if (type == CLIENT_MY_INFO_RECEIVED) {
    myInfo = params.contains("info") && params["info"].is_object() ? params["info"] : json::object();
  } else if (type == CLIENT_UPLOAD_COMPLETE) {
    // The recording itself went to the voice server; the opponent is sent its address.
    if (params.contains("url") && params["url"].is_string())
      publishMessage(onlineRules::voiceMessage(params["url"].get<std::string>()));
  } else if (type == CLIENT_REMATCH_REQUEST) {
    if (params.contains("data")) onRematchReply(params["data"]);
  }
}

// ==================================================================== HUD routines

void gameScene4::showMainInfo(const std::string& text) {
  infoText->setText(text);
  transition::cancel(infoBubble.get());
  TweenParams t;
  t.time = 300;
  t.x = 0;
  t.xScale = t.yScale = 1;
  t.transition = easing::outExpo;
  transition::to(infoBubble, t);
  later(4000, [this] { hideMainInfo(); });
}

void gameScene4::hideMainInfo() {
  TweenParams t;
  t.time = 300;
  t.x = -40;
  t.xScale = t.yScale = 0.1;
  t.transition = easing::outExpo;
  transition::to(infoBubble, t);
}

// Shakes the clock at once and then three times more at one-second intervals, which ends within
// the four seconds that onTurnClock leaves the warning up. The clock is held weakly, so the timer
// does not keep it alive.
void gameScene4::showClockIcon() {
  clockWarning->isVisible = true;
  timer::cancel(clockIconTimer_);
  if (hudItems.clock) myEffect::jitter(hudItems.clock, 4);
  std::weak_ptr<clock::Clock> c = hudItems.clock;
  clockIconTimer_ = timer::performWithDelay(
      1000,
      [c] {
        if (auto k = c.lock()) myEffect::jitter(k, 4);
      },
      3);
}

void gameScene4::hideClockIcon() {
  timer::cancel(clockIconTimer_);
  clockIconTimer_.reset();
  if (clockWarning) clockWarning->isVisible = false;
}

void gameScene4::showPhraseList() {
  phraseShown_ = true;
  fadeTo(phraseList, 1, 300, {}, easing::outExpo);
}

void gameScene4::hidePhraseList() {
  // The drag handler calls this at the start of each aim, so a list already hidden must not start
  // another fade.
  if (!phraseShown_) return;
  phraseShown_ = false;
  fadeTo(phraseList, 0, 300, {}, easing::outExpo);
}

void gameScene4::showChatBox(const std::string& text, const std::string& who) {
  const double iconY = 20 + 14;
  // On a screen 480 wide the player's own bubble has its left edge at 184 and the opponent's its
  // right edge at 296, each 56 from the centre.
  chatBubble->x = who == "me" ? _W / 2 - 72 + 16 : _W / 2 + 72 - 16 - chatBubble->contentWidth();
  chatBubble->y = iconY;
  chatText->setText(text);
  fadeTo(chatBubble, 1, 300);
  later(2500, [this] { fadeTo(chatBubble, 0, 300); });
}

void gameScene4::showCpSelGroup() { contactPointLayer->show(); }
void gameScene4::hideCpSelGroup() { contactPointLayer->hide(); }

// Lists the indexes of the balls in one player's icon row, in row order. A missing manager or row
// gives an empty list, and empty slots are skipped, so the result can be shorter than the row.
std::vector<int> gameScene4::iconRow(bool localRow) const {
  std::vector<int> out;
  auto& m = hudItems.ballIconMgr;
  if (!m) return out;
  auto& row = localRow ? m->userIcons : m->botIcons;
  if (row)
    for (auto& s : *row)
      if (s) out.push_back(s->index);
  return out;
}

// Shortens a row from its end: five icons cut to 3 lose the last two. The sprite is removed from
// the display before its slot goes. A length at or above the present one changes nothing.
void gameScene4::cutIconRow(bool localRow, size_t length) {
  auto& m = hudItems.ballIconMgr;
  if (!m) return;
  auto& row = localRow ? m->userIcons : m->botIcons;
  if (!row) return;
  while (row->size() > length) {
    if (row->back()) row->back()->removeSelf();
    row->pop_back();
  }
}

// ==================================================================== end of the match

void gameScene4::endPlay() {
  stopPlay();
  // A wait that ran out later would act on a match already decided.
  cancelAckWait();
  cancelStateWait();
  if (hudItems.playerText2) hudItems.playerText2->stopBlinking();
  if (hudItems.clock) hudItems.clock->stop();
  matchOver = true;
}

void gameScene4::declareWin(bool withDialog) {
  audio().play(niceShotSFX);
  endPlay();
  // A win is reported as score 1 and a loss as 0, both under the current battleId; a rematch
  // replaces that id, so the report has to go out first.
  client::clientSubmitScore(myDeviceID, savedData::userName(), battleId, 1);
  // Comes before the panel, whose statistics read the saved totals.
  countWin();
  if (withDialog) showMatchAgainDialog("win");
  else showGameOverlay("win");
}

void gameScene4::declareLoss() {
  client::clientSubmitScore(myDeviceID, savedData::userName(), battleId, 0);
  countLoss();
  audio().play(crowdSFX);
  endPlay();
  showMatchAgainDialog("lose");
}

void gameScene4::onOpponentQuit() {
  // Once the match is decided the opponent's leaving is expected, and must not turn a loss into a
  // win.
  if (overlayState == "matchAgainScene" || overlayState == "gameoverScene" || matchOver) return;
  if (replayUnderWay) {
    // The stroke being replayed may still decide the match, so the quit is noted and left until
    // the balls have come to rest.
    quitPending = true;
    log("the opponent left during its stroke: the stroke is played out first");
    return;
  }
  // Both turn clocks run for the same turn; a quit that comes while this player's own clock is about to
  // run out is the opponent's clock ending this player's turn, so both devices agree on the loser.
  if (rules.turnOwner == Player::local && hudItems.clock && timer::isActive(hudItems.clock->timer) &&
      hudItems.clock->ticks <= 5) {
    // With 5 ticks left the quit counts as this player's timeout and a loss; with 6 it is an
    // ordinary quit and a win.
    client::clientDisconnect();
    timeUpAlert(true);
    return;
  }
  // Goes straight to the statistics, as there is nobody left to ask for a rematch.
  declareWin(false);
  native::showAlert("PLAYER QUIT!", matchPlayerName.value_or("") + " leave table, you win!", {"OK"});
}

void gameScene4::showMatchAgainDialog(const std::string& result) {
  // `result` is "win" or "lose"; it completes this sentence and is kept in gameResult for the
  // statistics panel shown after a refusal.
  maText->setText("You " + result + ", Match Him/Her Again?");
  hideWaitingState();
  gameResult = result;
  rematchAnswer = 0;
  overlayState = "matchAgainScene";
  fadeTo(matchAgainLayer, 1, 500);
}

void gameScene4::hideMatchAgainDialog() {
  overlayState = "normal";
  fadeTo(matchAgainLayer, 0, 300);
}

void gameScene4::showWaitingState() {
  waitingCover->isVisible = true;
  waitingCover->toFront();
  spinner->start();
}

void gameScene4::hideWaitingState() {
  if (waitingCover) waitingCover->isVisible = false;
  if (spinner) spinner->stop();
}

// Sends 1 for yes and 2 for no. The polling repeats the yes through here too, so the server gets
// the same names, battle, mode and first shot with each request. The answer is remembered so that
// onRematchReply can tell whether to go on asking.
void gameScene4::requestRematch(int answer) {
  rematchAnswer = answer;
  client::clientMatchAgainRequest(myDeviceID, savedData::userName(), matchPlayerName, battleId, answer,
                                  mode == 9 ? 9 : 8, localShotFirst ? 1 : 0);
}

// Repeats the request up to eleven times after the first; the twelfth call gives up. With 500 ms
// before each call, an opponent who does not answer is waited for about six seconds, plus the time
// the replies take.
void gameScene4::pollRematch() {
  ++rematchCount;
  if (rematchCount > 11) {
    rematchCount = 0;
    giveUpRematch();
    return;
  }
  requestRematch(1);
}

void gameScene4::cancelRematchPoll() {
  timer::cancel(rematchPollTimer);
  rematchPollTimer.reset();
}

// Serves a refusal and a wait that ran out alike. The connection is closed at once, but the
// statistics follow when the alert is answered.
void gameScene4::giveUpRematch() {
  client::clientDisconnect();
  hideWaitingState();
  native::showAlert("Rematch", matchPlayerName.value_or("") + " do not want to rematch", {"OK"}, [this](int) {
    hideMatchAgainDialog();
    showGameOverlay(gameResult);
    if (composer::currentOverlay()) composer::hideOverlay("fade", 300);
  });
}

// The reply's `res` selects the step: 0 keeps waiting, 1 starts the rematch, 2 is the opponent's
// refusal and 3 confirms the player's own. A reply of another shape is dropped.
void gameScene4::onRematchReply(const json& data) {
  if (!data.is_object() || !data.contains("res") || !data["res"].is_number()) return;
  const double res = data["res"].get<double>();
  if (res == 0) {
    log("continue listening");
    // A late reply must not restart the polling after the player said no or the waiting cover was
    // taken down.
    if (rematchAnswer != 1 || !waitingCover->isVisible) return;
    // Two replies in quick succession would otherwise leave two polls running and use up the count
    // twice as fast.
    cancelRematchPoll();
    rematchPollTimer = timer::performWithDelay(500, [this] { pollRematch(); });
  } else if (res == 1) {
    log("he/her agree");
    auto text = [&](const char* k) { return data.contains(k) ? idText(data[k]) : std::nullopt; };
    auto newBattle = text("battle_id");
    auto opponent = text("battle_uid");
    // The name becomes part of a topic and is shown on the boards, so an empty one or one longer
    // than 64 bytes is refused before any state changes.
    if (!newBattle || !opponent || opponent->empty() || opponent->size() > 64) {
      log("rematch agreement without a battle or an opponent, dropped");
      return;
    }
    battleId = *newBattle;
    matchPlayerName = *opponent;
    log(*opponent);
    // The player is the guest unless `xk` is 0, as a number or as text. A missing field therefore
    // leaves the first shot to the opponent.
    bool isGuest = true;
    if (data.contains("xk")) {
      const auto& xk = data["xk"];
      if ((xk.is_number() && xk.get<double>() == 0) || (xk.is_string() && xk.get<std::string>() == "0")) isGuest = false;
    }
    client::subscribe("cantrel_" + *opponent);
    hideMatchAgainDialog();
    // Leaves and re-enters the scene to get a fresh table. findPlayer false keeps show from
    // searching, and the name is passed along because hide forgets it.
    composer::gotoScene("composerCanvas", {"fade", 300,
                                           makeParams({{"nextScene", "gameScene4"},
                                                       {"findPlayer", false},
                                                       {"matchPlayerName", *opponent}}),
                                           false});
    timer::cancel(rematchStartTimer);
    // The delay lets the scene change finish first. Started earlier, the match would be undone by
    // the reset in show, which also puts the search screen back up.
    rematchStartTimer = timer::performWithDelay(3000, [this, isGuest] { startOnlineMatch(isGuest); });
  } else if (res == 2) {
    log("he/her disagree");
    giveUpRematch();
  } else if (res == 3) {
    log("I disagree");
  }
}

// Fills and shows the statistics; a result other than "win" shows the losing title. The state set
// here also makes a later network loss leave the panel in place.
void gameScene4::showGameOverlay(const std::string& result) {
  winPic->isVisible = result == "win";
  losePic->isVisible = result != "win";
  overlayState = "gameoverScene";
  const std::string acc = onlineRules::accuracyText(rules.localPotted, localShots());
  statsText->setText("Your Accuracy: " + acc + "%\nTotal Cue: " + std::to_string(localShots()) +
                     "\nTime: --:--:--\nWINs/LOSEs: " + winsLoses());
  fadeTo(gameOverLayer, 1, 300);
  showBottomCentreTexts(false);  // a piece of the clock would show between REPLAY and MENU
}

void gameScene4::hideGameOverlayer() {
  fadeTo(gameOverLayer, 0, 300);
  showBottomCentreTexts(true);
}

// Switches the clock's and other texts at the bottom centre together; missing ones are skipped.
void gameScene4::showBottomCentreTexts(bool on) {
  for (const auto& t : bottomCentreTexts())
    if (t) t->isVisible = on;
}

// "back" and "replay" both give up the connection before changing scene, so "replay" means a new
// search and not a rematch. The remaining buttons leave the panel and the connection as they are.
void gameScene4::onGameOverButton(const std::string& id) {
  const bool ads = savedData::isAdsActive();
  if (id == "back") {
    swapMusic(1);
    client::clientDisconnect();
    composer::gotoScene("menuScene", {"fade", 500, nullptr, false});
    if (ads) adsLib::showFullscreenAd();
    hideGameOverlayer();
  } else if (id == "replay") {
    client::clientDisconnect();
    composer::gotoScene("composerCanvas", {"fade", 300, makeParams({{"nextScene", "gameScene4"}}), false});
    if (ads) adsLib::showFullscreenAd();
    hideGameOverlayer();
  } else if (id == "views") {
    native::showAlert("Watch Views", "Watch views online", {"OK"});
  } else if (id == "shareView") {
    native::showAlert("Share View", "Share view to public", {"OK"});
  } else if (id == "leader") {
    composer::showOverlay("leaderboard", {"fade", 200, nullptr, false});
  } else if (id == "rate") {
    log("open the store page");
  }
}

}  // namespace tw
