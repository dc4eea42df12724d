// The chain's drive stage for one block: the soft saturator on both channels side by side, at
// the host rate or, oversampled, between the interpolating and decimating half-band filters.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <optional>

#include "KORVAChunk.h"
#include "OSAA.h"
#include "OSAAPair.h"
#include "RelaxedAtomic.h"

namespace korva
{

/** The soft saturator: tanh with two small odd/even colour terms. */
inline double Shape(double v) noexcept
{
  return std::tanh(v) + (1e-6 * std::tanh(v * v) + 0.001 * std::tanh(v * (v * v)));
}

/** Shape(v) / g on both channels. */
inline __m128d ShapeOverGain(__m128d v, double g) noexcept
{
  return _mm_div_pd(Lanes(Shape(Left(v)), Shape(Right(v))), _mm_set1_pd(g));
}

/** Frames are taken one by one: the oversampling factor is read before every pass and the
 *  drive gain for every pass, from the processing targets themselves. Without oversampling a
 *  frame is shaped at once; oversampled passes are queued and run stage by stage: the
 *  interpolators, the shaper (the tanh calls), the decimating filters. The four filters are
 *  worked on as copies (OSAAPair, each lane the scalar filter to the bit), loaded at the block's
 *  first oversampled pass and written back by store(). No allocation. [audio-thread] */
class DriveStage
{
public:
  DriveStage(const RelaxedAtomic<int>& factor, const RelaxedAtomic<double>& gain, OSAA* upsamplers,
             OSAA* downsamplers) noexcept
    : mFactor(factor)
    , mGain(gain)
    , mUpsamplers(upsamplers)
    , mDownsamplers(downsamplers)
  {
  }

  /** in: n inputs (at most kChunkFrames), the host's samples minus the anti-denormal offset;
   *  out: the stage's n outputs. */
  void run(const __m128d* in, __m128d* out, int n) noexcept
  {
    mOut = out;
    for (int i = 0; i < n; ++i)
    {
      if (mFactor > 0)
      {
        loadOversamplers();
        queue(in[i], mGain, i);
        for (int pass = 1; pass < mFactor; ++pass)
          queue(_mm_setzero_pd(), mGain, kDiscard);
      }
      else
      {
        const double g = mGain;
        out[i] = ShapeOverGain(_mm_mul_pd(in[i], _mm_set1_pd(g)), g);
      }
    }
    flush();
  }

  /** Writes the oversampling filters back, if this block used them. */
  void store() const noexcept
  {
    if (mOversamplers)
    {
      mOversamplers->up.storeTo(mUpsamplers[0], mUpsamplers[1]);
      mOversamplers->down.storeTo(mDownsamplers[0], mDownsamplers[1]);
    }
  }

private:
  static constexpr int kDiscard = -1;
  static constexpr int kCapacity = 2 * kChunkFrames; // two passes a frame

  struct Oversampling
  {
    OSAAPair up;
    OSAAPair down;
  };

  /** Copies the oversampling filters in at the block's first oversampled pass. */
  void loadOversamplers() noexcept
  {
    if (!mOversamplers)
      mOversamplers.emplace(
        Oversampling{OSAAPair(mUpsamplers[0], mUpsamplers[1]), OSAAPair(mDownsamplers[0], mDownsamplers[1])});
  }

  /** One oversampled pass: the interpolators' input, the drive gain read for the pass, and
   *  the frame whose output it gives (the first pass) or kDiscard. */
  void queue(__m128d in, double g, int frame) noexcept
  {
    if (mCount == kCapacity) // only with more than two passes a frame
      flush();
    mIn[mCount] = in;
    mGains[mCount] = g;
    mFrames[mCount] = frame;
    ++mCount;
  }

  void flush() noexcept
  {
    if (mCount == 0)
      return;
    __m128d upsampled[kCapacity], downsampled[kCapacity];
    mOversamplers->up.process(mIn, upsampled, mCount);
    // Shaped in place, at twice the drive gain: the interpolator's output carries half the
    // level, every other input being a zero.
    for (int k = 0; k < mCount; ++k)
      upsampled[k] =
        ShapeOverGain(_mm_mul_pd(_mm_set1_pd(2.0), _mm_mul_pd(upsampled[k], _mm_set1_pd(mGains[k]))), mGains[k]);
    mOversamplers->down.process(upsampled, downsampled, mCount);
    for (int k = 0; k < mCount; ++k)
      if (mFrames[k] != kDiscard)
        mOut[mFrames[k]] = downsampled[k];
    mCount = 0;
  }

  const RelaxedAtomic<int>& mFactor;
  const RelaxedAtomic<double>& mGain;
  OSAA* mUpsamplers;
  OSAA* mDownsamplers;
  std::optional<Oversampling> mOversamplers;
  __m128d mIn[kCapacity];
  double mGains[kCapacity];
  int mFrames[kCapacity];
  int mCount = 0;
  __m128d* mOut = nullptr; // the current chunk's outputs
};

} // namespace korva
