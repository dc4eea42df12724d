// The whole chain against the literal per-sample form built from the filter kernels and the
// chain's equations (ReferenceChain): outputs must agree to the bit.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "KORVAFixture.h"
#include "ReferenceChain.h"

namespace korva::test
{

namespace
{

/** Every section on at a non-zero gain, the drive well into the shaper. */
constexpr double kSettings[][2] = {
  {kLowGain, 6.5},  {kLowFreq, 80},   {kLowMidGain, -4}, {kLowMidFreq, 350}, {kLowMidQ, 1.2},
  {kMidGain, 3},    {kMidFreq, 1200}, {kMidQ, 4},        {kHighMidGain, -6}, {kHighMidFreq, 5.5},
  {kHighMidQ, 0.9}, {kHighGain, 9},   {kHighFreq, 25},   {kDrive, 18},       {kTrim, -3},
};

/** Same double, or both NaN (the payload a NaN carries is not part of the result). */
bool Same(double a, double b)
{
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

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

  for (const auto& s : kSettings)
    set(int(s[0]), s[1]);
  plug->OnReset();
  ref.reset();

  // Block sizes around the chain's internal run lengths (1 to 5, 63 to 65, 127 to 129, the
  // host's 512), the switches and oversampling toggled between blocks of odd sizes, a reset
  // while the equaliser rings, non-finite input and an equaliser ringing beyond the float
  // range, which the chain must recover from.
  enum Input
  {
    kSignal,
    kNaNAt,
    kInfAt,
    kResetFirst,
    kBeyondFloat // the left low shelf's state set to ring at 6e37: finite doubles throughout
  };
  struct Step
  {
    int frames;
    int param;
    double value;
    Input input = kSignal;
    int at = 0;
  };
  const Step script[] = {
    {512, -1, 0},
    {100, kOversampling, 1},
    {512, -1, 0},
    {7, kLowMidBypass, 0},
    {300, kLFHFBypass, 0},
    {64, kTrim, 6},
    {1, kDrive, -10},
    {256, kLFHFBypass, 1},
    {128, kAllBypass, 0},
    {50, kAllBypass, 1},
    {0, kMidGain, -12},
    {333, kOversampling, 0},
    {512, kHighFreq, 2.5},
    {200, kLowMidBypass, 1},
    {1, -1, 0},
    {2, -1, 0},
    {3, kOversampling, 1},
    {4, -1, 0},
    {5, -1, 0},
    {63, -1, 0},
    {65, -1, 0},
    {1, kOversampling, 0},
    {129, -1, 0},
    {127, kOversampling, 1},
    {64, -1, 0},
    {1, -1, 0},
    {97, -1, 0, kNaNAt, 40},
    {300, -1, 0},
    {90, -1, 0, kResetFirst},
    {70, kOversampling, 0},
    {33, -1, 0, kInfAt, 32},
    {512, -1, 0},
    {100, kTrim, 12, kBeyondFloat},
    {64, kTrim, 6},
    {129, kMidBypass, 0},
    {65, kOversampling, 1},
    {200, -1, 0, kNaNAt, 0},
    {512, -1, 0},
    {255, kHighMidBypass, 0},
  };

  auto sameOutputs = [](const std::vector<double>& a, const std::vector<double>& b) -> testing::AssertionResult {
    for (size_t i = 0; i < a.size(); ++i)
      if (!Same(a[i], b[i]))
        return testing::AssertionFailure() << "frame " << i << ": " << a[i] << " vs " << b[i];
    return testing::AssertionSuccess();
  };

  uint32_t seed = 7;
  bool afterBeyondFloat = false;
  std::vector<double> inL, inR, outL, outR, refL, refR;
  int stepNo = 0;
  for (const Step& s : script)
  {
    SCOPED_TRACE(testing::Message() << "step " << stepNo++ << ", " << s.frames << " frames");
    if (s.param >= 0)
      set(s.param, s.value);
    const size_t n = static_cast<size_t>(s.frames);
    inL.resize(n);
    inR.resize(n);
    outL.assign(n, 0);
    outR.assign(n, 0);
    refL.assign(n, 0);
    refR.assign(n, 0);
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
    if (s.input == kResetFirst)
    {
      plug->OnReset();
      ref.reset();
    }
    if (s.input == kBeyondFloat)
    {
      // As if the shelf had put out 6e37 for a while: it goes on near that level, which the
      // sections after it keep within the float range, while the decimator's sum of their
      // results, times the trim, lies beyond it.
      Biquad& shelf = *inspect.Sections()[0];
      shelf.z1 = ref.ls[0].z1 = 6e37;
      shelf.z2 = ref.ls[0].z2 = -shelf.b2 * 6e37;
    }
    double* ins[] = {inL.data(), inR.data()};
    double* outs[] = {outL.data(), outR.data()};
    plug->ProcessBlock(ins, outs, s.frames);
    ref.process(inL.data(), inR.data(), refL.data(), refR.data(), s.frames, fs);

    ASSERT_TRUE(sameOutputs(outL, refL)) << "left";
    ASSERT_TRUE(sameOutputs(outR, refR)) << "right";
    ASSERT_EQ(plug->GetLatency(), ref.latency);
    if (s.input == kBeyondFloat)
    {
      // The step reaches the path it is meant to, and the next block is back in range.
      ASSERT_TRUE(std::any_of(outL.begin(), outL.end(), [](double v) {
        return std::isfinite(v) && std::fabs(v) > double(std::numeric_limits<float>::max());
      }));
      afterBeyondFloat = true;
    }
    else if (afterBeyondFloat)
    {
      for (double v : outL)
        ASSERT_LE(std::fabs(v), 2.0);
      afterBeyondFloat = false;
    }
  }
  // The script did reach the paths it is meant to: the last blocks came out finite again.
  for (size_t i = 0; i < outL.size(); ++i)
    ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << "frame " << i;
}

TEST_F(KORVAFixture, ASingleNonFiniteSampleNearABlocksEndChangesNothingTheChainAbsorbs)
{
  // One +inf, -inf or NaN input sample at each of the last 72 frames of a block (the
  // oversampling interpolator holds an input for 64.5 frames), with oversampling off and on,
  // in mono and in stereo (where it goes to the left or the right channel). Per channel:
  // - as long as the chain without any clearing keeps the output finite, KORVA's output is
  //   that chain's to the bit (an infinity the drive shapes into a finite value must change
  //   nothing, also while it still sits in the interpolator when a block ends);
  // - once KORVA's output was not finite in a block, every later block is finite again;
  // - everywhere, KORVA's output is the literal chain's with its recovery.
  constexpr double fs = 48000.0;
  constexpr int kBlocks[] = {150, 100, 64, 64, 64};
  constexpr int kHit = 1; // the block that takes the value
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct
  {
    const char* name;
    double value;
  } values[] = {{"+inf", kInf}, {"-inf", -kInf}, {"NaN", std::numeric_limits<double>::quiet_NaN()}};

  auto runCase = [&](double value, int oversampling, bool stereo, int fromEnd) -> testing::AssertionResult {
    auto korva = std::make_unique<KORVA>(MakeInstanceInfo());
    KORVAInspector k{*korva};
    k.ConnectChannels(stereo ? 2 : 1, stereo ? 2 : 1);
    k.SetSampleRate(fs);
    auto set = [&](int idx, double v) {
      korva->GetParam(idx)->Set(v);
      korva->OnParamChange(idx);
    };
    for (const auto& s : kSettings)
      set(int(s[0]), s[1]);
    set(kOversampling, oversampling);
    korva->OnReset();

    ReferenceChain bare, recovering; // the chain without any clearing; with the recovery
    for (ReferenceChain* r : {&bare, &recovering})
    {
      for (int i = 0; i < kNumParams; ++i)
        r->p[i] = korva->GetParam(i)->Value();
      r->map();
      r->reset();
    }

    const int hitChannel = stereo ? fromEnd % 2 : 0;
    const int channels = stereo ? 2 : 1; // in mono, channel 1 is the platform's scratch: zeros in
    bool bareFinite[2] = {true, true}, korvaWasNonFinite[2] = {false, false};
    int frame = 0;
    for (int b = 0; b < int(std::size(kBlocks)); ++b)
    {
      const size_t n = size_t(kBlocks[b]);
      std::vector<double> in[2] = {std::vector<double>(n), std::vector<double>(n, 0.0)};
      for (size_t i = 0; i < n; ++i, ++frame)
      {
        in[0][i] = std::sin(0.01 * frame) * 0.8;
        if (stereo)
          in[1][i] = std::cos(0.003 * frame) * 0.5;
      }
      if (b == kHit)
        in[hitChannel][n - size_t(fromEnd)] = value;

      std::vector<double> out[2], bareOut[2], recOut[2];
      for (int c = 0; c < 2; ++c)
        out[c] = bareOut[c] = recOut[c] = std::vector<double>(n, 0.0);
      double* ins[] = {in[0].data(), in[1].data()};
      double* outs[] = {out[0].data(), out[1].data()};
      korva->ProcessBlock(ins, outs, int(n));
      bare.run(in[0].data(), in[1].data(), bareOut[0].data(), bareOut[1].data(), int(n), fs);
      recovering.process(in[0].data(), in[1].data(), recOut[0].data(), recOut[1].data(), int(n), fs);

      for (int c = 0; c < channels; ++c)
      {
        bool nonFinite = false;
        for (size_t i = 0; i < n; ++i)
        {
          const double v = out[c][i];
          const auto where = [&] {
            return testing::Message() << "channel " << c << ", block " << b << ", frame " << i;
          };
          bareFinite[c] = bareFinite[c] && std::isfinite(bareOut[c][i]);
          if (bareFinite[c] && !Same(v, bareOut[c][i]))
            return testing::AssertionFailure() << where() << ": " << v << ", without clearing " << bareOut[c][i];
          if (korvaWasNonFinite[c] && !std::isfinite(v))
            return testing::AssertionFailure() << where() << ": still " << v;
          if (!Same(v, recOut[c][i]))
            return testing::AssertionFailure() << where() << ": " << v << ", the literal chain " << recOut[c][i];
          nonFinite = nonFinite || !std::isfinite(v);
        }
        korvaWasNonFinite[c] = korvaWasNonFinite[c] || nonFinite;
      }
    }
    // An infinity alone never makes the chain's output non-finite: the shaper bounds it.
    if (std::isinf(value) && !(bareFinite[0] && bareFinite[1]))
      return testing::AssertionFailure() << "the chain without clearing went non-finite";
    return testing::AssertionSuccess();
  };

  for (const auto& v : values)
    for (int oversampling : {0, 1})
      for (bool stereo : {false, true})
        for (int fromEnd = 1; fromEnd <= 72; ++fromEnd)
          EXPECT_TRUE(runCase(v.value, oversampling, stereo, fromEnd))
            << v.name << ", oversampling " << oversampling << (stereo ? ", stereo" : ", mono") << ", frame " << fromEnd
            << " from the block's end";
}

} // namespace korva::test
