#pragma once
// A match of the user against the bot on the table-scene frame. The rule machines' records are applied
// here for both games: a contact's body step, sounds, feedback and log lines; the turn handed over at the
// shot end; and the end of the match with its result overlay. The game scenes add their own rules.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "matches/strokeRules.h"
#include "matches/tableScene.h"

namespace tw {

class BotMatchScene : public TableScene {
public:
  nlohmann::json matchResultParams = nlohmann::json::object();

  // The match is over: play stops, the result is counted and saved, and its overlay opens.
  void userWins();
  void userLoses();

protected:
  // What one contact asked for.
  template <class End>
  void apply(const strokeRules::Effects<End>& fx, const platform::CollisionEvent& e) {
    runMechanic(fx.mechanic, e);
    play(fx.sounds, fx.feedback, fx.logLines);
    if (fx.matchEnd) {
      if (fx.matchEnd->outcome == strokeRules::Outcome::userWins) userWins();
      else userLoses();
    }
  }
  void feedback(const strokeRules::Feedback& f);
  // A shot end's outcome on the table: the foul shown and the cue ball put back, the cue and the
  // controls handed to the side on turn, its ball in hand, and the bot's stroke.
  void resolveTurn(const strokeRules::StrokeOutcome& r);

  // ---- hooks for the game
  virtual void botTakesBallInHand() = 0;
  virtual void botTakesTurn() = 0;
  virtual strokeRules::ResultFields resultFields(const std::string& time) const = 0;

private:
  void play(const std::vector<strokeRules::Sound>& sounds, const std::vector<strokeRules::Feedback>& feedback,
            const std::vector<std::string>& logLines);
  void finish(const std::string& overlay);
};

}  // namespace tw
