// The chain's equaliser for one block: the five left/right section pairs in chain order (low
// shelf, high shelf, low-mid, mid, high-mid bell) at twice the host rate, both channels side by
// side.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <array>

#include "Biquad.h"
#include "BiquadPair.h"
#include "KORVAChunk.h"

namespace korva
{

/** A working copy of the ten sections, loaded at the block's start and written back by store();
 *  between the two, the sections themselves must not change. Each lane is the scalar section to
 *  the bit (BiquadPair). Value type, no allocation. [audio-thread] */
class StereoEqualiser
{
public:
  static constexpr int kSections = 5;

  /** Each entry points at a left and right pair of sections, in chain order. */
  explicit StereoEqualiser(const std::array<Biquad*, kSections>& pairs) noexcept
    : mPairs(pairs)
    , mSections{BiquadPair(pairs[0][0], pairs[0][1]), BiquadPair(pairs[1][0], pairs[1][1]),
                BiquadPair(pairs[2][0], pairs[2][1]), BiquadPair(pairs[3][0], pairs[3][1]),
                BiquadPair(pairs[4][0], pairs[4][1])}
  {
  }

  /** n host samples (at most kChunkFrames) at twice the rate: each in[i] rounded to single
   *  precision through the five sections, then a zero through them; outFirst[i] and
   *  outSecond[i] are the last section's results for the two sub-samples.
   *
   *  The sections form a cascade without feedback: what a section computes depends only on
   *  the inputs it has taken, in their order. So section k may take frame i while section
   *  k + 1 takes frame i - 1: every section still takes every frame's two sub-samples in
   *  order, with the same values, and the five recursions overlap instead of waiting on
   *  each other. */
  void process(const __m128d* in, __m128d* outFirst, __m128d* outSecond, int n) noexcept
  {
    __m128 s0[kChunkFrames], s1[kChunkFrames]; // each frame's two sub-samples between sections
    for (int i = 0; i < n; ++i)
      s0[i] = _mm_cvtpd_ps(in[i]);

    // At step t section k takes frame t - k. From step kSections - 1 to n - 1 every section
    // has a frame; the steps before and after fill and drain the cascade.
    auto take = [&](int k, int i) {
      s0[i] = mSections[k].process(s0[i]);
      s1[i] = k == 0 ? mSections[0].processZero() : mSections[k].process(s1[i]);
    };
    auto edgeStep = [&](int t) {
      for (int k = std::max(0, t - n + 1); k <= std::min(kSections - 1, t); ++k)
        take(k, t - k);
    };
    constexpr int kFull = kSections - 1;
    for (int t = 0; t < kFull; ++t)
      edgeStep(t);
    for (int t = kFull; t < n; ++t)
    {
      take(0, t);
      take(1, t - 1);
      take(2, t - 2);
      take(3, t - 3);
      take(4, t - 4);
    }
    for (int t = std::max(n, kFull); t < n + kFull; ++t)
      edgeStep(t);

    for (int i = 0; i < n; ++i)
    {
      outFirst[i] = _mm_cvtps_pd(s0[i]);
      outSecond[i] = _mm_cvtps_pd(s1[i]);
    }
  }

  /** Writes the sections' state back. */
  void store() const noexcept
  {
    for (int k = 0; k < kSections; ++k)
      mSections[k].storeTo(mPairs[k][0], mPairs[k][1]);
  }

private:
  std::array<Biquad*, kSections> mPairs;
  BiquadPair mSections[kSections];
};

} // namespace korva
