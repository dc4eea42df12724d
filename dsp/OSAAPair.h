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

class OSAAPair {
public:
  OSAAPair(const OSAA& left, const OSAA& right) noexcept
      : mOffset(_mm_set_pd(right.offset, left.offset))
  {
    for (int k = 0; k < kRing; ++k) {
      const __m128d entry = _mm_set_pd(right.mLine[right.mNewest + k], left.mLine[left.mNewest + k]);
      mLine[k] = entry;
      mLine[k + kRing] = entry;
    }
  }

  // Writes both lines and both offsets back, each to its own filter.
  void storeTo(OSAA& left, OSAA& right) const noexcept
  {
    for (int i = 0; i < 2 * kRing; ++i) {
      _mm_storel_pd(&left.mLine[i], mLine[i]);
      _mm_storeh_pd(&right.mLine[i], mLine[i]);
    }
    left.mNewest = mNewest;
    right.mNewest = mNewest;
    _mm_storel_pd(&left.offset, mOffset);
    _mm_storeh_pd(&right.offset, mOffset);
  }

  // OSAA::process on both channels: left input in lane 0, right in lane 1. Fixed work, no
  // call, no branch on the data.
  __m128d process(__m128d x) noexcept
  {
    mOffset = _mm_xor_pd(mOffset, _mm_set1_pd(-0.0));  // -offset: the sign bit flipped
    mNewest = (mNewest == 0 ? kRing : mNewest) - 1;
    const __m128d entry = _mm_add_pd(x, mOffset);
    mLine[mNewest] = entry;
    mLine[mNewest + kRing] = entry;

    const __m128d sum = korva::halfBandSumPair(mLine + mNewest + kCentre, kTapPairs);
    return _mm_sub_pd(sum, mOffset);
  }

private:
  static constexpr int kRing = OSAA::kRing;
  static constexpr int kCentre = OSAA::kCentre;
  static constexpr korva::HalfBandTapPairs kTapPairs = korva::inBothLanes(OSAA::kTaps);

  __m128d mOffset;
  __m128d mLine[2 * kRing];  // mLine[i] == mLine[i + kRing], as in OSAA
  int mNewest = 0;
};
