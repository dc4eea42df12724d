#pragma once

// OSEQPair: a left and a right OSEQ decimator stepped together, one channel in each lane of
// an SSE2 register (lane 0 left, lane 1 right).
//
// The pair works on a copy of the two lines, interleaved so that one aligned load fetches an
// entry of both channels. Each lane makes exactly the products and sums of OSEQ::process, in
// its order and each rounded on its own, so every result is the scalar decimator's to the
// bit, whatever the input (see HalfBandSum.h).
//
// The copy is taken when the pair is built and written back by storeTo(); in between, the
// two decimators must not be used or cleared. The two may stand at different places in
// their rings: each line is copied in its own order, newest first.
//
// Value type, no allocation. [audio-thread]

#include <emmintrin.h>

#include "HalfBandSum.h"
#include "OSEQ.h"

namespace korva
{

class OSEQPair
{
public:
  OSEQPair(const OSEQ& left, const OSEQ& right) noexcept
  {
    interleaveLines<OSEQ::kRing, kRing>(left.mLine, left.mNewest, right.mLine, right.mNewest, mLine);
  }

  // Writes both lines back, each to its own decimator.
  void storeTo(OSEQ& left, OSEQ& right) const noexcept
  {
    splitLines<OSEQ::kRing>(mLine + mNewest, left.mLine, right.mLine);
    left.mNewest = 0;
    right.mNewest = 0;
  }

  // OSEQ::process on both channels: first and second hold the two sub-samples of one host
  // sample, left in lane 0 and right in lane 1. Fixed work, no call, no branch on the data.
  __m128d process(__m128d first, __m128d second) noexcept
  {
    push(first, second);
    const __m128d sum = halfBandSumPair(mLine + mNewest + kCentre, kTapPairs);
    return _mm_mul_pd(_mm_set1_pd(2.0), sum);
  }

  // process(first[i], second[i]) for i from 0 to count - 1, into out[i]. Four calls at a time
  // run side by side, each sharing its loads with the next (whose window is its own moved by
  // two).
  void process(const __m128d* first, const __m128d* second, __m128d* out, int count) noexcept
  {
    int i = 0;
    for (; i + 3 < count; i += 4)
    {
      for (int m = 0; m < 4; ++m)
        push(first[i + m], second[i + m]);
      // Centres of calls i and i + 2; calls i + 1 and i + 3 are two entries further in.
      const __m128d* const centres[] = {mLine + mNewest + 6 + kCentre, mLine + mNewest + 2 + kCentre};
      __m128d earlier[2], later[2];
      halfBandSumPairsTwoApart(centres, kTapPairs, earlier, later);
      const __m128d two = _mm_set1_pd(2.0);
      out[i] = _mm_mul_pd(two, earlier[0]);
      out[i + 1] = _mm_mul_pd(two, later[0]);
      out[i + 2] = _mm_mul_pd(two, earlier[1]);
      out[i + 3] = _mm_mul_pd(two, later[1]);
    }
    for (; i < count; ++i)
      out[i] = process(first[i], second[i]);
  }

private:
  static constexpr int kCentre = OSEQ::kCentre;
  // Six entries longer than OSEQ's ring, so that four calls' entries can be written before
  // the first of their sums is taken: they overwrite only entries no sum reads any more.
  static constexpr int kRing = OSEQ::kRing + 6;
  static constexpr HalfBandTapPairs kTapPairs = inBothLanes(OSEQ::kTaps);

  void push(__m128d first, __m128d second) noexcept
  {
    mNewest = (mNewest == 0 ? kRing : mNewest) - 2;
    mLine[mNewest] = second;
    mLine[mNewest + 1] = first;
    mLine[mNewest + kRing] = second;
    mLine[mNewest + kRing + 1] = first;
  }

  __m128d mLine[2 * kRing]; // mLine[i] == mLine[i + kRing]; newest first from mNewest
  int mNewest = 0;
};

} // namespace korva
