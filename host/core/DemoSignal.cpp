#include "core/DemoSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace auhost
{

namespace
{

/** A small linear congruential generator: the same noise on every machine. */
class Noise
{
public:
  explicit Noise(uint32_t seed)
    : state_(seed)
  {
  }
  /** Uniform in [-1, 1). */
  double next()
  {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
  }

private:
  uint32_t state_;
};

} // namespace

Audio demoSignal(double seconds, double rate)
{
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  constexpr double kSweepFromHz = 30.0, kSweepToHz = 18000.0;
  constexpr double kBeatSeconds = 0.5;

  const auto frames = static_cast<size_t>(std::max(0.0, seconds) * rate);
  Audio audio;
  audio.sampleRate = rate;
  audio.channels.assign(2, std::vector<float>(frames));

  // Exponential sweep: phase = 2 pi f0 T / ln(f1/f0) * (exp(t/T ln(f1/f0)) - 1).
  const double duration = std::max(seconds, 1e-3);
  const double k = std::log(kSweepToHz / kSweepFromHz);
  Noise noiseL(0x4B4F5256u), noiseR(0x41444D4Fu);
  for (size_t i = 0; i < frames; ++i)
  {
    const double t = static_cast<double>(i) / rate;
    const double sweepPhase = kTwoPi * kSweepFromHz * duration / k * (std::exp(t / duration * k) - 1.0);
    const double sweep = 0.2 * std::sin(sweepPhase);

    const double beatTime = std::fmod(t, kBeatSeconds);
    const bool offBeat = std::fmod(t, 2 * kBeatSeconds) >= kBeatSeconds;
    // Kick: a falling 110 -> 45 Hz sine with a fast decay, on every beat.
    const double kickFreqPhase = kTwoPi * (45.0 * beatTime + 65.0 * 0.03 * (1.0 - std::exp(-beatTime / 0.03)));
    const double kick = 0.45 * std::exp(-beatTime / 0.09) * std::sin(kickFreqPhase);
    // Snare: noise with a short decay, on the off-beats, a little wider on the right.
    const double env = offBeat ? 0.25 * std::exp(-beatTime / 0.05) : 0.0;
    const double nl = noiseL.next(), nr = noiseR.next();

    audio.channels[0][i] = static_cast<float>(sweep + kick + env * nl);
    audio.channels[1][i] = static_cast<float>(sweep + kick + env * (0.6 * nl + 0.4 * nr));
  }
  return audio;
}

} // namespace auhost
