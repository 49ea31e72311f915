/*
 * Synthesises the game's sound effects and music as mono sample buffers, then stores them as WAV,
 * CAF or MP3. The table from sounds() pairs a relative path with a generator; writeSound runs the
 * generator and picks the encoder by the path's extension. Generators build on a silent buffer,
 * add oscillators and filtered noise sample by sample, and normalise at the end, so the levels
 * inside a sound matter only relative to each other. Noise comes from fixed seeds, which makes
 * repeated runs of the same build give the same samples.
 */
#include "audio.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace ag {

namespace {

constexpr double kTau = 2 * M_PI;

// Xorshift generator. A zero state would stay zero for good; the +1 makes seed 0 start at 1.
struct Rng {
  std::uint32_t s;
  explicit Rng(std::uint32_t seed) : s(seed * 2654435761u + 1) {}
  double next() {  // 0..1
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // Keeps the low 24 bits, so the result can be 0 but stays just below 1.
    return (s & 0xffffff) / double(0x1000000);
  }
  double bi() { return next() * 2 - 1; }
};

// RBJ biquad.
struct Biquad {
  // The defaults pass the input through unchanged. x1 to y2 hold the last two inputs and outputs,
  // so one instance must serve one continuous signal.
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  // f is in Hz and should lie between 0 and half of kRate; q must not be zero, as it divides.
  static Biquad make(int type, double f, double q) {  // 0 low-pass, 1 band-pass, 2 high-pass
    Biquad b;
    double w = kTau * f / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
    double a0;
    if (type == 0) {
      b.b0 = (1 - c) / 2, b.b1 = 1 - c, b.b2 = (1 - c) / 2;
    } else if (type == 1) {
      // This band-pass form has a gain of 1 at f, so a higher q narrows the band without making
      // its centre louder.
      b.b0 = al, b.b1 = 0, b.b2 = -al;
    } else {
      b.b0 = (1 + c) / 2, b.b1 = -(1 + c), b.b2 = (1 + c) / 2;
    }
    // Dividing every coefficient by a0 here lets run() leave a0 out of its sum.
    a0 = 1 + al;
    b.a1 = -2 * c / a0;
    b.a2 = (1 - al) / a0;
    b.b0 /= a0;
    b.b1 /= a0;
    b.b2 /= a0;
    return b;
  }
  double run(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // Older values move first; storing x before this would lose the previous input.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

Samples silence(double sec) { return Samples(static_cast<size_t>(sec * kRate), 0.f); }
// decay is a time constant: with attack 0.001 and decay 0.04 the level is 1 at t = 0.001 and about
// 0.37 at t = 0.041. Negative t gives 0, so a caller can pass t - t0 to start an event later.
double env(double t, double attack, double decay) {  // quick rise, exponential fall
  if (t < 0) return 0;
  return (t < attack ? t / attack : 1.0) * std::exp(-std::max(0.0, t - attack) / decay);
}

void normalize(Samples& s, double peak) {
  double m = 0;
  for (float v : s) m = std::max(m, std::abs(static_cast<double>(v)));
  // A silent buffer stays as it is, which avoids dividing by zero.
  if (m <= 0) return;
  for (float& v : s) v = static_cast<float>(v * peak / m);
}

// Linear ramps that bring the first and last sample to exactly 0. A zero length skips its loop, so
// the division by ni or no is not reached.
void fadeEdges(Samples& s, double inSec, double outSec) {
  size_t ni = static_cast<size_t>(inSec * kRate), no = static_cast<size_t>(outSec * kRate);
  for (size_t i = 0; i < ni && i < s.size(); ++i) s[i] *= static_cast<float>(i / double(ni));
  for (size_t i = 0; i < no && i < s.size(); ++i) s[s.size() - 1 - i] *= static_cast<float>(i / double(no));
}

// ---- the sounds ----

Samples cueShot() {
  Samples s = silence(0.18);
  Rng r(1);
  Biquad bp = Biquad::make(1, 2400, 2.5);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / double(kRate);
    // A noise burst gives the contact click, while the tones below it ring on longer: time
    // constants of 6 ms for the click, 25 ms for the tock and 40 ms for the body.
    double click = bp.run(r.bi()) * env(t, 0.0005, 0.006) * 3;
    double tock = (std::sin(kTau * 1150 * t) * 0.6 + std::sin(kTau * 2300 * t + 1) * 0.3) * env(t, 0.0008, 0.025);
    double body = std::sin(kTau * 420 * t) * env(t, 0.001, 0.04) * 0.4;
    s[i] = static_cast<float>(click + tock + body);
  }
  normalize(s, 0.9);
  return s;
}

Samples ballsCollide() {
  Samples s = silence(0.14);
  Rng r(2);
  Biquad hp = Biquad::make(2, 3000, 0.7);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / double(kRate);
    // The higher a partial, the sooner it dies: 5230 Hz in 7 ms, 3350 Hz in 12 ms, 1870 Hz in 20
    // ms.
    double v = std::sin(kTau * 3350 * t) * env(t, 0.0003, 0.012) + std::sin(kTau * 5230 * t + 0.5) * env(t, 0.0003, 0.007) * 0.6 +
               std::sin(kTau * 1870 * t) * env(t, 0.0005, 0.02) * 0.35 + hp.run(r.bi()) * env(t, 0.0002, 0.003) * 1.2;
    s[i] = static_cast<float>(v);
  }
  normalize(s, 0.9);
  return s;
}

Samples pot() {
  Samples s = silence(0.5);
  Rng r(3);
  Biquad lp = Biquad::make(0, 900, 0.8);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / double(kRate);
    // f slides from 205 towards 95 Hz. Since the sine takes f * t instead of a summed phase, the
    // pitch heard falls faster than f: at t = 0.05, f is about 135 but the momentary pitch is 95.
    double f = 95 + 110 * std::exp(-t / 0.05);
    double thunk = std::sin(kTau * f * t) * env(t, 0.002, 0.09);
    double knock = lp.run(r.bi()) * env(t, 0.001, 0.02) * 1.5;
    double rattle = 0;
    for (int k = 0; k < 4; ++k) {
      // Four knocks at 0.09, 0.151, 0.224 and 0.309 s: the gaps widen while the pitch rises by 130
      // Hz and the level drops each time.
      double t0 = 0.09 + k * 0.055 + k * k * 0.006;
      rattle += std::sin(kTau * (700 + k * 130) * (t - t0)) * env(t - t0, 0.0005, 0.012) * (0.45 - k * 0.08);
    }
    s[i] = static_cast<float>(thunk + knock + rattle);
  }
  normalize(s, 0.9);
  fadeEdges(s, 0.001, 0.03);
  return s;
}

Samples woosh() {
  Samples s = silence(0.6);
  Rng r(4);
  Biquad bp;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / double(kRate), u = t / 0.6;
    // The centre climbs from 300 to 2500 Hz at about 0.27 s, returns to 300 near 0.55 s and stays
    // there, because min() stops the sine from going negative.
    double f = 300 + 2200 * std::sin(M_PI * std::min(1.0, u * 1.1));
    // Coefficients are recomputed only every 64 samples to save work. The history is carried over
    // so the output runs on without a jump, and i = 0 replaces the pass-through default before any
    // noise goes in.
    if (i % 64 == 0) {
      Biquad nb = Biquad::make(1, f, 1.6);
      nb.x1 = bp.x1, nb.x2 = bp.x2, nb.y1 = bp.y1, nb.y2 = bp.y2;
      bp = nb;
    }
    // The squared sine is zero at both ends, so no edge fade is needed.
    double e = std::sin(M_PI * u) * std::sin(M_PI * u);
    s[i] = static_cast<float>(bp.run(r.bi()) * e);
  }
  normalize(s, 0.8);
  return s;
}

Samples applause(double sec, std::uint32_t seed) {
  Samples s = silence(sec);
  Rng r(seed);
  // This is the number of candidates; the density test below drops many of them.
  int claps = static_cast<int>(sec * 70);
  for (int c = 0; c < claps; ++c) {
    // Leaves room for a 0.03 s clap before the end. sec must be above 0.05 to keep t0 from going
    // negative.
    double t0 = r.next() * (sec - 0.05);
    // For 2.6 s the density peaks near 1.13 s and is practically zero from about 2.26 s on,
    // leaving the end to the last claps and the fade.
    double dens = std::sin(M_PI * std::min(1.0, t0 / sec * 1.15));  // swells and dies
    if (r.next() > dens) continue;
    Biquad bp = Biquad::make(1, 900 + r.next() * 1800, 1.2 + r.next());
    double amp = 0.4 + r.next() * 0.6;
    size_t i0 = static_cast<size_t>(t0 * kRate);
    for (size_t i = 0; i < static_cast<size_t>(0.03 * kRate) && i0 + i < s.size(); ++i) {
      double t = i / double(kRate);
      s[i0 + i] += static_cast<float>(bp.run(r.bi()) * env(t, 0.0008, 0.006) * amp);
    }
  }
  normalize(s, 0.85);
  fadeEdges(s, 0.05, 0.3);
  return s;
}

// A voice-like vowel: a buzzing source through two formant filters moving from one vowel to another.
Samples voice(double sec, double f0Start, double f0Peak, double f0End, double f1a, double f2a, double f1b, double f2b,
              std::uint32_t seed, double breath = 0.15) {
  Samples s = silence(sec);
  Rng r(seed);
  double ph = 0;
  Biquad a, b;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / double(kRate), u = t / sec;
    // Pitch rises to its peak over the first 35% of the sound and then falls to f0End. With 123.5,
    // 169 and 110.5 Hz over 0.55 s, the peak comes at about 0.19 s.
    double f0 = u < 0.35 ? f0Start + (f0Peak - f0Start) * (u / 0.35) : f0Peak + (f0End - f0Peak) * ((u - 0.35) / 0.65);
    f0 *= 1 + 0.012 * std::sin(kTau * 5.5 * t);
    // The phase is summed because f0 changes at every sample; wrapping it into 0..1 lets the next
    // line turn it straight into a sawtooth.
    ph += f0 / kRate;
    ph -= std::floor(ph);
    double src = (2 * ph - 1) * 0.6 + r.bi() * breath;
    // The second vowel is reached at u = 1/2.2, about 45% of the way, and held from there.
    double m = std::min(1.0, u * 2.2);
    // Same scheme as in woosh: new coefficients every 32 samples, with both filters' history kept
    // to avoid clicks.
    if (i % 32 == 0) {
      Biquad na = Biquad::make(1, f1a + (f1b - f1a) * m, 6), nb = Biquad::make(1, f2a + (f2b - f2a) * m, 8);
      na.x1 = a.x1, na.x2 = a.x2, na.y1 = a.y1, na.y2 = a.y2;
      nb.x1 = b.x1, nb.x2 = b.x2, nb.y1 = b.y1, nb.y2 = b.y2;
      a = na;
      b = nb;
    }
    // Rises over 30 ms and falls linearly to zero across the last 45% of the length.
    double e = std::min(1.0, t / 0.03) * std::min(1.0, (sec - t) / (sec * 0.45));
    s[i] = static_cast<float>((a.run(src) + b.run(src) * 0.6) * e);
  }
  normalize(s, 0.85);
  return s;
}

// k must be 1 to 8, as it indexes both tables with k - 1.
Samples yeah(int k) {
  // "ye-ah": from an "ee"-like vowel to an open "ah"; varied voices.
  static const double pitch[8] = {130, 175, 220, 150, 260, 195, 115, 240};
  static const double len[8] = {0.55, 0.6, 0.5, 0.7, 0.55, 0.65, 0.75, 0.5};
  // Voices above 200 Hz (k = 3, 5 and 8) get formants 15% higher, as if from a smaller speaker.
  double p = pitch[k - 1], sc = p > 200 ? 1.15 : 1.0;
  Samples s = voice(len[k - 1], p * 0.95, p * 1.3, p * 0.85, 350 * sc, 2100 * sc, 800 * sc, 1250 * sc, 20 + k);
  if (k >= 6) {  // a small group: add two more voices
    // The extra voices use the same length as the first, which the mixing loop relies on when it
    // indexes all three by s.size(). The separate seed offsets give each its own breath noise.
    Samples b = voice(len[k - 1], p * 1.2, p * 1.6, p, 380, 2200, 850, 1300, 40 + k);
    Samples c = voice(len[k - 1], p * 0.8, p * 1.05, p * 0.7, 330, 2000, 760, 1200, 60 + k);
    for (size_t i = 0; i < s.size(); ++i) s[i] = s[i] * 0.5f + b[i] * 0.35f + c[i] * 0.35f;
    normalize(s, 0.85);
  }
  return s;
}

Samples crowd() {
  // a disappointed murmur: several falling "ohh" voices over a low chatter
  double sec = 2.2;
  Samples s = silence(sec);
  Rng r(7);
  Biquad lp = Biquad::make(0, 500, 0.7);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / double(kRate);
    // Two slow sines multiplied keep the chatter level drifting between 0.2 and 1 without an
    // obvious beat.
    double mod = 0.6 + 0.4 * std::sin(kTau * 3.1 * t) * std::sin(kTau * 1.7 * t + 1);
    s[i] = static_cast<float>(lp.run(r.bi()) * mod * 0.6);
  }
  const double pitches[6] = {120, 140, 165, 190, 215, 105};
  for (int v = 0; v < 6; ++v) {
    Samples o = voice(1.6, pitches[v], pitches[v] * 1.05, pitches[v] * 0.7, 420, 900, 450, 820, 80 + v, 0.25);
    // Voices enter 40 ms apart, from 0.05 to 0.25 s. The last ends at 1.85 s, so the chatter alone
    // fills the rest.
    size_t off = static_cast<size_t>((0.05 + v * 0.04) * kRate);
    for (size_t i = 0; i < o.size() && off + i < s.size(); ++i) s[off + i] += o[i] * 0.45f;
  }
  normalize(s, 0.8);
  fadeEdges(s, 0.08, 0.5);
  return s;
}

Samples beep(double freq, double sec) {
  Samples s = silence(sec);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / double(kRate);
    // Short ramps of 4 ms in and 40 ms out keep the tone from clicking at its edges.
    double e = std::min(1.0, t / 0.004) * std::min(1.0, (sec - t) / 0.04);
    s[i] = static_cast<float>((std::sin(kTau * freq * t) * 0.8 + std::sin(kTau * freq * 2 * t) * 0.15) * e);
  }
  normalize(s, 0.7);
  return s;
}

// The overtones sit slightly off whole multiples and fade faster than the fundamental, which gives
// the metallic strike. Returning 0 for negative t lets callers place notes by subtracting a start
// time.
double bell(double f, double t) {
  if (t < 0) return 0;
  return (std::sin(kTau * f * t) + 0.4 * std::sin(kTau * f * 2.01 * t) * std::exp(-t / 0.15) +
          0.2 * std::sin(kTau * f * 3.02 * t) * std::exp(-t / 0.08)) *
         std::min(1.0, t / 0.004) * std::exp(-t / 0.45);
}

Samples readyGo() {
  Samples s = silence(1.4);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / double(kRate);
    // Two 660 Hz strikes at 0 and 0.45 s, each gated off when the next event begins, then a
    // three-note chord at 0.9 s.
    double v = bell(660, t) * (t < 0.45 ? 1 : 0) + bell(660, t - 0.45) * (t < 0.9 ? 1 : 0) +
               (bell(880, t - 0.9) + bell(1108.7, t - 0.9) * 0.7 + bell(1318.5, t - 0.9) * 0.6);
    s[i] = static_cast<float>(v);
  }
  normalize(s, 0.8);
  fadeEdges(s, 0.001, 0.1);
  return s;
}

Samples winJingle() {
  Samples s = silence(1.8);
  const double notes[5] = {523.25, 659.25, 783.99, 1046.5, 1318.5};
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / double(kRate), v = 0;
    // The first four notes enter 0.11 s apart and keep ringing; the top three of the table then
    // sound together at 0.5 s.
    for (int k = 0; k < 4; ++k) v += bell(notes[k], t - k * 0.11) * 0.8;
    v += (bell(notes[2], t - 0.5) + bell(notes[3], t - 0.5) + bell(notes[4], t - 0.5)) * 0.7;
    s[i] = static_cast<float>(v);
  }
  normalize(s, 0.8);
  fadeEdges(s, 0.001, 0.2);
  return s;
}

Samples bomb() {
  Samples s = silence(0.9);
  Rng r(9);
  Biquad lp = Biquad::make(0, 400, 0.9), lp2 = Biquad::make(0, 1800, 0.7);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / double(kRate);
    // Drops from 128 towards 38 Hz, with the same f * t phase as in pot().
    double f = 38 + 90 * std::exp(-t / 0.08);
    double boom = std::sin(kTau * f * t) * env(t, 0.002, 0.25);
    double rumble = lp.run(r.bi()) * env(t, 0.003, 0.3) * 2.5;
    double crack = lp2.run(r.bi()) * env(t, 0.0005, 0.03);
    s[i] = static_cast<float>(boom + rumble + crack);
  }
  normalize(s, 0.9);
  fadeEdges(s, 0.0005, 0.15);
  return s;
}

Samples tap() {
  Samples s = silence(0.06);
  for (size_t i = 0; i < s.size(); ++i) {
    double t = i / double(kRate);
    s[i] = static_cast<float>(std::sin(kTau * 1800 * t) * env(t, 0.0008, 0.008) + std::sin(kTau * 900 * t) * env(t, 0.001, 0.012) * 0.5);
  }
  normalize(s, 0.75);
  fadeEdges(s, 0.0005, 0.01);
  return s;
}

// The music: 24 bars of 4 beats at 96 beats a minute (60 s), chords, bass, a bell melody and a soft shaker.
// Notes that ring past the end are mixed back into the start, so the loop joins seamlessly.
Samples music() {
  // One beat is 0.625 s and one bar 2.5 s, so 24 bars make exactly 60 s.
  const double bpm = 96, beat = 60 / bpm, bar = 4 * beat;
  const int bars = 24;
  const size_t n = static_cast<size_t>(std::llround(bars * bar * kRate));
  Samples s(n, 0.f);
  // Note 69 is 440 Hz and 12 steps double the frequency; note 65 gives about 349 Hz.
  auto midi = [](int m) { return 440.0 * std::pow(2.0, (m - 69) / 12.0); };
  // start and dur are in seconds. The buffer part written is longer than dur, to hold the release:
  // 1.2 s more for the pad, 0.6 s for the others.
  auto addNote = [&](double start, double dur, double freq, double amp, int timbre) {
    size_t len = static_cast<size_t>((dur + (timbre == 0 ? 1.2 : 0.6)) * kRate);
    size_t i0 = static_cast<size_t>(start * kRate);
    for (size_t i = 0; i < len; ++i) {
      double t = i / double(kRate), v;
      if (timbre == 0) {  // pad: soft detuned sines, slow attack and release
        double a = std::min(1.0, t / 0.35) * (t < dur ? 1.0 : std::exp(-(t - dur) / 0.4));
        v = (std::sin(kTau * freq * t) + std::sin(kTau * freq * 1.003 * t + 1) * 0.7 +
             std::sin(kTau * freq * 2 * t) * 0.15) * a;
      } else if (timbre == 1) {  // bass: round pluck
        double a = std::min(1.0, t / 0.01) * std::exp(-t / 0.5) * (t < dur ? 1.0 : std::exp(-(t - dur) / 0.08));
        v = (std::sin(kTau * freq * t) + std::sin(kTau * freq * 2 * t) * 0.25) * a;
      } else {  // melody: electric-piano like bell
        double a = std::min(1.0, t / 0.006) * std::exp(-t / 0.7) * (t < dur ? 1.0 : std::exp(-(t - dur) / 0.15));
        // The sine bends its own phase by an amount that fades with time, so the note starts
        // bright and turns mellow.
        v = (std::sin(kTau * freq * t + 0.8 * std::sin(kTau * freq * t) * std::exp(-t / 0.3)) +
             std::sin(kTau * freq * 3 * t) * 0.08 * std::exp(-t / 0.2)) * a;
      }
      // The modulo does the wrap-around: the pad of the last bar starts at 57.5 s and runs to 61.1
      // s, so its final 1.1 s lands at the start of the loop.
      s[(i0 + i) % n] += static_cast<float>(v * amp);
    }
  };
  // I - vi - IV - V in F major, then ii - V - I - I
  const int roots[8] = {53, 50, 46, 48, 43, 48, 53, 53};          // F D Bb C G C F F (bass)
  const int chords[8][3] = {{65, 69, 72}, {62, 65, 69}, {58, 62, 65}, {60, 64, 67},
                            {55, 58, 62}, {60, 64, 67}, {65, 69, 72}, {65, 69, 72}};
  // One row per bar, eight half-beat slots. A 0 extends the note before it, so each row must start
  // with a note for its leading slots to sound.
  const int melody[8][8] = {{72, 0, 69, 70, 72, 0, 74, 72}, {69, 0, 65, 67, 69, 0, 0, 0},
                            {70, 0, 69, 67, 65, 0, 62, 65}, {67, 0, 0, 64, 67, 69, 70, 0},
                            {70, 0, 69, 70, 74, 0, 72, 70}, {72, 0, 70, 69, 67, 0, 64, 0},
                            {65, 0, 69, 72, 77, 0, 76, 74}, {72, 0, 0, 0, 69, 0, 0, 0}};
  Rng r(11);
  for (int b = 0; b < bars; ++b) {
    int k = b % 8;
    double t0 = b * bar;
    for (int c = 0; c < 3; ++c) addNote(t0, bar * 0.96, midi(chords[k][c]), 0.055, 0);
    addNote(t0, beat * 1.8, midi(roots[k] - 12), 0.2, 1);
    addNote(t0 + beat * 2, beat * 1.5, midi(roots[k] - 12 + 7), 0.16, 1);
    // The row still follows b % 8, so the melody enters at bar 4 with the fifth row and leaves
    // after bar 19 with the fourth.
    bool withMelody = b >= 4 && b < 20;  // an intro and an outro of chords only
    if (withMelody)
      for (int e = 0; e < 8; ++e)
        if (melody[k][e]) {
          // Counts the slot itself and the zeros after it, up to the end of the bar. The opening
          // 72 is followed by one 0, so len is 2 and the note lasts 0.5625 s, a tenth short of its
          // two slots.
          int len = 1;
          while (e + len < 8 && melody[k][e + len] == 0) ++len;
          addNote(t0 + e * beat / 2, len * beat / 2 * 0.9, midi(melody[k][e]), 0.16, 2);
        }
    // shaker on the off-beats
    for (int e = 0; e < 8; ++e) {
      size_t i0 = static_cast<size_t>((t0 + e * beat / 2) * kRate);
      double amp = e % 2 ? 0.05 : 0.025;
      // A fresh filter for each hit keeps the previous one from leaking in, while the shared
      // generator makes every hit's noise differ.
      Biquad hp = Biquad::make(2, 6000, 0.7);
      for (size_t i = 0; i < static_cast<size_t>(0.06 * kRate); ++i)
        s[(i0 + i) % n] += static_cast<float>(hp.run(r.bi()) * env(i / double(kRate), 0.004, 0.015) * amp);
    }
  }
  normalize(s, 0.75);
  // Only 4 ms, so both ends meet at zero while the wrapped tails stay audible.
  fadeEdges(s, 0.004, 0.004);
  return s;
}

// Appends the low bytes of v and drops anything above them. 0x0102 in two bytes becomes 02 01, or
// 01 02 when bigEndian is set.
void put(std::string& b, std::uint64_t v, int bytes, bool bigEndian) {
  for (int i = 0; i < bytes; ++i) {
    int sh = bigEndian ? (bytes - 1 - i) * 8 : i * 8;
    b.push_back(static_cast<char>((v >> sh) & 0xff));
  }
}

// Scaling by 32767 after the clamp keeps both extremes within 16 bits; -32768 is not produced.
std::int16_t pcm(float v) {
  double x = std::clamp(static_cast<double>(v), -1.0, 1.0) * 32767;
  return static_cast<std::int16_t>(std::lround(x));
}

// A failed open also ends in the exception, since the stream stays in its failed state. The target
// directory must already exist.
void save(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void writeWav(const std::string& path, const Samples& s, int rate) {
  std::string b = "RIFF";
  // The size counts everything after this field: 36 bytes of headers plus two per sample. 100
  // samples give 236, in a file of 244 bytes.
  put(b, 36 + s.size() * 2, 4, false);
  b += "WAVEfmt ";
  put(b, 16, 4, false);
  put(b, 1, 2, false);  // PCM
  put(b, 1, 2, false);  // mono
  put(b, static_cast<std::uint64_t>(rate), 4, false);
  // Bytes per second, at two bytes for each mono sample; the next field is the size of one such
  // frame.
  put(b, static_cast<std::uint64_t>(rate) * 2, 4, false);
  put(b, 2, 2, false);
  put(b, 16, 2, false);
  b += "data";
  put(b, s.size() * 2, 4, false);
  for (float v : s) put(b, static_cast<std::uint16_t>(pcm(v)), 2, false);
  save(path, b);
}

// CAF headers are big-endian, and the samples are written the same way to match the format flags
// of 0.
void writeCaf(const std::string& path, const Samples& s, int rate) {
  std::string b = "caff";
  put(b, 1, 2, true);
  put(b, 0, 2, true);
  b += "desc";
  put(b, 32, 8, true);
  double r = rate;
  std::uint64_t rbits;
  // The header stores the rate as a 64-bit float, so its bit pattern is copied into an integer
  // that put() can write high byte first.
  std::memcpy(&rbits, &r, 8);
  put(b, rbits, 8, true);
  b += "lpcm";
  put(b, 0, 4, true);  // signed integer, big-endian
  put(b, 2, 4, true);  // bytes per packet
  put(b, 1, 4, true);  // frames per packet
  put(b, 1, 4, true);  // channels
  put(b, 16, 4, true);
  b += "data";
  // The chunk size includes the 4-byte edit count that precedes the samples.
  put(b, 4 + s.size() * 2, 8, true);
  put(b, 0, 4, true);  // edit count
  for (float v : s) put(b, static_cast<std::uint16_t>(pcm(v)), 2, true);
  save(path, b);
}

// Encodes in chunks, flushes, then patches the info frame, in that order. Each error path closes
// the encoder before it throws, and a new one must do so too.
void writeMp3(const std::string& path, const Samples& s, int rate) {
  lame_global_flags* g = lame_init();
  lame_set_in_samplerate(g, rate);
  lame_set_out_samplerate(g, rate);
  lame_set_num_channels(g, 1);
  lame_set_mode(g, MONO);
  lame_set_brate(g, 128);
  lame_set_quality(g, 2);
  lame_set_bWriteVbrTag(g, 1);  // the info frame carries the encoder delay and padding for gapless looping
  if (lame_init_params(g) < 0) {
    lame_close(g);
    throw std::runtime_error("lame rejected its settings");
  }
  std::vector<short> in(s.size());
  for (size_t i = 0; i < s.size(); ++i) in[i] = pcm(s[i]);
  // Sized for the whole input, which is ample for one chunk; the constant part leaves room for the
  // flush and the info frame even when the input is short.
  std::vector<unsigned char> out(s.size() * 5 / 4 + 7200 + 16384);
  std::string bytes;
  const size_t chunk = 8192;
  for (size_t off = 0; off < in.size(); off += chunk) {
    int len = static_cast<int>(std::min(chunk, in.size() - off));
    int w = lame_encode_buffer(g, &in[off], nullptr, len, out.data(), static_cast<int>(out.size()));
    if (w < 0) {
      lame_close(g);
      throw std::runtime_error("mp3 encoding failed for " + path);
    }
    bytes.append(reinterpret_cast<char*>(out.data()), static_cast<size_t>(w));
  }
  // The encoder holds back samples between calls; without the flush the end of the sound would be
  // lost.
  int w = lame_encode_flush(g, out.data(), static_cast<int>(out.size()));
  if (w > 0) bytes.append(reinterpret_cast<char*>(out.data()), static_cast<size_t>(w));
  // The final frame contents are known only after the flush. They overwrite the placeholder at the
  // start of the stream, and the length check keeps the copy inside bytes.
  size_t tagLen = lame_get_lametag_frame(g, out.data(), out.size());
  if (tagLen > 0 && tagLen <= bytes.size()) std::copy(out.begin(), out.begin() + static_cast<long>(tagLen), bytes.begin());
  lame_close(g);
  save(path, bytes);
}

std::vector<SoundDef> sounds() {
  std::vector<SoundDef> v = {
      {"SFX/cueShot.mp3", cueShot},
      {"SFX/ballsCollide.mp3", ballsCollide},
      {"SFX/applause.mp3", [] { return applause(2.6, 5); }},
      {"SFX/pot.mp3", pot},
      {"SFX/woosh.mp3", woosh},
      {"SFX/tapsound.wav", tap},
      {"SFX/win.mp3", winJingle},
      {"SFX/crowd.mp3", crowd},
      {"SFX/bomb.caf", bomb},
      {"SFX/ingame.mp3", music},
      {"SFX/readygo.wav", readyGo},
      {"SFX/count1.wav", [] { return beep(1320, 0.25); }},
      {"SFX/count2.wav", [] { return beep(990, 0.2); }},
      {"SFX/count3.wav", [] { return beep(880, 0.2); }},
  };
  // k is captured by value because the generators run after this loop has ended.
  for (int k = 1; k <= 8; ++k) v.push_back({"SFX/yeah" + std::to_string(k) + ".wav", [k] { return yeah(k); }});
  return v;
}

void writeSound(const SoundDef& d, const std::string& dir) {
  Samples s = d.make();
  std::string p = dir + "/" + d.path;
  // Compares the last four characters, case-sensitively. The size test keeps the subtraction from
  // wrapping on short paths.
  auto ends = [&](const char* e) { return d.path.size() > 4 && d.path.compare(d.path.size() - 4, 4, e) == 0; };
  if (ends(".mp3"))
    writeMp3(p, s, kRate);
  else if (ends(".wav"))
    writeWav(p, s, kRate);
  else if (ends(".caf"))
    writeCaf(p, s, kRate);
  else
    throw std::runtime_error("unknown sound type " + d.path);
}

}  // namespace ag
