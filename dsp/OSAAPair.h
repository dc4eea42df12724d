#pragma once

// OSAAPair: a left and a right OSAA filter stepped together, one channel in each lane of an
// SSE2 register (lane 0 left, lane 1 right).
//
// The pair works on a copy of the two lines, interleaved so that one aligned load fetches an
// entry of both channels, and of the two offsets. Each lane makes exactly the operations of
// OSAA::process, in its order and each rounded on its own, so every result is the scalar
// filter's to the bit, whatever the input (see HalfBandSum.h).
//
// The copy is taken when the pair is built and written back, offsets included, by
// storeTo(); in between, the two filters must not be used or cleared. The two may stand at
// different places in their rings and hold offsets of either sign: each line is copied in
// its own order, newest first, and each lane flips its own offset.
//
// Value type, no allocation. [audio-thread]

#include <emmintrin.h>

#include "HalfBandSum.h"
#include "OSAA.h"

namespace korva
{

class OSAAPair
{
public:
  OSAAPair(const OSAA& left, const OSAA& right) noexcept
    : mOffset(_mm_set_pd(right.offset, left.offset))
  {
    interleaveLines<OSAA::kRing, kRing>(left.mLine, left.mNewest, right.mLine, right.mNewest, mLine);
  }

  // Writes both lines and both offsets back, each to its own filter.
  void storeTo(OSAA& left, OSAA& right) const noexcept
  {
    splitLines<OSAA::kRing>(mLine + mNewest, left.mLine, right.mLine);
    left.mNewest = 0;
    right.mNewest = 0;
    _mm_storel_pd(&left.offset, mOffset);
    _mm_storeh_pd(&right.offset, mOffset);
  }

  // OSAA::process on both channels: left input in lane 0, right in lane 1. Fixed work, no
  // call, no branch on the data.
  __m128d process(__m128d x) noexcept
  {
    const __m128d offset = push(x);
    const __m128d sum = halfBandSumPair(mLine + mNewest + kCentre, kTapPairs);
    return _mm_sub_pd(sum, offset);
  }

  // process(x[i]) for i from 0 to count - 1, into y[i]. Four calls at a time run side by
  // side, each sharing its loads with the call two after it (whose window is its own moved
  // by two).
  void process(const __m128d* x, __m128d* y, int count) noexcept
  {
    int i = 0;
    for (; i + 3 < count; i += 4)
    {
      __m128d offset[4];
      for (int m = 0; m < 4; ++m)
        offset[m] = push(x[i + m]);
      // Centres of calls i and i + 1; calls i + 2 and i + 3 are two entries further in.
      const __m128d* const centres[] = {mLine + mNewest + 3 + kCentre, mLine + mNewest + 2 + kCentre};
      __m128d earlier[2], later[2];
      halfBandSumPairsTwoApart(centres, kTapPairs, earlier, later);
      y[i] = _mm_sub_pd(earlier[0], offset[0]);
      y[i + 1] = _mm_sub_pd(earlier[1], offset[1]);
      y[i + 2] = _mm_sub_pd(later[0], offset[2]);
      y[i + 3] = _mm_sub_pd(later[1], offset[3]);
    }
    for (; i < count; ++i)
      y[i] = process(x[i]);
  }

private:
  static constexpr int kCentre = OSAA::kCentre;
  // Three entries longer than OSAA's ring, so that four calls' inputs can be written before
  // the first of their sums is taken: they overwrite only entries no sum reads any more.
  static constexpr int kRing = OSAA::kRing + 3;
  static constexpr HalfBandTapPairs kTapPairs = inBothLanes(OSAA::kTaps);

  // Flips the offsets and writes x plus the new offsets as the newest entry; returns them.
  __m128d push(__m128d x) noexcept
  {
    mOffset = _mm_xor_pd(mOffset, _mm_set1_pd(-0.0)); // -offset: the sign bit flipped
    mNewest = (mNewest == 0 ? kRing : mNewest) - 1;
    const __m128d entry = _mm_add_pd(x, mOffset);
    mLine[mNewest] = entry;
    mLine[mNewest + kRing] = entry;
    return mOffset;
  }

  __m128d mOffset;
  __m128d mLine[2 * kRing]; // mLine[i] == mLine[i + kRing]; newest first from mNewest
  int mNewest = 0;
};

} // namespace korva
