// The whole chain against an independent, literal per-sample model built from the filter
// kernels and the chain's equations: outputs must agree to the bit.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "KORVAFixture.h"

namespace
{

struct RefSmoother
{
  double a = 0.9741597847140443, b = 0.025840215285955703, z = 0.0;
  double step(double t)
  {
    double v = a * z + b * t;
    if ((std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) == 0)
      v = 0.0;
    return z = v;
  }
};

/** The chain written out step by step, the way it is described, with nothing shared with KORVA
 *  but the three filter kernels. */
struct ReferenceChain
{
  double p[kNumParams] = {};

  double trim, drive, lowGain, lowFreq, lmGain, lmFreq, lmQ, mGain, mFreq, mQ, hmGain, hmFreq, hmQ, hGain, hFreq;
  int allOn, shelvesOn, lmOn, mOn, hmOn, factor = 0, latencyOn = 16;

  RefSmoother sLowGain, sLowFreq, sLmFreq, sLmGain, sLmQ, sMGain, sMFreq, sMQ, sHmGain, sHmFreq, sHmQ, sHGain,
    sHFreq, sTrim;
  Biquad ls[2], hs[2], lm[2], mb[2], hm[2];
  OSAA up[2], down[2];
  OSEQ dec[2];
  double offset = 1e-15;
  int latency = 0;

  void map()
  {
    trim = ::exp10(p[kTrim] / 20.0);
    lowGain = p[kLowGain];
    lowFreq = p[kLowFreq] / 5.0;
    lmGain = p[kLowMidGain];
    lmFreq = p[kLowMidFreq];
    lmQ = p[kLowMidQ] / 3.0;
    hmGain = p[kHighMidGain];
    hmFreq = p[kHighMidFreq] * 1000.0;
    hmQ = p[kHighMidQ] / 3.0;
    hGain = p[kHighGain];
    hFreq = p[kHighFreq] * 1200.0;
    mGain = p[kMidGain];
    mFreq = p[kMidFreq];
    mQ = p[kMidQ] / 3.0;
    drive = ::exp10(((p[kDrive] - 0.0) / (24.0 - 0.0) * (24.0 - -24.0) + -24.0) / 20.0);
    allOn = int(p[kAllBypass]);
    shelvesOn = int(p[kLFHFBypass]);
    lmOn = int(p[kLowMidBypass]);
    mOn = int(p[kMidBypass]);
    hmOn = int(p[kHighMidBypass]);
    factor = int(p[kOversampling]) == 1 ? 2 : 0;
    latencyOn = factor ? 80 : 16;
  }

  void reset()
  {
    for (OSAA* f : {&up[0], &up[1], &down[0], &down[1]})
      f->clearLine();
    dec[0] = OSEQ{};
    dec[1] = OSEQ{};
    sLowGain.z = lowGain; sLowFreq.z = lowFreq; sLmFreq.z = lmFreq; sLmGain.z = lmGain; sLmQ.z = lmQ;
    sMGain.z = mGain; sMFreq.z = mFreq; sMQ.z = mQ; sHmGain.z = hmGain; sHmFreq.z = hmFreq; sHmQ.z = hmQ;
    sHGain.z = hGain; sHFreq.z = hFreq; sTrim.z = trim;
  }

  static double S(double v) { return std::tanh(v) + (1e-6 * std::tanh(v * v) + 0.001 * std::tanh(v * (v * v))); }

  static double bellQ(double g, double q) { return g > 0 ? (0.125 * g) * q + 0.3 : g < 0 ? (-0.125 * g) * q + 0.3 : 0.7; }

  /** After every block: a non-finite state is cleared (the sections' recursions, the
   *  half-band lines) or set to its target (the smoothers); finite ones are left alone. */
  void recover()
  {
    for (Biquad* b : {&ls[0], &ls[1], &hs[0], &hs[1], &lm[0], &lm[1], &mb[0], &mb[1], &hm[0], &hm[1]})
      if (!(std::isfinite(b->z1) && std::isfinite(b->z2) && std::isfinite(b->a0) && std::isfinite(b->a1) &&
            std::isfinite(b->a2) && std::isfinite(b->b1) && std::isfinite(b->b2)))
        b->z1 = b->z2 = 0.0;
    for (OSAA* f : {&up[0], &up[1], &down[0], &down[1]})
      if (!f->isFinite())
        f->clearLine();
    for (OSEQ* d : {&dec[0], &dec[1]})
      if (!d->isFinite())
        *d = OSEQ{};
    const std::pair<RefSmoother*, double> targets[] = {
      {&sLowGain, lowGain}, {&sLowFreq, lowFreq}, {&sLmFreq, lmFreq}, {&sLmGain, lmGain}, {&sLmQ, lmQ},
      {&sMGain, mGain},     {&sMFreq, mFreq},     {&sMQ, mQ},         {&sHmGain, hmGain}, {&sHmFreq, hmFreq},
      {&sHmQ, hmQ},         {&sHGain, hGain},     {&sHFreq, hFreq},   {&sTrim, trim}};
    for (const auto& [s, t] : targets)
      if (!std::isfinite(s->z))
        s->z = t;
  }

  void process(const double* inL, const double* inR, double* outL, double* outR, int n, double fs)
  {
    run(inL, inR, outL, outR, n, fs);
    recover();
  }

  void run(const double* inL, const double* inR, double* outL, double* outR, int n, double fs)
  {
    const double a = std::exp(-6.283185307179586 / (0.001 * fs));
    for (RefSmoother* s : {&sLowGain, &sLowFreq, &sLmFreq, &sLmGain, &sLmQ, &sMGain, &sMFreq, &sMQ, &sHmGain,
                           &sHmFreq, &sHmQ, &sHGain, &sHFreq, &sTrim})
    {
      s->a = a;
      s->b = 1.0 - a;
    }
    double lowIn = 0, highIn = 0;
    if (shelvesOn)
    {
      lowIn = sLowGain.step(lowGain);
      highIn = sHGain.step(hGain);
    }
    const double lowQ = 10.0 / lowFreq;
    for (int c = 0; c < 2; ++c)
      ls[c].setBiquad(kLowShelf, sLowFreq.step(lowFreq) / fs * 0.5, lowQ, lowIn);
    for (int c = 0; c < 2; ++c)
      hs[c].setBiquad(kHighShelf, sHFreq.step(hFreq) / fs * 0.5, 0.4, highIn);

    auto bell = [&](Biquad* sec, RefSmoother& sf, RefSmoother& sq, RefSmoother& sg, double f, double q, double g, int on) {
      const double qIn = bellQ(g, q);
      const double gIn = on ? g : 0.0;
      for (int c = 0; c < 2; ++c)
      {
        const double fc = sf.step(f) / fs * 0.5;
        const double qq = sq.step(qIn);
        const double gg = sg.step(gIn);
        sec[c].setBiquad(kPeak, fc, qq, gg);
      }
    };
    bell(lm, sLmFreq, sLmQ, sLmGain, lmFreq, lmQ, lmGain, lmOn);
    bell(mb, sMFreq, sMQ, sMGain, mFreq, mQ, mGain, mOn);
    bell(hm, sHmFreq, sHmQ, sHmGain, hmFreq, hmQ, hmGain, hmOn);

    if (!allOn)
    {
      for (int i = 0; i < n; ++i)
      {
        outL[i] = inL[i];
        outR[i] = inR[i];
      }
      latency = 0;
      return;
    }

    for (int i = 0; i < n; ++i)
    {
      const double d = offset;
      offset = -d;
      double x[2] = {inL[i] - d, inR[i] - d}, w[2];
      for (int c = 0; c < 2; ++c)
      {
        if (factor > 0)
        {
          w[c] = down[c].process(S(2.0 * (up[c].process(x[c]) * drive)) / drive);
          down[c].process(S(2.0 * (up[c].process(0.0) * drive)) / drive);
        }
        else
        {
          w[c] = S(x[c] * drive) / drive;
        }
      }
      double o[2];
      for (int c = 0; c < 2; ++c)
      {
        Biquad* chain[] = {&ls[c], &hs[c], &lm[c], &mb[c], &hm[c]};
        float s0 = float(w[c]), s1 = 0.0f;
        for (Biquad* b : chain)
          s0 = b->process(s0);
        for (Biquad* b : chain)
          s1 = b->process(s1);
        o[c] = dec[c].process(s0, s1);
      }
      outL[i] = (o[0] + d) * sTrim.step(trim);
      outR[i] = (o[1] + d) * sTrim.step(trim);
    }
    latency = latencyOn;
  }
};

} // namespace

TEST_F(KORVAFixture, ChainMatchesTheReferenceToTheBit)
{
  constexpr double fs = 44100.0;
  inspect.ConnectChannels(2, 2);
  inspect.SetSampleRate(fs);

  ReferenceChain ref;
  for (int i = 0; i < kNumParams; ++i)
    ref.p[i] = plug->GetParam(i)->Value();
  ref.map();

  auto set = [&](int idx, double v) {
    Set(idx, v);
    ref.p[idx] = plug->GetParam(idx)->Value();
    ref.map();
  };

  const double settings[][2] = {
    {kLowGain, 6.5}, {kLowFreq, 80}, {kLowMidGain, -4}, {kLowMidFreq, 350}, {kLowMidQ, 1.2},
    {kMidGain, 3}, {kMidFreq, 1200}, {kMidQ, 4}, {kHighMidGain, -6}, {kHighMidFreq, 5.5},
    {kHighMidQ, 0.9}, {kHighGain, 9}, {kHighFreq, 25}, {kDrive, 18}, {kTrim, -3},
  };
  for (const auto& s : settings)
    set(int(s[0]), s[1]);
  plug->OnReset();
  ref.reset();

  // Block sizes around the chain's internal run lengths (1 to 5, 63 to 65, 127 to 129, the
  // host's 512), the switches and oversampling toggled between blocks of odd sizes, and
  // non-finite input that the chain must recover from.
  enum Input { kSignal, kNaNAt, kInfAt };
  struct Step { int frames; int param; double value; Input input = kSignal; int at = 0; };
  const Step script[] = {
    {512, -1, 0}, {100, kOversampling, 1}, {512, -1, 0}, {7, kLowMidBypass, 0}, {300, kLFHFBypass, 0},
    {64, kTrim, 6}, {1, kDrive, -10}, {256, kLFHFBypass, 1}, {128, kAllBypass, 0}, {50, kAllBypass, 1},
    {0, kMidGain, -12}, {333, kOversampling, 0}, {512, kHighFreq, 2.5}, {200, kLowMidBypass, 1},
    {1, -1, 0}, {2, -1, 0}, {3, kOversampling, 1}, {4, -1, 0}, {5, -1, 0}, {63, -1, 0}, {65, -1, 0},
    {1, kOversampling, 0}, {129, -1, 0}, {127, kOversampling, 1}, {64, -1, 0}, {1, -1, 0},
    {97, -1, 0, kNaNAt, 40}, {300, -1, 0}, {70, kOversampling, 0}, {33, -1, 0, kInfAt, 32}, {512, -1, 0},
    {129, kMidBypass, 0}, {65, kOversampling, 1}, {200, -1, 0, kNaNAt, 0}, {512, -1, 0}, {255, kHighMidBypass, 0},
  };

  // Same double, or both NaN (the payload a NaN carries is not part of the result).
  auto sameOutputs = [](const std::vector<double>& a, const std::vector<double>& b) -> testing::AssertionResult {
    for (size_t i = 0; i < a.size(); ++i)
      if (!(std::isnan(a[i]) && std::isnan(b[i])) && std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i]))
        return testing::AssertionFailure() << "frame " << i << ": " << a[i] << " vs " << b[i];
    return testing::AssertionSuccess();
  };

  uint32_t seed = 7;
  std::vector<double> inL, inR, outL, outR, refL, refR;
  int stepNo = 0;
  for (const Step& s : script)
  {
    SCOPED_TRACE(testing::Message() << "step " << stepNo++ << ", " << s.frames << " frames");
    if (s.param >= 0)
      set(s.param, s.value);
    const size_t n = static_cast<size_t>(s.frames);
    inL.resize(n); inR.resize(n); outL.assign(n, 0); outR.assign(n, 0); refL.assign(n, 0); refR.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
    {
      seed = seed * 1664525u + 1013904223u;
      inL[i] = std::sin(0.01 * double(i)) * 0.8 + ((seed >> 9) / double(1 << 23) - 0.5) * 0.1;
      inR[i] = std::cos(0.003 * double(i)) * 0.5;
    }
    if (s.input == kNaNAt)
      inL[size_t(s.at)] = std::numeric_limits<double>::quiet_NaN();
    if (s.input == kInfAt)
      inR[size_t(s.at)] = -std::numeric_limits<double>::infinity();
    double* ins[] = {inL.data(), inR.data()};
    double* outs[] = {outL.data(), outR.data()};
    plug->ProcessBlock(ins, outs, s.frames);
    ref.process(inL.data(), inR.data(), refL.data(), refR.data(), s.frames, fs);

    ASSERT_TRUE(sameOutputs(outL, refL)) << "left";
    ASSERT_TRUE(sameOutputs(outR, refR)) << "right";
    ASSERT_EQ(plug->GetLatency(), ref.latency);
  }
  // The script did reach the paths it is meant to: the last blocks came out finite again.
  for (size_t i = 0; i < outL.size(); ++i)
    ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << "frame " << i;
}
