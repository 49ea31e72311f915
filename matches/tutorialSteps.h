#pragma once
// The guided lesson of the tutorial table: the step names and which control reacts in each step.
// The steps' pictures and reactions are members of tutorialScene (tutorialSteps.cpp).
#include <string>

namespace tw::tutorialSteps {

// Step names; each is also the id of the one control that reacts in it.
inline constexpr const char* MESSAGE = "messageBtn";
inline constexpr const char* RECORDING = "recording";
inline constexpr const char* PLAY_SOUND = "playRcvSound";
inline constexpr const char* HINT = "hint";
inline constexpr const char* ZOOM = "zoomIn";
inline constexpr const char* DRAG = "dragStick";
inline constexpr const char* LEFT_ROTATE = "leftRotate";
inline constexpr const char* RIGHT_ROTATE = "rightRotate";
inline constexpr const char* CONTACT_POINT = "contactPoint";
inline constexpr const char* POWER = "powerSlider";
inline constexpr const char* REPLACE = "replace";
inline constexpr const char* MOVE_LEFT = "moveLeft";
inline constexpr const char* MOVE_RIGHT = "moveRight";
inline constexpr const char* CONFIRM = "confirm";
inline constexpr const char* FREE_PLAY = "allButtonEnable";

// True when the control with this id may act in this step ("" is the time before the first step). The menu
// button ("pause") always acts; the quick-phrase button only in its own step; the up and down arrows only in
// free play; every other control in its own step and in free play. The ball-in-hand sprite is not covered:
// it can be dragged whenever the cue ball is in hand.
bool reacts(const std::string& tutorialStep, const std::string& id);

// The instruction shown in a step ("" for none).
const std::string& stepText(const std::string& tutorialStep);

}  // namespace tw::tutorialSteps
