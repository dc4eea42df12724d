/*
 * Supplies random hostile parameter ids and values, and the status a unit owes for them. A caller
 * draws an id, then a value for it, and compares the unit's answer with expectedSetStatus, which
 * consults the same list. Repeating a sequence takes the same seed and the same order of draws.
 */
#include "validate/strict/StrictSupport.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace auhost::validate::strict
{

Float32 hostileValue(Random& random, const DeclaredParameters& params, UInt32 id) noexcept
{
  const long index = params.indexOf(id);
  const ParameterInfo& p = params[index >= 0 ? static_cast<size_t>(index) : 0];
  const Float32 span = p.max - p.min;
  // Cases 0 to 7 take one draw in 16 each; the other eight give plain values in range.
  switch (random.below(16))
  {
    case 0: return p.min - span * static_cast<Float32>(random.uniform() * 10.0); // below the range
    case 1: return p.max + span * static_cast<Float32>(random.uniform() * 10.0); // above
    case 2:
    {
      // NaN with a random payload and sign, quiet or signalling
      const uint32_t bits = 0x7F800000u | static_cast<uint32_t>(random.next() & 0x807FFFFFu) | 1u;
      // The last | 1 keeps the mantissa non-zero; without it a draw with those bits clear would
      // make 0x7F800000, an infinity.
      return std::bit_cast<Float32>(bits);
    }
    case 3:
      return random.chance(0.5) ? std::numeric_limits<Float32>::infinity() : -std::numeric_limits<Float32>::infinity();
    case 4:
    {
      const Float32 huge[] = {
        std::numeric_limits<Float32>::max(), -std::numeric_limits<Float32>::max(), 1e30f, -1e30f, 16777217.f, -3e9f};
      return huge[random.below(std::size(huge))];
    }
    case 5:
    {
      const Float32 tiny[] = {
        std::numeric_limits<Float32>::denorm_min(), -std::numeric_limits<Float32>::denorm_min(), 1e-40f, -0.f, 0.f,
        std::numeric_limits<Float32>::min()};
      return tiny[random.below(std::size(tiny))];
    }
    // For a range of 0 to 3 this gives 0.5, 1.5, 2.5 or 3.5, the last above the maximum.
    case 6: return static_cast<Float32>(std::floor(p.min + random.uniform() * (span + 1))) + 0.5f; // halves
    case 7: return random.chance(0.5) ? p.min : p.max;
    default: return p.min + span * static_cast<Float32>(random.uniform()); // in range
  }
}

UInt32 hostileId(Random& random, const DeclaredParameters& params) noexcept
{
  const UInt32 roll = random.below(100);
  if (roll == 0)
    return params.unlisted();
  if (roll == 1)
    return std::max<UInt32>(params.unlisted(), 1000) + random.below(1u << 20);
  return params[random.below(static_cast<UInt32>(params.size()))].id;
}

OSStatus expectedSetStatus(const DeclaredParameters& params, UInt32 id, Float32 value) noexcept
{
  // The id is tested first, so a NaN for an unlisted id expects InvalidParameter; infinities
  // expect noErr.
  if (params.indexOf(id) < 0)
    return kAudioUnitErr_InvalidParameter;
  if (std::isnan(value))
    return kAudioUnitErr_InvalidParameterValue;
  return noErr;
}

std::string millis(double seconds)
{
  char t[32];
  std::snprintf(t, sizeof(t), "%.3g ms", seconds * 1e3);
  return t;
}

} // namespace auhost::validate::strict
