// What the strict checks share: a random generator a render thread may use, hostile values for
// the declared parameters and the statuses they deserve, and a few tests of audio.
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

/** A value for parameter `id` of the kinds hosts and damaged projects send: mostly in its
 *  declared range, else out of range, NaN (any payload), infinite, huge, subnormal, signed zero,
 *  or a half between two whole numbers. For an id the list lacks, as for its first parameter.
 *  The list must not be empty. */
Float32 hostileValue(Random& random, const DeclaredParameters& params, UInt32 id) noexcept;

/** A parameter id: mostly one of the list's, sometimes one past the largest or far beyond. */
UInt32 hostileId(Random& random, const DeclaredParameters& params) noexcept;

/** What AudioUnitSetParameter must answer for the id and value (global scope): an id the list
 *  lacks is refused, so is a NaN; any other number is taken, fitted into the range. */
OSStatus expectedSetStatus(const DeclaredParameters& params, UInt32 id, Float32 value) noexcept;

/** Output buffers of `frames` frames for each channel, and the pointers a render takes. */
struct OutputBuffers
{
  OutputBuffers(UInt32 channels, UInt32 frames)
    : data(channels, std::vector<float>(frames))
  {
    for (UInt32 c = 0; c < channels && c < 2; ++c)
      pointers[c] = data[c].data();
  }
  Signal data;
  float* pointers[2] = {};
};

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
std::vector<Check> renderChecks(const StrictOptions& options, const ProductProfile* profile); // RenderChecks.cpp
std::vector<Check> inputChecks(const StrictOptions& options);                                 // InputChecks.cpp
Check automationCheck(const StrictOptions& options);                                          // AutomationChecks.cpp
Check realtimeCheck(const StrictOptions& options);                                            // RealtimeChecks.cpp
Check listenerCheck(const StrictOptions& options);                                            // ListenerChecks.cpp
std::vector<Check> stateChecks(const StrictOptions& options);                                 // StateChecks.cpp
std::vector<Check> presetChecks(const StrictOptions& options);                                // PresetChecks.cpp
Check reconfigureCheck(const StrictOptions& options);                                         // ReconfigureChecks.cpp
Check editorCheck(const StrictOptions& options);                                              // EditorChecks.cpp

} // namespace auhost::validate::strict
