// How the signal chain runs its frames: in chunks of up to kChunkFrames, stage by stage, with
// the left and right channel side by side in the two lanes of an SSE2 register (lane 0 left,
// lane 1 right). The helpers are [any-thread]: inline, no call.
#pragma once

#include <emmintrin.h>

namespace korva
{

/** Frames per chunk: the stages run over a chunk at a time. */
inline constexpr int kChunkFrames = 64;

inline __m128d Lanes(double left, double right) noexcept { return _mm_set_pd(right, left); }
inline double Left(__m128d v) noexcept { return _mm_cvtsd_f64(v); }
inline double Right(__m128d v) noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

} // namespace korva
