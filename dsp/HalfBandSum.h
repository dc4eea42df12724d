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

namespace korva
{

// Whether every one of count values is finite; the half-band filters ask it of their lines.
// x * 0 is NaN exactly when x is not finite, and a NaN survives any sum; four running sums
// keep the additions from waiting on each other. [any-thread] Inline, no call.
inline bool allFinite(const double* values, int count) noexcept
{
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int i = 0;
  for (; i + 3 < count; i += 4)
  {
    s0 += values[i] * 0.0;
    s1 += values[i + 1] * 0.0;
    s2 += values[i + 2] * 0.0;
    s3 += values[i + 3] * 0.0;
  }
  for (; i < count; ++i)
    s0 += values[i] * 0.0;
  return (s0 + s1) + (s2 + s3) == 0.0;
}

// centre points at the centre entry of a line; taps[j] is the tap at distance 2j + 1 on both
// sides. Reads centre[-(2 Pairs - 1)] .. centre[2 Pairs - 1]. [any-thread] Inline, no call.
template <std::size_t Pairs>
[[gnu::always_inline]] inline double halfBandSum(const double* centre, const double (&taps)[Pairs]) noexcept
{
  static_assert(Pairs > 0);
  constexpr int outer = 2 * static_cast<int>(Pairs) - 1;
  double sum = taps[Pairs - 1] * (centre[-outer] + centre[outer]);
  for (int j = static_cast<int>(Pairs) - 2; j >= 0; --j)
  {
    const int d = 2 * j + 1;
    sum += taps[j] * (centre[-d] + centre[d]);
  }
  return sum + 0.5 * centre[0];
}

// A tap table with every tap in both lanes, so that each product reads its tap straight
// from memory.
template <std::size_t Pairs>
struct HalfBandTapPairs
{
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
// [any-thread] Inline, no call.
template <std::size_t Pairs>
[[gnu::always_inline]] inline __m128d halfBandSumPair(const __m128d* centre,
                                                      const HalfBandTapPairs<Pairs>& taps) noexcept
{
  static_assert(Pairs > 0);
  // The compiler would otherwise rebuild each known pair from one lane (a load and a
  // shuffle); hiding the table's address leaves it a plain memory operand of the product.
  const double(*at)[2] = taps.at;
  asm("" : "+r"(at));
  constexpr int outer = 2 * static_cast<int>(Pairs) - 1;
  __m128d sum = _mm_mul_pd(_mm_load_pd(at[Pairs - 1]), _mm_add_pd(centre[-outer], centre[outer]));
  for (int j = static_cast<int>(Pairs) - 2; j >= 0; --j)
  {
    const int d = 2 * j + 1;
    sum = _mm_add_pd(sum, _mm_mul_pd(_mm_load_pd(at[j]), _mm_add_pd(centre[-d], centre[d])));
  }
  return _mm_add_pd(sum, _mm_mul_pd(_mm_set1_pd(0.5), centre[0]));
}

// halfBandSumPair at K pairs of centres, the two of a pair two entries apart: earlier[m] is
// the sum at centres[m], later[m] the sum at centres[m] - 2 (a decimator's next call, or an
// oversampling filter's next call but one). The two sums of a pair read the same entries
// bar two, so each entry is loaded once for both, and the 2K sums run side by side. Every
// sum makes halfBandSumPair's operations in halfBandSumPair's order. [any-thread] Inline.
template <std::size_t Pairs, std::size_t K>
[[gnu::always_inline]] inline void halfBandSumPairsTwoApart(const __m128d* const (&centres)[K],
                                                            const HalfBandTapPairs<Pairs>& taps, __m128d (&earlier)[K],
                                                            __m128d (&later)[K]) noexcept
{
  static_assert(Pairs > 0 && K > 0);
  const double(*at)[2] = taps.at;
  asm("" : "+r"(at)); // see halfBandSumPair
  constexpr int outer = 2 * static_cast<int>(Pairs) - 1;

  // At distance d the earlier sum adds c[-d] + c[d], the later one c[-d - 2] + c[d - 2].
  // Going inwards by 2, c[-d - 2] is the earlier sum's left entry of the step before, and
  // c[d] the later sum's right entry of the step before: each step loads two entries.
  __m128d left[K], right[K]; // c[-d - 2] and c[d], from the step before
  auto step = [&](int j, std::size_t m, __m128d tap, __m128d& earlierTerm, __m128d& laterTerm) {
    const int d = 2 * j + 1;
    const __m128d l = centres[m][-d];
    const __m128d r = centres[m][d - 2];
    earlierTerm = _mm_mul_pd(tap, _mm_add_pd(l, right[m]));
    laterTerm = _mm_mul_pd(tap, _mm_add_pd(left[m], r));
    left[m] = l;
    right[m] = r;
  };
  // The outermost products start the sums.
  const __m128d outerTap = _mm_load_pd(at[Pairs - 1]);
  for (std::size_t m = 0; m < K; ++m)
  {
    left[m] = centres[m][-outer - 2];
    right[m] = centres[m][outer];
    step(static_cast<int>(Pairs) - 1, m, outerTap, earlier[m], later[m]);
  }
  for (int j = static_cast<int>(Pairs) - 2; j >= 0; --j)
  {
    const __m128d tap = _mm_load_pd(at[j]);
    for (std::size_t m = 0; m < K; ++m)
    {
      __m128d earlierTerm, laterTerm;
      step(j, m, tap, earlierTerm, laterTerm);
      earlier[m] = _mm_add_pd(earlier[m], earlierTerm);
      later[m] = _mm_add_pd(later[m], laterTerm);
    }
  }
  const __m128d half = _mm_set1_pd(0.5);
  for (std::size_t m = 0; m < K; ++m)
  {
    earlier[m] = _mm_add_pd(earlier[m], _mm_mul_pd(half, centres[m][0]));
    later[m] = _mm_add_pd(later[m], _mm_mul_pd(half, centres[m][-2]));
  }
}

// The lane form of two half-band lines, which the pair filters step together: entry k of
// pairLine holds entry k of the left and of the right line, newest first, each line read in
// its own order from its own newest entry; the entries older than both lines hold are zero.
// The ring of PairRing entries is stored twice over, so that a window never wraps.
// [any-thread] Inline.
template <int ScalarRing, int PairRing>
[[gnu::always_inline]] inline void interleaveLines(const double* leftLine, int leftNewest, const double* rightLine,
                                                   int rightNewest, __m128d* pairLine) noexcept
{
  static_assert(PairRing >= ScalarRing);
  for (int k = 0; k < PairRing; ++k)
  {
    const __m128d entry =
      k < ScalarRing ? _mm_set_pd(rightLine[rightNewest + k], leftLine[leftNewest + k]) : _mm_setzero_pd();
    pairLine[k] = entry;
    pairLine[k + PairRing] = entry;
  }
}

// interleaveLines undone: the newest ScalarRing entries from pairNewest on, lane 0 into the
// left line and lane 1 into the right, each doubled and newest first from its entry 0.
// [any-thread] Inline.
template <int ScalarRing>
[[gnu::always_inline]] inline void splitLines(const __m128d* pairNewest, double* leftLine, double* rightLine) noexcept
{
  for (int k = 0; k < ScalarRing; ++k)
  {
    const __m128d entry = pairNewest[k];
    _mm_storel_pd(&leftLine[k], entry);
    _mm_storel_pd(&leftLine[k + ScalarRing], entry);
    _mm_storeh_pd(&rightLine[k], entry);
    _mm_storeh_pd(&rightLine[k + ScalarRing], entry);
  }
}

} // namespace korva
