#pragma once

// BiquadPair: a left and a right Biquad section stepped together, one channel in each lane
// of an SSE2 register (lane 0 left, lane 1 right).
//
// Each lane does exactly what Biquad::process does, in the same order: the input is a
// single-precision value widened to double, the three products and four sums are each
// rounded to double on their own (no fused multiply-add; mulpd/addpd/subpd round every lane
// as mulsd/addsd/subsd do), and the result is rounded to single precision (cvtpd2ps rounds
// to nearest, as static_cast<float> does; both follow the same MXCSR). So every output and
// every state value is the scalar section's, to the bit, for any coefficients and state,
// non-finite ones included. (Where two NaNs meet in one operation, which of their payloads
// survives is not something either form promises; a NaN stays a NaN.)
//
// The pair is a working copy: it loads coefficients and state from two sections, and
// storeTo() writes the state back (the coefficients are only read). Between the two, the
// sections themselves must not be changed.
//
// Value type, no allocation. [audio-thread] Inline, no call, no branch.

#include <emmintrin.h>

#include "Biquad.h"

namespace korva
{

class BiquadPair
{
public:
  BiquadPair(const Biquad& left, const Biquad& right) noexcept
    : a0(_mm_set_pd(right.a0, left.a0))
    , a1(_mm_set_pd(right.a1, left.a1))
    , a2(_mm_set_pd(right.a2, left.a2))
    , b1(_mm_set_pd(right.b1, left.b1))
    , b2(_mm_set_pd(right.b2, left.b2))
    , z1(_mm_set_pd(right.z1, left.z1))
    , z2(_mm_set_pd(right.z2, left.z2))
  {
    // A zero input meets the same three coefficients every time, so its products are formed
    // once here: the same operands give the same result, whatever they are (a0 * 0 is -0 for
    // a negative a0 and NaN for an infinite one, here as in the step).
    const __m128d zero = _mm_setzero_pd();
    a0Zero = _mm_mul_pd(a0, zero);
    a1Zero = _mm_mul_pd(a1, zero);
    a2Zero = _mm_mul_pd(a2, zero);
  }

  // Writes the state back to the sections it was loaded from.
  void storeTo(Biquad& left, Biquad& right) const noexcept
  {
    _mm_storel_pd(&left.z1, z1);
    _mm_storeh_pd(&right.z1, z1);
    _mm_storel_pd(&left.z2, z2);
    _mm_storeh_pd(&right.z2, z2);
  }

  // One step on both channels: lanes 0 and 1 of `in` are the left and right single-precision
  // inputs; lanes 0 and 1 of the result the two outputs (lanes 2 and 3 are zero).
  __m128 process(__m128 in) noexcept
  {
    const __m128d x = _mm_cvtps_pd(in);
    const __m128d out = _mm_add_pd(_mm_mul_pd(a0, x), z1);
    z1 = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(a1, x), z2), _mm_mul_pd(b1, out));
    z2 = _mm_sub_pd(_mm_mul_pd(a2, x), _mm_mul_pd(b2, out));
    return _mm_cvtpd_ps(out);
  }

  // process() of a +0.0f input on both channels, with the products by zero formed once.
  __m128 processZero() noexcept
  {
    const __m128d out = _mm_add_pd(a0Zero, z1);
    z1 = _mm_sub_pd(_mm_add_pd(a1Zero, z2), _mm_mul_pd(b1, out));
    z2 = _mm_sub_pd(a2Zero, _mm_mul_pd(b2, out));
    return _mm_cvtpd_ps(out);
  }

private:
  __m128d a0, a1, a2, b1, b2;
  __m128d z1, z2;
  __m128d a0Zero, a1Zero, a2Zero;
};

} // namespace korva
