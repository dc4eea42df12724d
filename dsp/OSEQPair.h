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

class OSEQPair {
public:
  OSEQPair(const OSEQ& left, const OSEQ& right) noexcept
  {
    for (int k = 0; k < kRing; ++k) {
      const __m128d entry = _mm_set_pd(right.mLine[right.mNewest + k], left.mLine[left.mNewest + k]);
      mLine[k] = entry;
      mLine[k + kRing] = entry;
    }
  }

  // Writes both lines back, each to its own decimator.
  void storeTo(OSEQ& left, OSEQ& right) const noexcept
  {
    for (int i = 0; i < 2 * kRing; ++i) {
      _mm_storel_pd(&left.mLine[i], mLine[i]);
      _mm_storeh_pd(&right.mLine[i], mLine[i]);
    }
    left.mNewest = mNewest;
    right.mNewest = mNewest;
  }

  // OSEQ::process on both channels: first and second hold the two sub-samples of one host
  // sample, left in lane 0 and right in lane 1. Fixed work, no call, no branch on the data.
  __m128d process(__m128d first, __m128d second) noexcept
  {
    mNewest = (mNewest == 0 ? kRing : mNewest) - 2;
    mLine[mNewest] = second;
    mLine[mNewest + 1] = first;
    mLine[mNewest + kRing] = second;
    mLine[mNewest + kRing + 1] = first;

    const __m128d sum = korva::halfBandSumPair(mLine + mNewest + kCentre, kTapPairs);
    return _mm_mul_pd(_mm_set1_pd(2.0), sum);
  }

private:
  static constexpr int kRing = OSEQ::kRing;
  static constexpr int kCentre = OSEQ::kCentre;
  static constexpr korva::HalfBandTapPairs kTapPairs = korva::inBothLanes(OSEQ::kTaps);

  __m128d mLine[2 * kRing];  // mLine[i] == mLine[i + kRing], as in OSEQ
  int mNewest = 0;
};
