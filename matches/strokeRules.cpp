/*
 * Names the two players and sorts a pair of touching bodies into one contact kind, whichever side
 * each body is on. It changes no match state; the callers decide what the contact means.
 */
#include "matches/strokeRules.h"

#include <utility>

namespace tw::strokeRules {

const char* playerName(Player p) { return p == Player::user ? "user" : "bot"; }

Player other(Player p) { return p == Player::user ? Player::bot : Player::user; }

Contact readContact(const Body& a, const Body& b) {
  using K = Body::Kind;
  // Gives both bodies in the order asked, or two nulls, so testing the first is enough. A cue ball
  // in hand that meets a pocket fits no case and stays none, yet cueInvolved is still true.
  auto pick = [&](K x, K y) -> std::pair<const Body*, const Body*> {
    if (a.kind == x && b.kind == y) return {&a, &b};
    if (b.kind == x && a.kind == y) return {&b, &a};
    return {nullptr, nullptr};
  };
  Contact c;
  c.cueInvolved = a.kind == K::cueBall || b.kind == K::cueBall;
  if (auto [cue, pocket] = pick(K::cueBall, K::pocket); cue && !cue->inHand) {
    c.kind = Contact::Kind::scratch;
    c.pocket = pocket->index;
    c.speed = cue->speed;
  } else if (auto [cue2, ball] = pick(K::cueBall, K::ball); cue2 && !cue2->inHand) {
    c.kind = Contact::Kind::cueOnBall;
    c.ball = ball->index;
  } else if (auto [ball2, pocket2] = pick(K::ball, K::pocket); ball2) {
    c.kind = Contact::Kind::ballInPocket;
    c.ball = ball2->index;
    c.pocket = pocket2->index;
    c.speed = ball2->speed;
  } else if (pick(K::cushion, K::cueBall).first || pick(K::cushion, K::ball).first) {
    c.kind = Contact::Kind::cushion;
  }
  return c;
}

}  // namespace tw::strokeRules
