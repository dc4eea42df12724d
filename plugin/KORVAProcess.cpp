// The signal chain: per block, the smoothers and the ten section designs; per frame, the drive
// stage, the twice-rate equaliser, the decimator and the trim.
//
// How the frames are run: both channels side by side, one in each lane of an SSE2 register,
// on working copies of the filters that are written back after the block (BiquadPair,
// OSEQPair, OSAAPair: each lane is the scalar kernel to the bit). The frames go in chunks,
// stage by stage, so that the tanh calls run in a loop of their own and the filters' loops
// make no call and can overlap independent work. Every frame still meets every stage in the
// same order with the same values: the filters see the same sequence of inputs, each frame
// reads the oversampling factor before each drive pass, the drive gain for each pass and
// the master switch at its output, as one frame at a time does. Those are relaxed atomics:
// that a chunk's drive reads come before its switch reads is an order in which a concurrent
// change could have been seen anyway.
#include "KORVA.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "KORVAChunk.h"
#include "KORVADriveStage.h"
#include "KORVAEqualiser.h"
#include "OSEQPair.h"

using namespace iplug;
using namespace korva;

namespace
{

constexpr double kTwoPi = 6.283185307179586;

/** Highest section frequency, as a fraction of the twice rate. The designs have their pole at
 *  0.5 and turn unstable above it; up to 0.45 every design of the chain is stable. */
constexpr double kMaxFc = 0.45;

/** One glide step from z towards `target`; a zero or subnormal result becomes +0. */
inline double Glide(double a, double b, double z, double target) noexcept
{
  const double v = a * z + b * target;
  return (std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) == 0 ? 0.0 : v;
}

/** One step of `s` towards `target`. */
inline double Step(ParamSmoother& s, double target) noexcept
{
  s.z = Glide(s.a, s.b, s.z, target);
  return s.z;
}

/** A frequency in Hz as a fraction of the equaliser's rate, twice the host's. */
inline double SectionFc(double freqHz, double fs) noexcept { return std::min(freqHz / fs * 0.5, kMaxFc); }

/** Bell Q from its gain target: narrower as the gain grows, with a jump to 0.7 at 0 dB. */
inline double BellQ(double gainDb, double qTarget) noexcept
{
  if (gainDb > 0.0)
    return (0.125 * gainDb) * qTarget + 0.3;
  if (gainDb < 0.0)
    return (-0.125 * gainDb) * qTarget + 0.3;
  return 0.7;
}

/** Frames the decimator takes at once (OSEQPair's block form runs four calls side by side). */
constexpr int kDecimatorGroup = 4;

/** setBiquad on section c of a left/right pair, left first. A design depends on its four
 *  settings alone (for a type in range: it writes all five coefficients), so once the
 *  smoothers have settled and the right section's settings are, bit for bit, those the left
 *  one was just designed with, the left one's coefficients are the right one's design. */
inline void Design(Biquad* pair, int c, int type, double fc, double q, double gainDb) noexcept
{
  const Biquad& left = pair[0];
  Biquad& section = pair[c];
  const auto same = [](double x, double y) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y); };
  if (c != 0 && type >= kLowpass && type <= kHighShelf && left.type == type && same(left.Fc, fc) && same(left.Q, q) &&
      same(left.peakGain, gainDb))
  {
    section.type = type;
    section.Fc = fc;
    section.Q = q;
    section.peakGain = gainDb;
    section.a0 = left.a0;
    section.a1 = left.a1;
    section.a2 = left.a2;
    section.b1 = left.b1;
    section.b2 = left.b2;
    return;
  }
  section.setBiquad(type, fc, q, gainDb);
}

} // namespace

void KORVA::DesignSections(double fs) noexcept
{
  if (mShelvesOn)
  {
    mLowGainInUse = Step(mLowGainSmoother, mLowGainTarget);
    mHighGainInUse = Step(mHighGainSmoother, mHighGainTarget);
  }
  else
  {
    mLowGainInUse = 0.0;
    mHighGainInUse = 0.0;
  }

  mLowShelfQ = 10.0 / mLowFreqTarget;

  for (int c = kLeft; c <= kRight; ++c)
    Design(mLowShelf, c, kLowShelf, SectionFc(Step(mLowFreqSmoother, mLowFreqTarget), fs), mLowShelfQ, mLowGainInUse);
  for (int c = kLeft; c <= kRight; ++c)
    Design(mHighShelf, c, kHighShelf, SectionFc(Step(mHighFreqSmoother, mHighFreqTarget), fs), 0.4, mHighGainInUse);

  struct Bell
  {
    Biquad* sections;
    ParamSmoother& freq;
    ParamSmoother& q;
    ParamSmoother& gain;
    const RelaxedAtomic<double>& freqTarget;
    const RelaxedAtomic<double>& qTarget;
    const RelaxedAtomic<double>& gainTarget;
    const RelaxedAtomic<int>& on;
    double& bellQ;
    double& gainInUse;
  };

  const Bell bells[] = {
    {mLowMidBell, mLowMidFreqSmoother, mLowMidQSmoother, mLowMidGainSmoother, mLowMidFreqTarget, mLowMidQTarget,
     mLowMidGainTarget, mLowMidOn, mLowMidBellQ, mLowMidGainInUse},
    {mMidBell, mMidFreqSmoother, mMidQSmoother, mMidGainSmoother, mMidFreqTarget, mMidQTarget, mMidGainTarget, mMidOn,
     mMidBellQ, mMidGainInUse},
    {mHighMidBell, mHighMidFreqSmoother, mHighMidQSmoother, mHighMidGainSmoother, mHighMidFreqTarget, mHighMidQTarget,
     mHighMidGainTarget, mHighMidOn, mHighMidBellQ, mHighMidGainInUse},
  };

  for (const Bell& bell : bells)
  {
    const double gainTarget = bell.gainTarget;
    bell.bellQ = BellQ(gainTarget, bell.qTarget);
    bell.gainInUse = bell.on ? gainTarget : 0.0;

    for (int c = kLeft; c <= kRight; ++c)
    {
      const double freq = Step(bell.freq, bell.freqTarget);
      const double q = Step(bell.q, bell.bellQ);
      const double gain = Step(bell.gain, bell.gainInUse);
      Design(bell.sections, c, kPeak, SectionFc(freq, fs), q, gain);
    }
  }
}

void KORVA::ProcessBlock(sample** inputs, sample** outputs, int nFrames) noexcept
{
  const double fs = GetSampleRate();
  const double a = std::exp(-kTwoPi / (0.001 * fs));
  const double b = 1.0 - a;
  for (ParamSmoother* s :
       {&mLowGainSmoother, &mLowFreqSmoother, &mLowMidFreqSmoother, &mLowMidGainSmoother, &mLowMidQSmoother,
        &mMidGainSmoother, &mMidFreqSmoother, &mMidQSmoother, &mHighMidGainSmoother, &mHighMidFreqSmoother,
        &mHighMidQSmoother, &mHighGainSmoother, &mHighFreqSmoother, &mTrimSmoother})
  {
    s->a = a;
    s->b = b;
  }

  DesignSections(fs);

  int allOn = mAllOn;

  if (!allOn)
  {
    const int nChans = NChannelsConnected(kOutput);
    for (int i = 0; i < nFrames; ++i)
      for (int c = 0; c < nChans; ++c)
        outputs[c][i] = inputs[c][i];
  }
  else
  {
    // Working copies of the filters, both channels side by side, written back after the block.
    StereoEqualiser equaliser({mLowShelf, mHighShelf, mLowMidBell, mMidBell, mHighMidBell});
    DriveStage drive(mOversampleFactor, mDriveGain, mUpsampler, mDownsampler);
    OSEQPair decimator(mDecimator[kLeft], mDecimator[kRight]);
    const double trimA = mTrimSmoother.a, trimB = mTrimSmoother.b;
    double trim = mTrimSmoother.z;
    double offset = mDenormalOffset;
    // Per channel: all bits set in its lane once it has put out a value that does not fit a
    // 32-bit float, the format the host receives.
    __m128d beyondFloat = _mm_setzero_pd();

    for (int start = 0; start < nFrames; start += kChunkFrames)
    {
      const int n = std::min(kChunkFrames, nFrames - start);
      const double* inL = inputs[kLeft] + start;
      const double* inR = inputs[kRight] + start;
      double* outL = outputs[kLeft] + start;
      double* outR = outputs[kRight] + start;

      // Offset: each frame subtracts it and flips it; the output adds the flipped one back.
      __m128d driveIn[kChunkFrames];
      double offsetAfter[kChunkFrames];
      for (int i = 0; i < n; ++i)
      {
        const double d = offset;
        offset = -d;
        offsetAfter[i] = offset;
        driveIn[i] = _mm_sub_pd(Lanes(inL[i], inR[i]), _mm_set1_pd(d));
      }

      // Drive.
      __m128d driveOut[kChunkFrames];
      drive.run(driveIn, driveOut, n);

      // Equaliser at twice the rate: its results for each frame's first sub-sample (the
      // sample) and second (the zero).
      __m128d eqOutFirst[kChunkFrames], eqOutSecond[kChunkFrames];
      equaliser.process(driveOut, eqOutFirst, eqOutSecond, n);

      // Decimation and output (the trim, or the input again if processing was switched off
      // meanwhile), a few frames at a time so that the trim's glide overlaps the decimator.
      for (int group = 0; group < n; group += kDecimatorGroup)
      {
        __m128d decimated[kDecimatorGroup];
        const int m = std::min(kDecimatorGroup, n - group);
        decimator.process(eqOutFirst + group, eqOutSecond + group, decimated, m);
        for (int k = 0; k < m; ++k)
        {
          const int i = group + k;
          double l, r;
          allOn = mAllOn;
          if (allOn)
          {
            trim = Glide(trimA, trimB, trim, mTrimGain);
            l = (Left(decimated[k]) - offsetAfter[i]) * trim;
            trim = Glide(trimA, trimB, trim, mTrimGain);
            r = (Right(decimated[k]) - offsetAfter[i]) * trim;
          }
          else
          {
            // Switched off during the block: the input plus this frame's offset, to the block's end.
            l = inL[i] - offsetAfter[i];
            r = inR[i] - offsetAfter[i];
          }
          outL[i] = l; // both inputs read before either write: the buffers may be shared
          outR[i] = r;
          beyondFloat = _mm_or_pd(beyondFloat, BeyondFloatRange(Lanes(l, r)));
        }
      }
    }

    equaliser.store();
    drive.store();
    decimator.storeTo(mDecimator[kLeft], mDecimator[kRight]);
    mTrimSmoother.z = trim;
    mDenormalOffset = offset;

    const int beyond = _mm_movemask_pd(beyondFloat);
    RecoverFromOutputBeyondFloat((beyond & 1) != 0, (beyond & 2) != 0);
  }

  const int latency = allOn * mLatencyWhenOn;
  if (latency != GetLatency())
    SetLatency(latency);
}

void KORVA::ClearSectionStates(int channel) noexcept
{
  for (Biquad* pair : {mLowShelf, mHighShelf, mLowMidBell, mMidBell, mHighMidBell})
  {
    pair[channel].z1 = 0.0;
    pair[channel].z2 = 0.0;
  }
}

void KORVA::RecoverFromOutputBeyondFloat(bool left, bool right) noexcept
{
  // A channel whose output in this block did not fit a 32-bit float starts the next block from
  // states that cannot repeat it. Such an output comes out of the equaliser's recursions, whose
  // states may lie far beyond the float range while still finite, and out of the decimator that
  // holds their results: the channel's five sections and its decimator are cleared, whatever
  // they hold, as the signal in them is lost anyway. The drive's shaper bounds what its own
  // half-band filters pass on, so there only a line that is not finite is cleared: an infinity
  // in the interpolator's line meets only its non-zero taps, so the values it interpolates are
  // infinite, never NaN, and the shaper makes them finite; the infinity leaves the line by
  // itself, and clearing the line would drop the signal it holds. While the output fits,
  // nothing is touched.
  const bool beyond[2] = {left, right};
  for (int c = kLeft; c <= kRight; ++c)
  {
    if (!beyond[c])
      continue;
    ClearSectionStates(c);
    for (OSAA* pair : {mUpsampler, mDownsampler})
      if (!pair[c].isFinite())
        pair[c].clearLine();
    mDecimator[c] = OSEQ{};
  }

  // The smoothers serve both channels. One that is not finite can only have followed a target
  // that was not finite; set to its target, it recovers once the target is finite again.
  if (!left && !right)
    return;
  const std::pair<ParamSmoother*, double> smoothers[] = {
    {&mLowGainSmoother, mLowGainTarget},         {&mLowFreqSmoother, mLowFreqTarget},
    {&mLowMidFreqSmoother, mLowMidFreqTarget},   {&mLowMidGainSmoother, mLowMidGainTarget},
    {&mLowMidQSmoother, mLowMidQTarget},         {&mMidGainSmoother, mMidGainTarget},
    {&mMidFreqSmoother, mMidFreqTarget},         {&mMidQSmoother, mMidQTarget},
    {&mHighMidGainSmoother, mHighMidGainTarget}, {&mHighMidFreqSmoother, mHighMidFreqTarget},
    {&mHighMidQSmoother, mHighMidQTarget},       {&mHighGainSmoother, mHighGainTarget},
    {&mHighFreqSmoother, mHighFreqTarget},       {&mTrimSmoother, mTrimGain},
  };
  for (const auto& [s, target] : smoothers)
    if (!std::isfinite(s->z))
      s->z = target;
}

void KORVA::OnReset() noexcept
{
  // A reset puts the smoothers at their targets and often comes with a new rate: the sections'
  // states, built up through the old designs, would ring on through the new ones, louder than
  // they went in. So they are cleared too, and silence after a reset is silent from its first
  // frame, but for the chain's own offset; the sections keep their coefficients and settings.
  for (int c = kLeft; c <= kRight; ++c)
    ClearSectionStates(c);
  for (OSAA* pair : {mUpsampler, mDownsampler})
    for (int c = kLeft; c <= kRight; ++c)
      pair[c].clearLine();
  for (OSEQ& d : mDecimator)
    d = OSEQ{};

  // Gains go to their targets ungated by the switches; the bell Qs to the Q targets, not to
  // the computed bell Q.
  mLowGainSmoother.z = mLowGainTarget;
  mLowFreqSmoother.z = mLowFreqTarget;
  mLowMidFreqSmoother.z = mLowMidFreqTarget;
  mLowMidGainSmoother.z = mLowMidGainTarget;
  mLowMidQSmoother.z = mLowMidQTarget;
  mMidGainSmoother.z = mMidGainTarget;
  mMidFreqSmoother.z = mMidFreqTarget;
  mMidQSmoother.z = mMidQTarget;
  mHighMidGainSmoother.z = mHighMidGainTarget;
  mHighMidFreqSmoother.z = mHighMidFreqTarget;
  mHighMidQSmoother.z = mHighMidQTarget;
  mHighGainSmoother.z = mHighGainTarget;
  mHighFreqSmoother.z = mHighFreqTarget;
  mTrimSmoother.z = mTrimGain;
}
