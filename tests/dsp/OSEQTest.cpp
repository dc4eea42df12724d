// OSEQ, the 2:1 half-band decimator: exact impulse and DC responses from a new and from a
// cleared decimator, and its pass- and stopband on sines.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "OSEQ.h"
#include "ShiftingFirs.h"
#include "TestSignals.h"

namespace korva::test
{

namespace
{

// --- Exact responses, each from a new decimator and from one cleared after use.

struct Start
{
  const char* name;
  OSEQ (*make)();
};

void PrintTo(const Start& row, std::ostream* os) { *os << row.name; }

const Start kStarts[] = {
  {"New", [] { return OSEQ{}; }},
  {"Cleared",
   [] {
     OSEQ d;
     for (int i = 0; i < 1000; ++i)
       d.process(noise(2 * i), noise(2 * i + 1));
     d = OSEQ{};
     return d;
   }},
};

class OSEQFromStart : public testing::TestWithParam<Start>
{
};

// A first sub-sample reaches the output through the centre tap alone, with weight exactly 1,
// 16 calls later.
TEST_P(OSEQFromStart, FirstSubSampleImpulseComesOutExactlyOnceAtCall17)
{
  OSEQ d = GetParam().make();
  for (int call = 1; call <= 100; ++call)
  {
    const double out = call == 1 ? d.process(1.0, 0.0) : d.process(0.0, 0.0);
    EXPECT_EQ(out, call == 17 ? 1.0 : 0.0) << "call " << call;
  }
}

// A second sub-sample meets the odd-distance taps: twice the taps from the outermost inwards
// and back out (-0.000032, 0.000134, ..., 0.633794, 0.633794, ..., -0.000032) at calls 2..33.
TEST_P(OSEQFromStart, SecondSubSampleImpulseTracesTwiceTheOddTaps)
{
  OSEQ d = GetParam().make();
  for (int call = 1; call <= 100; ++call)
  {
    const double out = call == 1 ? d.process(0.0, 1.0) : d.process(0.0, 0.0);
    // At call c the impulse sits 2(c - 1) sub-samples back; the centre is 33 back.
    const double want = call >= 2 && call <= 33 ? 2.0 * tapAt(kDecimatorTaps, 33 - 2 * (call - 1)) : 0.0;
    EXPECT_EQ(out, want) << "call " << call;
  }
}

// Zero-stuffed DC (1, 0) is unity exactly; plain DC (1, 1) is twice the DC gain 0.999994.
TEST_P(OSEQFromStart, RepeatedPairsSettleExactlyOnTheirDcGain)
{
  struct Case
  {
    double first, second;
    int settledFrom; // first call with the whole line filled by the pair
    double settled;
  };
  const Case cases[] = {
    {1.0, 0.0, 17, 1.0},
    {1.0, 1.0, 33, 1.999988},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "pair (" << c.first << ", " << c.second << ")");
    OSEQ d = GetParam().make();
    for (int call = 1; call <= 200; ++call)
    {
      const double out = d.process(c.first, c.second);
      if (call >= c.settledFrom)
      {
        EXPECT_EQ(out, c.settled) << "call " << call;
      }
      else if (c.second == 0.0)
      {
        EXPECT_EQ(out, 0.0) << "call " << call;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Decimator, OSEQFromStart, testing::ValuesIn(kStarts),
                         [](const testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

// --- Sines sampled at the twice rate and given as pairs: out at the host rate, 16 host
//     samples late, at twice the amplitude in the passband and below -95 dB in the stopband.

TEST(OSEQ, SinesAtPassbandAndStopbandEdges)
{
  struct Case
  {
    const char* band;
    double hostFraction; // frequency as a fraction of the host rate
    double gain;         // expected amplitude factor (twice the filter gain)
    double tolerance;    // on |out - gain * delayed input|, for a unit amplitude
  };
  const Case cases[] = {
    {"passband edge", 0.4, 2.0, 2.0 * 0.0000167},
    {"stopband edge", 0.6, 0.0, 2.0 * std::pow(10.0, -95.0 / 20.0)},
    {"top of stopband", 0.95, 0.0, 2.0 * std::pow(10.0, -95.0 / 20.0)},
  };
  constexpr double kPhase = 0.3;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.band);
    const double w = 2.0 * std::numbers::pi * (c.hostFraction / 2.0); // per sub-sample
    auto input = [&](int n) { return std::sin(w * n + kPhase); };
    OSEQ d;
    double worst = 0.0;
    for (int m = 0; m < 2000; ++m)
    {
      const double out = d.process(input(2 * m), input(2 * m + 1));
      if (m >= 32) // line filled
        worst = std::fmax(worst, std::fabs(out - c.gain * input(2 * (m - 16))));
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

} // namespace

} // namespace korva::test
