// What the strict checks share: the parameters' exact ranges and how the unit fits a value to
// them, a random generator a render thread may use, hostile values, and a few tests of audio.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "validate/Session.h"
#include "validate/strict/StrictChecks.h"

namespace auhost::validate::strict
{

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

/** A parameter's range as the unit holds it, in double precision, and whether its values are
 *  whole numbers. */
struct ExactRange
{
  double min, max;
  bool integer;
};

constexpr ExactRange kRanges[] = {
  {-12, 12, false}, {-12, 12, false},   {30, 300, false}, {-12, 12, false}, {50, 400, false}, {0.7, 5, false},
  {-12, 12, false}, {1.8, 16, false},   {0.7, 5, false},  {-12, 12, false}, {2.5, 25, false}, {0, 1, false},
  {-12, 12, false}, {330, 2500, false}, {0.7, 5, false},  {-24, 24, false}, {0, 1, true},     {0, 1, true},
  {0, 1, true},     {0, 1, true},       {0, 1, true},     {0, 1, true},
};
static_assert(std::size(kRanges) == kParameterCount);

/** A finite value as the unit stores it: whole numbers rounded half away from zero, then
 *  clamped into the range. */
inline double fitted(UInt32 id, double v) noexcept
{
  const ExactRange& r = kRanges[id];
  if (r.integer)
    v = std::round(v);
  if (v < r.min)
    v = r.min;
  if (v > r.max)
    v = r.max;
  return v;
}

/** xorshift64*: small, fast, and usable on a render thread (no allocation, no lock). */
class Random
{
public:
  explicit Random(uint64_t seed) noexcept
    : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull)
  {
  }
  uint64_t next() noexcept
  {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  /** In [0, 1). */
  double uniform() noexcept { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  /** In [0, n). */
  UInt32 below(UInt32 n) noexcept { return static_cast<UInt32>(next() % n); }
  bool chance(double p) noexcept { return uniform() < p; }

private:
  uint64_t state_;
};

/** A value for parameter `id` of the kinds hosts and damaged projects send: mostly in range,
 *  else out of range, NaN (any payload), infinite, huge, subnormal, signed zero, or a half
 *  between two whole numbers. */
Float32 hostileValue(Random& random, UInt32 id) noexcept;

/** A parameter id: mostly one of the unit's, sometimes one past the end or far beyond. */
UInt32 hostileId(Random& random) noexcept;

/** What AudioUnitSetParameter must answer for the id and value (global scope). */
OSStatus expectedSetStatus(UInt32 id, Float32 value) noexcept;

/** Whether a value read back for `id` is a number within the parameter's range. */
inline bool inRange(UInt32 id, Float32 v) noexcept
{
  return id < kParameterCount && v >= kParameters[id].min && v <= kParameters[id].max;
}

/** The number of samples that are not finite. */
inline size_t nonFinite(const float* samples, size_t n) noexcept
{
  size_t bad = 0;
  for (size_t i = 0; i < n; ++i)
    bad += !std::isfinite(samples[i]);
  return bad;
}

/** Seconds as a short text in milliseconds. */
std::string millis(double seconds);

// The checks, each in the file of its name.
std::vector<Check> renderChecks(const StrictOptions& options); // RenderChecks.cpp
std::vector<Check> inputChecks(const StrictOptions& options);  // InputChecks.cpp
Check automationCheck(const StrictOptions& options);           // AutomationChecks.cpp
Check realtimeCheck(const StrictOptions& options);             // RealtimeChecks.cpp
Check listenerCheck(const StrictOptions& options);             // ListenerChecks.cpp
std::vector<Check> stateChecks(const StrictOptions& options);  // StateChecks.cpp
std::vector<Check> presetChecks(const StrictOptions& options); // PresetChecks.cpp
Check reconfigureCheck(const StrictOptions& options);          // ReconfigureChecks.cpp
Check editorCheck(const StrictOptions& options);               // EditorChecks.cpp

} // namespace auhost::validate::strict
