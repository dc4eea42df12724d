// The signal chain: per block, the smoothers and the ten section designs; per frame, the drive
// stage, the twice-rate equaliser, the decimator and the trim.
#include "KORVA.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

using namespace iplug;

namespace
{

constexpr double kTwoPi = 6.283185307179586;

/** Highest section frequency, as a fraction of the twice rate. The designs have their pole at
 *  0.5 and turn unstable above it; up to 0.45 every design of the chain is stable. */
constexpr double kMaxFc = 0.45;

/** One step towards `target`; a zero or subnormal result is stored as +0. */
inline double Step(ParamSmoother& s, double target) noexcept
{
  double v = s.a * s.z + s.b * target;
  if ((std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) == 0)
    v = 0.0;
  s.z = v;
  return v;
}

/** A frequency in Hz as a fraction of the equaliser's rate, twice the host's. */
inline double SectionFc(double freqHz, double fs) noexcept
{
  return std::min(freqHz / fs * 0.5, kMaxFc);
}

/** Bell Q from its gain target: narrower as the gain grows, with a jump to 0.7 at 0 dB. */
inline double BellQ(double gainDb, double qTarget) noexcept
{
  if (gainDb > 0.0)
    return (0.125 * gainDb) * qTarget + 0.3;
  if (gainDb < 0.0)
    return (-0.125 * gainDb) * qTarget + 0.3;
  return 0.7;
}

/** The soft saturator: tanh with two small odd/even colour terms. */
inline double Shape(double v) noexcept
{
  return std::tanh(v) + (1e-6 * std::tanh(v * v) + 0.001 * std::tanh(v * (v * v)));
}

/** The five sections of one channel, on one twice-rate sub-sample. */
inline float Equalise(Biquad& lowShelf, Biquad& highShelf, Biquad& lowMid, Biquad& mid, Biquad& highMid,
                      float s) noexcept
{
  s = lowShelf.process(s);
  s = highShelf.process(s);
  s = lowMid.process(s);
  s = mid.process(s);
  return highMid.process(s);
}

inline bool AllFinite(const double* values, size_t n) noexcept
{
  // x * 0 is NaN exactly when x is not finite; the sum of the products tells for the lot.
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i)
    sum += values[i] * 0.0;
  return sum == 0.0;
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

  for (Biquad& section : mLowShelf)
    section.setBiquad(kLowShelf, SectionFc(Step(mLowFreqSmoother, mLowFreqTarget), fs), mLowShelfQ, mLowGainInUse);
  for (Biquad& section : mHighShelf)
    section.setBiquad(kHighShelf, SectionFc(Step(mHighFreqSmoother, mHighFreqTarget), fs), 0.4, mHighGainInUse);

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
    {mLowMidBell, mLowMidFreqSmoother, mLowMidQSmoother, mLowMidGainSmoother, mLowMidFreqTarget,
     mLowMidQTarget, mLowMidGainTarget, mLowMidOn, mLowMidBellQ, mLowMidGainInUse},
    {mMidBell, mMidFreqSmoother, mMidQSmoother, mMidGainSmoother, mMidFreqTarget, mMidQTarget,
     mMidGainTarget, mMidOn, mMidBellQ, mMidGainInUse},
    {mHighMidBell, mHighMidFreqSmoother, mHighMidQSmoother, mHighMidGainSmoother, mHighMidFreqTarget,
     mHighMidQTarget, mHighMidGainTarget, mHighMidOn, mHighMidBellQ, mHighMidGainInUse},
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
      bell.sections[c].setBiquad(kPeak, SectionFc(freq, fs), q, gain);
    }
  }
}

void KORVA::ProcessBlock(sample** inputs, sample** outputs, int nFrames)
{
  const double fs = GetSampleRate();
  const double a = std::exp(-kTwoPi / (0.001 * fs));
  const double b = 1.0 - a;
  for (ParamSmoother* s : {&mLowGainSmoother, &mLowFreqSmoother, &mLowMidFreqSmoother, &mLowMidGainSmoother,
                           &mLowMidQSmoother, &mMidGainSmoother, &mMidFreqSmoother, &mMidQSmoother,
                           &mHighMidGainSmoother, &mHighMidFreqSmoother, &mHighMidQSmoother, &mHighGainSmoother,
                           &mHighFreqSmoother, &mTrimSmoother})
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
    for (int i = 0; i < nFrames; ++i)
    {
      const double inL = inputs[kLeft][i];
      const double inR = inputs[kRight][i];

      const double d = mDenormalOffset;
      mDenormalOffset = -d;
      const double xL = inL - d;
      const double xR = inR - d;

      double wL, wR;
      if (mOversampleFactor > 0)
      {
        double g = mDriveGain;
        const double vL = 2.0 * (mUpsampler[kLeft].process(xL) * g);
        const double vR = 2.0 * (mUpsampler[kRight].process(xR) * g);
        wL = mDownsampler[kLeft].process(Shape(vL) / g);
        wR = mDownsampler[kRight].process(Shape(vR) / g);

        for (int pass = 1; pass < mOversampleFactor; ++pass)
        {
          g = mDriveGain;
          const double zL = 2.0 * (mUpsampler[kLeft].process(0.0) * g);
          const double zR = 2.0 * (mUpsampler[kRight].process(0.0) * g);
          mDownsampler[kLeft].process(Shape(zL) / g);
          mDownsampler[kRight].process(Shape(zR) / g);
        }
      }
      else
      {
        const double g = mDriveGain;
        wL = Shape(xL * g) / g;
        wR = Shape(xR * g) / g;
      }

      const float e0L = Equalise(mLowShelf[kLeft], mHighShelf[kLeft], mLowMidBell[kLeft], mMidBell[kLeft],
                                 mHighMidBell[kLeft], static_cast<float>(wL));
      const float e1L = Equalise(mLowShelf[kLeft], mHighShelf[kLeft], mLowMidBell[kLeft], mMidBell[kLeft],
                                 mHighMidBell[kLeft], 0.0f);
      const float e0R = Equalise(mLowShelf[kRight], mHighShelf[kRight], mLowMidBell[kRight], mMidBell[kRight],
                                 mHighMidBell[kRight], static_cast<float>(wR));
      const float e1R = Equalise(mLowShelf[kRight], mHighShelf[kRight], mLowMidBell[kRight], mMidBell[kRight],
                                 mHighMidBell[kRight], 0.0f);

      const double oL = mDecimator[kLeft].process(e0L, e1L);
      const double oR = mDecimator[kRight].process(e0R, e1R);

      allOn = mAllOn;
      if (allOn)
      {
        outputs[kLeft][i] = (oL - mDenormalOffset) * Step(mTrimSmoother, mTrimGain);
        outputs[kRight][i] = (oR - mDenormalOffset) * Step(mTrimSmoother, mTrimGain);
      }
      else
      {
        // Switched off during the block: the input plus this frame's offset, to the block's end.
        outputs[kLeft][i] = inL - mDenormalOffset;
        outputs[kRight][i] = inR - mDenormalOffset;
      }
    }
  }

  ClearNonFiniteState();

  const int latency = allOn * mLatencyWhenOn;
  if (latency != GetLatency())
    SetLatency(latency);
}

void KORVA::ClearNonFiniteState() noexcept
{
  // A NaN or infinity that got into a recursion would keep the instance silent for good. Only
  // states that are no longer finite are touched, so a finite signal is unaffected.
  for (Biquad* pair : {mLowShelf, mHighShelf, mLowMidBell, mMidBell, mHighMidBell})
  {
    for (int c = kLeft; c <= kRight; ++c)
    {
      Biquad& s = pair[c];
      const double state[] = {s.z1, s.z2, s.a0, s.a1, s.a2, s.b1, s.b2};
      if (!AllFinite(state, std::size(state)))
      {
        s.z1 = 0.0;
        s.z2 = 0.0;
      }
    }
  }

  for (OSAA* pair : {mUpsampler, mDownsampler})
    for (int c = kLeft; c <= kRight; ++c)
      if (!pair[c].isFinite())
        pair[c].clearLine();

  for (OSEQ& d : mDecimator)
    if (!d.isFinite())
      d = OSEQ{};

  const std::pair<ParamSmoother*, double> smoothers[] = {
    {&mLowGainSmoother, mLowGainTarget},       {&mLowFreqSmoother, mLowFreqTarget},
    {&mLowMidFreqSmoother, mLowMidFreqTarget}, {&mLowMidGainSmoother, mLowMidGainTarget},
    {&mLowMidQSmoother, mLowMidQTarget},       {&mMidGainSmoother, mMidGainTarget},
    {&mMidFreqSmoother, mMidFreqTarget},       {&mMidQSmoother, mMidQTarget},
    {&mHighMidGainSmoother, mHighMidGainTarget}, {&mHighMidFreqSmoother, mHighMidFreqTarget},
    {&mHighMidQSmoother, mHighMidQTarget},     {&mHighGainSmoother, mHighGainTarget},
    {&mHighFreqSmoother, mHighFreqTarget},     {&mTrimSmoother, mTrimGain},
  };
  for (const auto& [s, target] : smoothers)
    if (!std::isfinite(s->z))
      s->z = target;
}

void KORVA::OnReset()
{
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
