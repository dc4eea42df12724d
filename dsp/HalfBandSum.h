#pragma once

// The sum shared by the half-band filters OSEQ and OSAA: the symmetric pairs around a centre
// entry, outermost first, each pair added before it meets its tap, then the centre tap 0.5.
// The order is part of the filters' exact results: the first product starts the sum (so an
// all -0 sum stays -0) and every step is rounded on its own.
//
// halfBandSumPair is the same sum on two lines at once, one in each lane of an SSE2 register:
// each lane takes the scalar sum's operations in the scalar sum's order, each rounded on its
// own, so each lane's result is the scalar result to the bit.

#include <emmintrin.h>

#include <cstddef>

namespace korva {

// centre points at the centre entry of a line; taps[j] is the tap at distance 2j + 1 on both
// sides. Reads centre[-(2 Pairs - 1)] .. centre[2 Pairs - 1]. [any thread] Inline, no call.
template <std::size_t Pairs>
[[gnu::always_inline]] inline double halfBandSum(const double* centre,
                                                 const double (&taps)[Pairs]) noexcept
{
  static_assert(Pairs > 0);
  constexpr int outer = 2 * static_cast<int>(Pairs) - 1;
  double sum = taps[Pairs - 1] * (centre[-outer] + centre[outer]);
  for (int j = static_cast<int>(Pairs) - 2; j >= 0; --j) {
    const int d = 2 * j + 1;
    sum += taps[j] * (centre[-d] + centre[d]);
  }
  return sum + 0.5 * centre[0];
}

// A tap table with every tap in both lanes, so that each product reads its tap straight
// from memory.
template <std::size_t Pairs>
struct HalfBandTapPairs {
  alignas(16) double at[Pairs][2];
};

template <std::size_t Pairs>
constexpr HalfBandTapPairs<Pairs> inBothLanes(const double (&taps)[Pairs]) noexcept
{
  HalfBandTapPairs<Pairs> t{};
  for (std::size_t j = 0; j < Pairs; ++j)
    t.at[j][0] = t.at[j][1] = taps[j];
  return t;
}

// halfBandSum on two lines side by side: centre points at the centre entry of an interleaved
// line whose entries hold the left value in lane 0 and the right value in lane 1.
// [any thread] Inline, no call.
template <std::size_t Pairs>
[[gnu::always_inline]] inline __m128d halfBandSumPair(const __m128d* centre,
                                                      const HalfBandTapPairs<Pairs>& taps) noexcept
{
  static_assert(Pairs > 0);
  constexpr int outer = 2 * static_cast<int>(Pairs) - 1;
  __m128d sum = _mm_mul_pd(_mm_load_pd(taps.at[Pairs - 1]), _mm_add_pd(centre[-outer], centre[outer]));
  for (int j = static_cast<int>(Pairs) - 2; j >= 0; --j) {
    const int d = 2 * j + 1;
    sum = _mm_add_pd(sum, _mm_mul_pd(_mm_load_pd(taps.at[j]), _mm_add_pd(centre[-d], centre[d])));
  }
  return _mm_add_pd(sum, _mm_mul_pd(_mm_set1_pd(0.5), centre[0]));
}

}  // namespace korva
