/*
 * Turns a JSON description into a display group that emits, moves and fades particles. Parsing
 * checks the values against ranges before an emitter sees them; an unreadable description becomes
 * an emitter with room for no particles. Each frame event goes through update, which ages and
 * moves the live particles first and then spawns what the emission rate owes. Particles live in a
 * pool of slots whose display objects are hidden at death and reused, so spawn and place must
 * between them reset everything a former particle left behind.
 */
#include "platform/particles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/app.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/storage.h"

namespace platform::particles {

namespace {
constexpr int kMaxParticles = 5000;
constexpr double kMaxStepMs = 100;  // a long stall does not turn into a burst

double spread() { return platform::random() * 2 - 1; }

Color vary(Color c, Color v) {
  // Variance may push a channel out of range, so it is clamped: 0.9 with variance 0.3 and a spread
  // of 0.5 gives 1.05, stored as 1.
  auto ch = [](float base, float var) { return float(std::clamp(base + var * spread(), 0.0, 1.0)); };
  // Drawn in a fixed order so a seed gives the same particles.
  float r = ch(c.r, v.r), g = ch(c.g, v.g), b = ch(c.b, v.b), a = ch(c.a, v.a);
  return {r, g, b, a};
}

Color mix(Color a, Color b, double t) {
  auto l = [t](float x, float y) { return float(x + (y - x) * t); };
  return {l(a.r, b.r), l(a.g, b.g), l(a.b, b.b), l(a.a, b.a)};
}

// Compares whole path components, so "a/../b" is refused while a name such as "a..b" passes.
bool safeRelativePath(const std::string& p) {
  if (p.empty() || p.size() > 256 || p.front() == '/') return false;
  for (auto& part : std::filesystem::path(p))
    if (part == "..") return false;
  return true;
}
}  // namespace

std::optional<EmitterDescription> EmitterDescription::parse(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<EmitterDescription> {
    if (error) *error = why;
    return std::nullopt;
  };
  auto parsed = readJson(text);
  if (!parsed || !parsed->is_object()) return fail("not a JSON object");
  const auto& j = *parsed;
  EmitterDescription d;
  std::string bad;
  // A missing key keeps the default. The first failure stays in bad and turns the later calls into
  // no-ops, so the error names the first bad key in call order.
  auto num = [&](const char* key, double& out, double lo, double hi) {
    if (!bad.empty() || !j.contains(key)) return;
    const auto& v = j[key];
    // NAN sends a value that is not a number into the same rejection as one out of range.
    double x = v.is_number() ? v.get<double>() : NAN;
    if (!std::isfinite(x) || x < lo || x > hi) bad = key;
    else out = x;
  };
  auto colour = [&](const char* key, Color& out) {
    if (!bad.empty() || !j.contains(key)) return;
    const auto& v = j[key];
    if (!v.is_array() || v.size() < 3 || v.size() > 4) {
      bad = key;
      return;
    }
    float ch[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < v.size(); ++i) {
      double x = v[i].is_number() ? v[i].get<double>() : NAN;
      if (!std::isfinite(x) || x < 0 || x > 1) {
        bad = key;
        return;
      }
      ch[i] = float(x);
    }
    // Written only after every channel has passed; a three-element array has left alpha at 1.
    out = {ch[0], ch[1], ch[2], ch[3]};
  };
  const double big = 1e6;
  // num writes doubles, so the count takes a detour and is truncated afterwards: 12.7 becomes 12.
  double maxP = d.maxParticles;
  num("maxParticles", maxP, 0, kMaxParticles);
  num("emissionRate", d.emissionRate, 0, 1e5);
  num("duration", d.duration, -1, 1e9);
  num("lifespan", d.lifespan, 0, 6e5);
  num("lifespanVariance", d.lifespanVariance, 0, 6e5);
  num("speed", d.speed, -big, big);
  num("speedVariance", d.speedVariance, 0, big);
  num("angle", d.angle, -big, big);
  num("angleVariance", d.angleVariance, 0, big);
  num("positionVarianceX", d.positionVarianceX, 0, big);
  num("positionVarianceY", d.positionVarianceY, 0, big);
  num("gravityX", d.gravityX, -big, big);
  num("gravityY", d.gravityY, -big, big);
  num("startSize", d.startSize, 0, 4096);
  num("startSizeVariance", d.startSizeVariance, 0, 4096);
  num("endSize", d.endSize, 0, 4096);
  num("endSizeVariance", d.endSizeVariance, 0, 4096);
  num("rotationStart", d.rotationStart, -big, big);
  num("rotationStartVariance", d.rotationStartVariance, 0, big);
  num("rotationEnd", d.rotationEnd, -big, big);
  num("rotationEndVariance", d.rotationEndVariance, 0, big);
  colour("startColor", d.startColor);
  colour("startColorVariance", d.startColorVariance);
  colour("endColor", d.endColor);
  colour("endColorVariance", d.endColorVariance);
  if (!bad.empty()) return fail("bad value for " + bad);
  d.maxParticles = int(maxP);
  if (j.contains("texture")) {
    if (!j["texture"].is_string() || !safeRelativePath(j["texture"].get<std::string>())) return fail("bad texture");
    d.texture = j["texture"].get<std::string>();
  }
  if (j.contains("blend") && j["blend"].is_string()) d.blend = j["blend"].get<std::string>().substr(0, 32);
  return d;
}

Emitter::Emitter(EmitterDescription d) : desc_(std::move(d)) {
  // A description can also be filled in by hand without parse, so the cap is applied again here.
  desc_.maxParticles = std::clamp(desc_.maxParticles, 0, kMaxParticles);
  if (!desc_.texture.empty()) {
    texture_ = display::loadTexture(desc_.texture);
    if (!texture_) log("Particle texture not found: " + desc_.texture);
  }
  lastTime_ = app().now();
  // The callback holds a bare this, which is why the destructor must remove the listener.
  frameListener_ = runtime::addEventListener("enterFrame", [this](Event& e) {
    double dt = std::clamp(e.time - lastTime_, 0.0, kMaxStepMs);
    lastTime_ = e.time;
    update(dt);
    return false;
  });
}

Emitter::~Emitter() { runtime::removeEventListener(frameListener_); }

void Emitter::start() {
  // Only a start after a stop begins a new emission period; after a pause the elapsed time and the
  // fraction owed carry on.
  if (state_ == State::Stopped) {
    emitted_ = 0;
    carry_ = 0;
  }
  state_ = State::Running;
}

void Emitter::pause() {
  if (state_ == State::Running) state_ = State::Paused;
}

void Emitter::stop() { state_ = State::Stopped; }

size_t Emitter::particleCount() const {
  return size_t(std::count_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.alive; }));
}

// Takes the first dead slot and grows the pool only when there is none.
void Emitter::spawn() {
  Particle* slot = nullptr;
  for (auto& p : particles_)
    if (!p.alive) {
      slot = &p;
      break;
    }
  if (!slot) {
    if (particles_.size() >= size_t(desc_.maxParticles)) return;
    particles_.emplace_back();
    slot = &particles_.back();
    if (texture_) slot->obj = std::make_shared<ImageObject>(desc_.texture);
    else slot->obj = std::make_shared<CircleShape>(0.5);
    insert(slot->obj);
  }
  Particle& p = *slot;
  p.alive = true;
  p.age = 0;
  // At least 1 ms, since place divides by it: a lifespan of 100 with variance 200 could otherwise
  // reach -100.
  p.life = std::max(1.0, desc_.lifespan + desc_.lifespanVariance * spread());
  p.px = desc_.positionVarianceX * spread();
  p.py = desc_.positionVarianceY * spread();
  double a = (desc_.angle + desc_.angleVariance * spread()) * M_PI / 180.0;
  double v = desc_.speed + desc_.speedVariance * spread();
  p.vx = v * std::cos(a);
  p.vy = v * std::sin(a);
  p.c0 = vary(desc_.startColor, desc_.startColorVariance);
  p.c1 = vary(desc_.endColor, desc_.endColorVariance);
  p.s0 = std::max(0.0, desc_.startSize + desc_.startSizeVariance * spread());
  p.s1 = std::max(0.0, desc_.endSize + desc_.endSizeVariance * spread());
  p.r0 = desc_.rotationStart + desc_.rotationStartVariance * spread();
  p.r1 = desc_.rotationEnd + desc_.rotationEndVariance * spread();
  p.obj->isVisible = true;
  // The moving pass of this update is already over, so without this a reused object would show its
  // former position for a frame.
  place(p);
}

// Everything follows linearly from age over life: with sizes 10 and 20, a particle aged 250 of
// 1000 ms is 12.5 points.
void Emitter::place(Particle& p) const {
  double t = std::clamp(p.age / p.life, 0.0, 1.0);
  Color c = mix(p.c0, p.c1, t);
  double size = p.s0 + (p.s1 - p.s0) * t;
  auto& o = *p.obj;
  o.x = p.px;
  o.y = p.py;
  o.rotation = p.r0 + (p.r1 - p.r0) * t;
  // Size is the longer side: a 64 by 32 texture at size 16 gets scale 0.25 and shows as 16 by 8.
  // The lower bound avoids dividing by zero.
  double base = texture_ ? std::max(1e-6, std::max(texture_->width, texture_->height)) : 1.0;
  o.xScale = o.yScale = size / base;
  // Alpha goes to the object alone; putting it in the fill too would apply it twice.
  o.fill = Paint::solid({c.r, c.g, c.b, 1});
  o.alpha = c.a;
}

void Emitter::update(double dtMs) {
  if (state_ == State::Paused || dtMs <= 0) return;
  double dt = dtMs / 1000.0;
  for (auto& p : particles_) {
    if (!p.alive) continue;
    p.age += dtMs;
    if (p.age >= p.life) {
      p.alive = false;
      p.obj->isVisible = false;
      continue;
    }
    // Velocity changes before position, so a step already moves with the gravity it has just
    // gained.
    p.vx += desc_.gravityX * dt;
    p.vy += desc_.gravityY * dt;
    p.px += p.vx * dt;
    p.py += p.vy * dt;
    place(p);
  }
  // Checked after the moving pass, so a stopped emitter's particles still fly on and expire.
  if (state_ != State::Running) return;
  if (desc_.duration >= 0 && emitted_ >= desc_.duration) return;
  emitted_ += dtMs;
  // Fractions add up over frames: 10 per second at 16 ms owes 0.16 a frame, so the seventh frame
  // reaches 1.12, spawns one and keeps 0.12.
  carry_ += desc_.emissionRate * dt;
  while (carry_ >= 1) {
    carry_ -= 1;
    if (particleCount() >= size_t(desc_.maxParticles)) {
      // The debt is dropped at the cap, or it would pour out as a burst once slots come free.
      carry_ = 0;
      break;
    }
    spawn();
  }
}

EmitterPtr newEmitter(const EmitterDescription& d, Group* parent) {
  auto e = std::make_shared<Emitter>(d);
  if (parent) parent->insert(e);
  return e;
}

EmitterPtr newEmitter(const std::string& file, Group* parent) {
  std::optional<std::string> text;
  if (!file.empty() && file.front() == '/') {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      text = ss.str();
    }
  } else {
    text = storage().readFile(file, Dir::Resource);
  }
  EmitterDescription d;
  if (!text) {
    log("Particle description not found: " + file);
    // With a cap of zero update finds the pool full whenever a particle is due, so nothing is
    // spawned.
    d.maxParticles = 0;
  } else if (text->size() > 64 * 1024) {
    log("Particle description too large: " + file);
    d.maxParticles = 0;
  } else {
    std::string why;
    auto parsed = EmitterDescription::parse(*text, &why);
    if (parsed) {
      d = *parsed;
    } else {
      log("Particle description " + file + ": " + why);
      d.maxParticles = 0;
    }
  }
  return newEmitter(d, parent);
}

}  // namespace platform::particles
