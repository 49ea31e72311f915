/*
 * Runs a two-ball practice table on top of TableScene: create reshapes the table and HUD, and show
 * resets the lesson state, adds the cushion bodies and starts the first step. During a shot
 * onCollision notes a foul in fouled, and onShotEnd reads that flag to choose between ball in hand
 * and free play, then clears it. A red ball pocketed before ballInHandLessonDone counts as a foul,
 * which leads into the ball-in-hand lesson; pocketed after it, the same ball ends the tutorial.
 * What create builds survives hide, so resetRules has to undo what a previous showing left behind.
 */
#include "matches/tutorialScene.h"

#include <algorithm>

#include "core/commonEffects.h"
#include "core/game.h"
#include "core/main.h"
#include "core/myEffect.h"
#include "core/savedData.h"
#include "core/sheets.h"
#include "matches/gameScene2.h"
#include "matches/pauseScene.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/native.h"

namespace tw {

using namespace platform;
using constants::_H;
using constants::_W;

namespace {

const char* kBold = constants::BOLD_FONT;

// The red ball's start spot.
Point redSpot() { return {_W / 2 - 40, _H / 2 - 40}; }

// Both balls get this same material, and only the radius follows the table scale: at a scale of
// 0.5 it is 17 * 0.5 = 8.5.
BodyParams tutorialBallBody(double s) {
  BodyParams b;
  b.radius = 17 * s;
  b.density = 0.8;
  b.friction = 0.5;
  b.bounce = 0.7;
  return b;
}

}  // namespace

// Looks through the direct children of three groups in order and returns the first match, so an id
// found in two groups resolves to the controlGroup one. Null groups are skipped, and an unknown id
// gives nullptr, which callers have to expect.
ObjectPtr tutorialScene::control(const std::string& id) const {
  for (Group* g : {controlGroup.get(), placementGroup.get(), static_cast<Group*>(hudGroup.get())}) {
    if (!g) continue;
    for (const auto& c : g->children())
      if (c->id == id) return c;
  }
  return nullptr;
}

// -------------------------------------------------------------------- create

void tutorialScene::create(SceneEvent& e) {
  // The base runs first because the steps below alter groups and controls that it leaves in place.
  // The hint layer is built last, after the phrase list, and both go into hudGroup.
  TableScene::create(e);
  lastBallX = rackOffset;
  reshapeTable();
  reshapeHud();
  buildPhraseList();
  buildHintLayer();
}

void tutorialScene::reshapeTable() {
  placeEvenPockets();

  // Dropping the earlier touch listeners means a drag reaches onCueDrag only through onLessonDrag,
  // which checks the lesson step first.
  cueDragArea->removeEventListeners("touch");
  cueDragArea->addEventListener("touch", [this](Event& ev) { return onLessonDrag(ev); });

  // One ball number.
  if (ballNumbers) ballNumbers->removeSelf();
  ballNumbers = game::createBallNumber(1);
  viewGroup().insert(ballNumbers);
}

void tutorialScene::reshapeHud() {
  Group& hud = *hudGroup;
  auto onButton = [this](Event& ev) { return onHudButton(ev); };

  // The opponent's robot icon.
  for (size_t i = 0; i < hud.numChildren(); ++i) {
    // The loop goes by index and leaves right after the swap, because create is handed the same
    // group that is being walked and removeSelf takes a child out of it. The new icon takes over
    // the old position before the old sprite goes.
    auto sp = std::dynamic_pointer_cast<Sprite>(hud.child(i));
    if (!sp || sp->sequence() != "playerIcon2") continue;
    hudObjects::Options o;
    o.scaleX = o.scaleY = 0.8;
    auto bot = hudObjects::create("playerIconBot", hud, o).object;
    bot->setPosition(sp->x, sp->y);
    sp->removeSelf();
    break;
  }

  // The menu button in place of the pause button.
  if (pauseButton) pauseButton->removeSelf();
  {
    hudObjects::Options o;
    o.scaleX = o.scaleY = 0.7;
    o.func = onButton;
    pauseButton = hudObjects::create("menuButton", hud, o).object;
    pauseButton->x = 8 + pauseButton->contentWidth() / 2;
    pauseButton->y = 8 + pauseButton->contentHeight() / 2;
    controls.menuBtn = pauseButton;
  }

  // No slider housing; the power icon shows.
  if (powerImage) powerImage->removeSelf();
  for (const auto& c : controlGroup->children())
    if (auto sp = std::dynamic_pointer_cast<Sprite>(c); sp && sp->sequence() == "powerIcon") sp->isVisible = true;
  if (hudItems.achievementBar) hudItems.achievementBar->isVisible = false;

  // The ball-in-hand row has no ball-number button.
  for (auto& c : placementGroup->children())
    if (c->id == "zoomIn") {
      // Removing a child changes the list being walked, so the loop must stop here.
      c->removeSelf();
      break;
    }
  if (powerSlider) {
    powerSlider->removeEventListeners("touch");
    powerSlider->addEventListener("touch", [this](Event& ev) { return onLessonSlider(ev); });
  }

  controls.power = powerSlider;
  controls.confirmBtn = confirmButton;
  // Looked up after the ball-in-hand row has lost its own zoomIn. These lookups can give null,
  // which centreOf and boundsOf answer with the middle of the screen.
  controls.zoomInBtn = control("zoomIn");
  controls.rightRotBtn = control("rightRotate");
  controls.leftRotBtn = control("leftRotate");
  controls.contactPointBtn = control("contactPoint");
  controls.hintBtn = control("hint");
  controls.leftMoveBtn = control("moveLeft");
  controls.rightMoveBtn = control("moveRight");

  // The record and play buttons stand in the HUD itself, above the ball-number button.
  {
    hudObjects::Options o;
    o.func = onButton;
    controls.recBtn = hudObjects::create("recBtn", hud, o).object;
    const auto z = controls.zoomInBtn ? controls.zoomInBtn->contentBounds() : Bounds{8, _H - 48, 48, _H - 8};
    controls.recBtn->x = (z.xMin + z.xMax) / 2;
    controls.recBtn->y = z.yMin - 20 - controls.recBtn->contentHeight() / 2;
    controls.playRcvSoundBtn = hudObjects::create("rcvSoundBtn", hud, o).object;
    controls.playRcvSoundBtn->x = controls.recBtn->x;
    controls.playRcvSoundBtn->y = controls.recBtn->contentBounds().yMin - 20 - controls.playRcvSoundBtn->contentHeight() / 2;
    // Transparent until its step sets alpha to 1. onScreen reads alpha 0 as absent, so the text
    // layout ignores this button until then.
    controls.playRcvSoundBtn->alpha = 0;
  }

  // The quick-phrase button under the menu button.
  messageBtn = newSheetSprite(&hud, buttonSheet, buttonSequenceData, "message");
  messageBtn->id = "messageBtn";
  messageBtn->xScale = messageBtn->yScale = 0.5;
  messageBtn->x = pauseButton->x;
  messageBtn->y = pauseButton->contentBounds().yMax + 8 + messageBtn->contentHeight() / 2;
  messageBtn->addEventListener("touch", [this](Event& ev) { return onMessageButton(ev); });

  // The chat bubble.
  chatBox = display::newGroup(&hud);
  auto box = newSheetSprite(chatBox.get(), gameSheet, gameSequenceData, "chatBox");
  // Top-left anchors put the bubble's corner at the group's origin, so showChatBox can hang it
  // from an icon by moving the group alone.
  box->anchorX = box->anchorY = 0;
  chatText = display::newText(chatBox.get(), "", 8, 16, kBold, 13);
  chatText->anchorX = chatText->anchorY = 0;
  chatText->setFillColor(0, 0, 0);
  chatBox->alpha = 0;
  chatBox->isVisible = false;
}

void tutorialScene::buildPhraseList() {
  phrases = savedData::defaultMsgs();

  widgets::TableViewOptions o;
  o.id = "phraseList";
  o.left = 30;
  o.top = 72;
  o.width = 210;
  o.height = 160;
  o.hideBackground = true;
  o.onRowRender = [this](widgets::RowRenderEvent& r) {
    // Row indexes start at 1, so row 1 shows phrases[0]; an index out of range renders an empty
    // text.
    const std::string text = r.index >= 1 && size_t(r.index) <= phrases.size() ? phrases[size_t(r.index - 1)] : "";
    auto t = display::newText(r.row, text, 10, r.height / 2, "native.systemFont", 11);
    t->anchorX = 0;
    t->setFillColor(0, 0, 0);
  };
  o.onRowTouch = [this](widgets::RowTouchEvent& r) {
    // Both phases are accepted. If one touch delivers the two, phraseListShown is already false at
    // the second and onPhraseRow ignores it.
    if (r.phase == "tap" || r.phase == "release") onPhraseRow(r.index);
  };
  phraseList = widgets::newTableView(o, hudGroup.get());
  for (size_t i = 0; i < phrases.size(); ++i) {
    widgets::RowOptions row;
    row.rowHeight = 24;
    row.lineColor = Color::grey(0.5f);
    phraseList->insertRow(row);
  }
  phraseList->alpha = 0;
  phraseList->isVisible = false;
}

void tutorialScene::buildHintLayer() {
  hintGroup = display::newGroup(hudGroup.get());
  Group& g = *hintGroup;
  blackRect = display::newRect(&g, _W / 2, _H / 2, _W, _H);
  blackRect->setFillColor(0, 0, 0);
  blackRect->alpha = 0.6;
  // The mask supplies the spotlight's hole. spot() moves and scales the mask while the rectangle
  // itself stays over the whole screen.
  blackRect->setMask("IMG/circlemask.png");

  sunbeam = display::newRect(&g, _W / 2, _H / 2 - 16, 320, 320);
  sunbeam->setFill(Paint::sunBeams());
  sunbeam->isVisible = false;

  thumbup = newSheetSprite(&g, gameSheet, gameSequenceData, "tutThumbup");
  thumbup->setPosition(sunbeam->x, sunbeam->y - 12);
  thumbup->isVisible = false;

  hintArrow = newSheetSprite(&g, gameSheet, gameSequenceData, "arrow");
  stepContentText = display::newText(&g, "First step", _W / 2, _H / 2, kBold, 14, 120, TextObject::Align::Center);

  completeText = display::newText(&g, "Well done! Tutorial complete!", _W / 2, 3 * _H / 4, kBold, 18, 0,
                                  TextObject::Align::Center);
  completeText->isVisible = false;

  backBtn = newSheetSprite(&g, gameSheet, gameSequenceData, "backToMenu");
  backBtn->id = "backToMenu";
  backBtn->x = _W / 2;
  backBtn->y = _H - 16 - backBtn->contentHeight() / 2;
  backBtn->isVisible = false;
  backBtn->addEventListener("touch", [this](Event& ev) {
    if (ev.phase == "began") {
      // Taking the focus keeps the touch with this button when the finger slides off, so the
      // release arrives here and the bounds test can reject one that ends outside.
      display::setFocus(backBtn, ev.id);
    } else if (ev.phase == "ended" || ev.phase == "cancelled") {
      display::setFocus(nullptr, ev.id);
      if (ev.phase == "ended" && backBtn->contentBounds().contains(ev.x, ev.y))
        composer::gotoScene("menuScene", {"fade", 400, nullptr, false});
    }
    return true;
  });

  hand = newSheetSprite(&g, gameSheet, gameSequenceData, "tutHand");
  hand->rotation = 90;
  if (powerSlider) {
    const Bounds b = powerSlider->contentBounds();
    hand->setPosition(b.xMin, powerSlider->y);
  }
  hand->isVisible = false;
}

// -------------------------------------------------------------------- show and hide

void tutorialScene::rackTable() {
  // The cue ball and the red ball only, with their own material.
  removeBalls();
  const BodyParams body = tutorialBallBody(tableScale);
  newCueBall({constants::CUEBALL_X, constants::CUEBALL_Y}, body);
  balls.push_back(newRackBall(1, redSpot(), body));
}

// Brings the lesson back to its state before the first step. With tutorialStep empty, reacts
// refuses every control except pause until showStep names a step. The layer is turned on again
// because a step may have left it at alpha 0.
void tutorialScene::resetRules() {
  showPath = false;
  fouled = false;
  ballInHandLessonDone = false;
  currentPlayer = "user";
  tutorialStep.clear();
  stopHand();
  if (hand) hand->isVisible = false;
  if (hintArrow) hintArrow->isVisible = true;
  if (stepContentText) stepContentText->isVisible = true;
  for (const ObjectPtr& o : {ObjectPtr(sunbeam), ObjectPtr(backBtn), ObjectPtr(thumbup), ObjectPtr(completeText)})
    if (o) o->isVisible = false;
  if (sunbeam) sunbeam->rotation = 0;
  setLayerShown(true);
  if (hudItems.playerText1) hudItems.playerText1->alpha = 1;
  if (hudItems.playerText2) hudItems.playerText2->alpha = 1;
  if (controls.playRcvSoundBtn) controls.playRcvSoundBtn->alpha = 0;
  phraseListShown = false;
  if (phraseList) {
    // A fade still running would go on writing alpha after the reset, so it is cancelled before
    // the values are set.
    transition::cancel(phraseList.get());
    phraseList->alpha = 0;
    phraseList->isVisible = false;
  }
  timer::cancel(chatTimer_);
  if (chatBox) {
    transition::cancel(chatBox.get());
    chatBox->alpha = 0;
    chatBox->isVisible = false;
  }
  // A touch cut off by leaving the scene must not carry on into the next showing.
  sliderTouch_ = dragTouch_ = false;
}

// Gives each existing cushion a static body whose polygon is chosen by the cushion's type and
// scaled with the table. It runs at every showing, after the base has started physics, because
// hiding takes the bodies away.
void tutorialScene::addTutorialBodies() {
  for (auto& c : cushions) {
    if (!c) continue;
    BodyParams p;
    p.polygons = {game::bumperPolygon(c->type, tableScale)};
    p.density = 2;
    p.friction = 0.5;
    p.bounce = 0.5;
    physics::addBody(c, BodyKind::Static, p);
  }
}

void tutorialScene::show(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    TableScene::show(e);  // physics, resetMatch (with the rack and resetRules above), bounds over the red ball
    addTutorialBodies();
    // Has to follow the base call: resetRules clears tutorialStep and would wipe out a step set
    // earlier.
    showStep(tutorialSteps::MESSAGE);
    return;
  }
  TableScene::show(e);  // the frame's listeners, clock, and onShown below
}

void tutorialScene::onShown() {
  auto listen = [this](const char* name, std::function<void(Event&)> fn) {
    runtimeListeners_.push_back(runtime::addEventListener(name, [fn = std::move(fn)](Event& ev) {
      fn(ev);
      // Returning false leaves the event unconsumed for other listeners.
      return false;
    }));
  };
  listen("psOverlayHide", [this](Event&) { onPsOverlayHide(); });
  listen("replaceEvent", [this](Event& ev) {
    // The type is read as a string only after the checks, so an event with no params or another
    // kind of type is ignored.
    if (ev.params.is_object() && ev.params.contains("type") && ev.params["type"].is_string())
      onReplaceEvent(ev.params["type"].get<std::string>());
  });
}

SceneParams tutorialScene::pauseParams() const { return makeParams({{"mode", tutorialMode}}); }

void tutorialScene::hide(SceneEvent& e) {
  if (e.phase == SceneEvent::Phase::Will) {
    log("======== 1 ========");
    TableScene::hide(e);  // listeners, rolling listeners, overlay state
    log("======== 2 ========");
    return;
  }
  log("======== 3 ========");
  TableScene::hide(e);  // bounds, balls, bodies, physics, sleep check, clock, placement, ball number
  // The frame listener captures this and would keep turning the sunbeam after the scene has gone,
  // so it ends here and its id returns to 0, the value for no listener.
  if (sunbeamListener_) runtime::removeEventListener(sunbeamListener_);
  sunbeamListener_ = 0;
  if (sunbeam) sunbeam->rotation = 0;
  stopHand();
  timer::cancel(chatTimer_);
  if (recordOpen_) closeRecordOverlay();
  log("======== 4 ========");
}

// -------------------------------------------------------------------- contacts and shot end

void tutorialScene::onCollision(CollisionEvent& e) {
  if (!cueBall) return;
  using K = strokeRules::Contact::Kind;
  const auto c = strokeRules::readContact(contactBody(e.object1, e.velocity1), contactBody(e.object2, e.velocity2));
  if (c.cueInvolved) audio().play(ballCollsionSFX);
  if (c.kind == K::scratch) {
    pocketCueBall();
    audio().play(foulSFX);
    fouled = true;
  } else if (auto red = redBall(); c.kind == K::ballInPocket && c.ball == 1 && red && !red->hasTouched) {
    // Taken off the table; it keeps its rolling listener, since it comes back.
    pocketObjectBall(red, true, true);
    if (hudItems.ballIconMgr && hudItems.ballIconMgr->addIcon) hudItems.ballIconMgr->addIcon(currentPlayer, 1);
    if (ballInHandLessonDone) completeTutorial();
    else fouled = true;
  }
}

// Fades the notice in over 1000 ms and out over 500 ms, then removes it, so nobody has to keep a
// reference to the text.
void tutorialScene::showFoulText() {
  auto t = display::newText(&game::noticeLayer(), "You fouled!", _W / 2, _H / 2, customFont, 18, 0,
                            TextObject::Align::Center);
  t->fill = constants::PAINT;
  t->alpha = 0;
  TweenParams in;
  in.time = 1000;
  in.alpha = 1;
  in.onComplete = [](DisplayObject* o) {
    TweenParams out;
    out.time = 500;
    out.alpha = 0;
    out.onComplete = [](DisplayObject* d) { d->removeSelf(); };
    // The callback gets a raw pointer, while the tween is given a shared one, hence
    // shared_from_this.
    transition::to(o->shared_from_this(), out);
  };
  transition::to(t, in);
}

// Acts only on a red ball whose body is inactive, that is, one taken off the table; after a plain
// scratch the red ball stays where it lies. The running transition is cancelled first so that it
// can't overwrite the restored position, scale and alpha.
void tutorialScene::putRedBallBack() {
  auto red = redBall();
  if (!red || !red->body || red->body->isActive()) return;
  transition::cancel(red.get());
  const Point p = redSpot();
  red->setPosition(p.x, p.y);
  red->body->setActive(true);
  red->body->setLinearVelocity(0, 0);
  red->body->setAngularVelocity(0);
  red->alpha = 1;
  red->xScale = red->yScale = 1;
  if (red->outerShadow) red->outerShadow->alpha = 1;
  red->updateShadows();
  // Without this onCollision would ignore the next time the red ball drops.
  red->hasTouched = false;
  // The bound marker and the ball icon also follow the ball back: the first moves to the red spot
  // and the icons are cleared.
  if (!game::ballBoundArray.empty()) game::ballBoundArray[0]->setPosition(p.x, p.y);
  if (hudItems.ballIconMgr && hudItems.ballIconMgr->clearIcons) hudItems.ballIconMgr->clearIcons();
}

void tutorialScene::onShotEnd() {
  game::showBallBound(balls);
  canAim = true;
  userStrokeReady(fouled, [this] { showFoulText(); });
  if (fouled && cueBall) {
    putRedBallBack();
    // The lesson step waits 800 ms and then tests again, because in that time the player may
    // already have moved and released the cue ball. Starting the step then would take the lesson
    // backwards.
    if (!ballInHandLessonDone)
      later(800, [this] {
        if (cueBall && cueBall->isFindingPlace && !ballInHandLessonDone) startReplaceStep();
      });
  } else {
    startFreePlay();
  }
  // Cleared only after both uses above, so that the next shot starts without a foul.
  fouled = false;
}

void tutorialScene::completeTutorial() {
  audio().play(niceShotSFX);
  stopPlay();
  // hudRelease checks this value and ignores the pause control from now on.
  overlayState = "completeScene";
  stopHand();
  hand->isVisible = false;

  setLayerShown(true);
  blackRect->maskX = -_W;
  blackRect->maskY = -_H;
  blackRect->maskScaleX = blackRect->maskScaleY = 1;  // the mask's dark field covers the whole screen
  hintArrow->isVisible = false;
  sunbeam->isVisible = true;
  sunbeam->rotation = 0;
  // An earlier listener is removed first, otherwise two of them would turn the sunbeam by 2
  // degrees a frame instead of 1.
  if (sunbeamListener_) runtime::removeEventListener(sunbeamListener_);
  sunbeamListener_ = runtime::addEventListener("enterFrame", [this](Event&) {
    sunbeam->rotation += 1;
    return false;
  });
  backBtn->isVisible = true;
  if (hudItems.clock) {  // clear of the clock's text under it
    const double clockTop = hudItems.clock->contentBounds().yMin;
    // The button's lower edge takes the higher of two limits. With _H = 320 and the clock's top at
    // 300, min(304, 296) puts it at 296; with the top at 310 the screen margin of 304 wins.
    backBtn->y = std::min(_H - 16, clockTop - 4) - backBtn->contentHeight() / 2;
  }
  stepContentText->isVisible = false;
  completeText->isVisible = true;
  thumbup->xScale = thumbup->yScale = 1;
  myEffect::bubble(thumbup);
  if (hudItems.clock) hudItems.clock->reset();
}

// -------------------------------------------------------------------- chat bubble

void tutorialScene::showChatBox(const std::string& text, const std::string& who) {
  if (!chatBox) return;
  // The user's icon: the bubble hangs from its bottom-left corner.
  Bounds icon{8, 8, 40, 40};
  // "me" selects the player's icon and any other value the robot's. If no such sprite is in the
  // HUD, the default box above is used.
  for (const auto& c : hudGroup->children())
    if (auto sp = std::dynamic_pointer_cast<Sprite>(c); sp && sp->sequence() == (who == "me" ? "playerIcon" : "robotIcon"))
      icon = sp->contentBounds();
  chatBox->setPosition(icon.xMin, icon.yMax);
  chatText->setText(text);
  transition::cancel(chatBox.get());
  // The old timer must go as well: with phrases at 0 and 2000 ms, the first timer would hide the
  // second bubble at 2500 ms, only half a second after it appeared.
  timer::cancel(chatTimer_);
  chatBox->isVisible = true;
  TweenParams in;
  in.time = 300;
  in.alpha = 1;
  transition::to(chatBox, in);
  chatTimer_ = timer::performWithDelay(2500, [this] { hideChatBox(); });
}

void tutorialScene::hideChatBox() {
  if (!chatBox) return;
  TweenParams out;
  out.time = 300;
  out.alpha = 0;
  out.onComplete = [](DisplayObject* o) { o->isVisible = false; };
  transition::to(chatBox, out);
}

}  // namespace tw
