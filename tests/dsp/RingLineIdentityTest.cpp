// The ring-buffer kernels against the shifting-line forms: every output identical to the bit
// (NaN-aware), over long streams that wrap the rings many times, with a clear mid-stream.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "OSAA.h"
#include "OSEQ.h"
#include "ShiftingFirs.h"
#include "TestSignals.h"

namespace korva::test
{

namespace
{

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Stream
{
  const char* name;
  double (*sample)(std::uint64_t n);
};

void PrintTo(const Stream& row, std::ostream* os) { *os << row.name; }

const Stream kStreams[] = {
  {"Noise", [](std::uint64_t n) { return noise(n); }},
  {"Silence", [](std::uint64_t) { return 0.0; }},
  {"Impulse", [](std::uint64_t n) { return n == 0 ? 1.0 : 0.0; }},
  {"NegativeZeros", [](std::uint64_t) { return -0.0; }},
  // Every bit pattern: NaNs with payloads, infinities, subnormals, huge values.
  {"RawBits", [](std::uint64_t n) { return std::bit_cast<double>(mix(n)); }},
  {"NaNBurst", [](std::uint64_t n) { return n >= 300 && n < 304 ? kNaN : noise(n); }},
  {"Infinities", [](std::uint64_t n) { return n % 97 == 0   ? kInf
                                              : n % 89 == 0 ? -kInf
                                                            : noise(n); }},
  {"Subnormals", [](std::uint64_t n) { return noise(n) * 1e-310; }},
  {"NearOverflow", [](std::uint64_t n) { return noise(n) * 1.7e308; }},
};

constexpr std::size_t kCalls = 6000;
constexpr std::size_t kClearAt = 2999; // a multiple of neither ring length

class RingLineIdentity : public testing::TestWithParam<Stream>
{
};

TEST_P(RingLineIdentity, OSEQMatchesShiftingLine)
{
  const Stream& s = GetParam();
  OSEQ fast;
  ShiftingOSEQ ref;
  for (std::size_t i = 0; i < kCalls; ++i)
  {
    if (i == kClearAt)
    {
      fast = OSEQ{};
      ref = ShiftingOSEQ{};
    }
    const double first = s.sample(2 * i), second = s.sample(2 * i + 1);
    const double got = fast.process(first, second), want = ref.process(first, second);
    ASSERT_TRUE(identical(got, want)) << "call " << i << ": " << got << " vs " << want;
  }
}

TEST_P(RingLineIdentity, OSAAMatchesShiftingLine)
{
  const Stream& s = GetParam();
  OSAA fast;
  ShiftingOSAA ref;
  for (std::size_t i = 0; i < kCalls; ++i)
  {
    if (i == kClearAt)
    {
      fast.clearLine();
      ref.clearLine();
    }
    const double x = s.sample(i);
    const double got = fast.process(x), want = ref.process(x);
    ASSERT_TRUE(identical(got, want)) << "call " << i << ": " << got << " vs " << want;
    ASSERT_TRUE(identical(fast.offset, ref.offset)) << "call " << i;
  }
}

// The decimator's sum is started by its first product, not by a zero: when every product
// is -0 the result is -0. Set the zeros' signs so that at call 33 each weighted pair is -0
// where its tap is positive and +0 where it is negative, the centre -0.
TEST(RingLineIdentity, OSEQKeepsTheSignOfAnAllZeroSum)
{
  OSEQ fast;
  ShiftingOSEQ ref;
  double got = 1.0, want = 1.0;
  for (int call = 1; call <= 33; ++call)
  {
    // The second sub-sample of this call sits 2 (33 - call) back at call 33.
    const double tap = tapAt(kDecimatorTaps, 33 - 2 * (33 - call));
    const double second = tap > 0.0 ? -0.0 : 0.0;
    got = fast.process(-0.0, second);
    want = ref.process(-0.0, second);
  }
  EXPECT_TRUE(std::signbit(want));
  EXPECT_TRUE(identical(got, want));
}

TEST(RingLine, IsFiniteUntilANonFiniteValueHasPassedThrough)
{
  OSEQ decimator;
  OSAA filter;
  EXPECT_TRUE(decimator.isFinite());
  EXPECT_TRUE(filter.isFinite());
  decimator.process(kNaN, 0.0);
  filter.process(kInf);
  EXPECT_FALSE(decimator.isFinite());
  EXPECT_FALSE(filter.isFinite());

  // The lines hold 33 calls (OSEQ) and 129 calls (OSAA).
  for (int call = 2; call <= 33; ++call)
    decimator.process(0.5, 0.0);
  EXPECT_FALSE(decimator.isFinite());
  decimator.process(0.5, 0.0);
  EXPECT_TRUE(decimator.isFinite());
  for (int call = 2; call <= 129; ++call)
    filter.process(0.5);
  EXPECT_FALSE(filter.isFinite());
  filter.process(0.5);
  EXPECT_TRUE(filter.isFinite());
}

INSTANTIATE_TEST_SUITE_P(Streams, RingLineIdentity, testing::ValuesIn(kStreams),
                         [](const testing::TestParamInfo<Stream>& info) { return std::string(info.param.name); });

} // namespace

} // namespace korva::test
