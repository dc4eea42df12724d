// How the signal chain runs its frames: in chunks of up to kChunkFrames, stage by stage, with
// the left and right channel side by side in the two lanes of an SSE2 register (lane 0 left,
// lane 1 right). The helpers are [any-thread]: inline, no call.
#pragma once

#include <emmintrin.h>

#include <limits>

namespace korva
{

/** Frames per chunk: the stages run over a chunk at a time. */
inline constexpr int kChunkFrames = 64;

inline __m128d Lanes(double left, double right) noexcept { return _mm_set_pd(right, left); }
inline double Left(__m128d v) noexcept { return _mm_cvtsd_f64(v); }
inline double Right(__m128d v) noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

/** All bits set in each lane whose value does not fit a 32-bit float: NaN, or a magnitude above
 *  the largest float. The host's float output would carry such a value as NaN or an infinity,
 *  or, just above the largest float, round it down to that; either way it is out of range, so
 *  the largest float itself is the limit, not the point where rounding would give infinity. */
inline __m128d BeyondFloatRange(__m128d v) noexcept
{
  const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), v);
  return _mm_cmpnle_pd(magnitude, _mm_set1_pd(double(std::numeric_limits<float>::max())));
}

} // namespace korva
