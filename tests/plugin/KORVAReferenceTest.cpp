// The whole chain against the literal per-sample form built from the filter kernels and the
// chain's equations (ReferenceChain): outputs must agree to the bit.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "KORVAFixture.h"
#include "ReferenceChain.h"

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
