// OSAA, the 129-tap half-band filter with its alternating anti-denormal offset: silent input,
// impulse and DC responses, interpolation as the drive stage uses it, and clearing.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OSAA.h"
#include "ShiftingFirs.h"
#include "TestSignals.h"

namespace korva::test
{

namespace
{

// The offset left at the output on silence: magnitude 1e-15, within the filter's gain at
// Nyquist (6e-6) once the line is full, within the partial sums of the taps while it fills.
constexpr double kResidue = 1e-15;

TEST(OSAA, SilenceGivesAnAlternatingResidueNeverZero)
{
  OSAA f;
  EXPECT_EQ(f.process(0.0), 1e-15);                 // the line is still empty
  EXPECT_NEAR(f.process(0.0), -9.99995e-16, 1e-21); // -1e-15 plus g(63) * -(-1e-15)
  for (int call = 3; call <= 1000; ++call)
  {
    const double out = f.process(0.0);
    const double sign = call % 2 == 1 ? 1.0 : -1.0;
    const double tolerance = call <= 129 ? 0.5 * kResidue : 1e-5 * kResidue;
    EXPECT_NEAR(out, sign * kResidue, tolerance) << "call " << call;
  }
}

// 1.0 at call 1: the centre tap at call 65, g(d) at calls 65 -+ d for the odd d up to 63.
TEST(OSAA, ImpulseResponseIsTheTapTable)
{
  OSAA f;
  for (int call = 1; call <= 300; ++call)
  {
    const double out = f.process(call == 1 ? 1.0 : 0.0);
    const double want = call >= 2 && call <= 128 ? tapAt(kOversamplerTaps, call - 65) : 0.0;
    EXPECT_NEAR(out, want, 2.0 * kResidue) << "call " << call;
  }
}

// DC gain 0.999994 once all 33 weighted entries hold the input (call 128); the outermost tap
// is still missing at call 127.
TEST(OSAA, ConstantInputSettlesOnTheDcGainAtCall128)
{
  OSAA f;
  for (int call = 1; call <= 1000; ++call)
  {
    const double out = f.process(1.0);
    if (call == 127)
    {
      EXPECT_NEAR(out, 0.999994 + 0.000005, 2.0 * kResidue);
    }
    else if (call >= 128)
    {
      EXPECT_NEAR(out, 0.999994, 2.0 * kResidue) << "call " << call;
    }
  }
}

// Fed host samples and zeros in turn, outputs doubled: at each call that takes a host sample
// the output is the host sample of 32 host samples earlier (64 calls), the zeros' calls
// interpolating between them.
TEST(OSAA, InterpolatorGivesBackTheHostSignal32SamplesLate)
{
  OSAA f;
  std::vector<double> host(3000);
  for (std::size_t m = 0; m < host.size(); ++m)
    host[m] = noise(m);
  for (std::size_t m = 0; m < host.size(); ++m)
  {
    const double atSample = 2.0 * f.process(host[m]);
    f.process(0.0);
    const double want = m >= 32 ? host[m - 32] : 0.0;
    EXPECT_NEAR(atSample, want, 5e-15) << "host sample " << m;
  }
}

// A clear empties the line and keeps the offset's sign; from then on the filter is a new one
// with that offset.
TEST(OSAA, ClearLineKeepsTheOffsetSign)
{
  for (int callsBefore : {0, 1, 2, 3, 128, 129, 1001})
  {
    SCOPED_TRACE(testing::Message() << callsBefore << " calls before the clear");
    OSAA f;
    for (int i = 0; i < callsBefore; ++i)
      f.process(noise(i));
    f.clearLine();
    const double kept = callsBefore % 2 == 1 ? -1e-15 : 1e-15;
    EXPECT_EQ(f.offset, kept);

    OSAA fresh;
    fresh.offset = kept;
    // On silence the first output is exactly the kept offset: 0 - (-kept).
    EXPECT_EQ(f.process(0.0), kept);
    EXPECT_EQ(fresh.process(0.0), kept);
    for (int i = 0; i < 500; ++i)
    {
      const double x = noise(10000 + i);
      ASSERT_TRUE(identical(f.process(x), fresh.process(x))) << "call " << i;
    }
  }
}

} // namespace

} // namespace korva::test
