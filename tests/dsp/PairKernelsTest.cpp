// The two-lane kernels against two scalar kernels: every output, and the state written back,
// identical to the bit (NaN-aware), over long streams with the two channels fed different
// signals and standing at different places, with special values in the input and the state.

#include <gtest/gtest.h>

#include <emmintrin.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "BiquadPair.h"
#include "OSAAPair.h"
#include "OSEQPair.h"
#include "TestSignals.h"

namespace korva::test
{

namespace
{

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double lane0(__m128d v) { return _mm_cvtsd_f64(v); }
double lane1(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
__m128d lanes(double left, double right) { return _mm_set_pd(right, left); }

// Bit-identical floats, or both NaN.
bool identicalFloat(float a, float b)
{
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Input streams, one value per index; the right channel reads the stream further on.
struct Stream
{
  const char* name;
  double (*sample)(std::uint64_t n);
};

void PrintTo(const Stream& row, std::ostream* os) { *os << row.name; }

const double kSpecials[] = {0.0, -0.0, 1e-310, -1e-310, 1e-45, -1e-40, kNaN, kInf, -kInf, 1e300, -3.4e38, 1.0};

const Stream kStreams[] = {
  {"Noise", [](std::uint64_t n) { return noise(n); }},
  {"Silence", [](std::uint64_t) { return 0.0; }},
  {"NegativeZeros", [](std::uint64_t) { return -0.0; }},
  // Every bit pattern: NaNs with payloads, infinities, subnormals, huge values.
  {"RawBits", [](std::uint64_t n) { return std::bit_cast<double>(mix(n)); }},
  {"SpecialsInNoise",
   [](std::uint64_t n) { return n % 37 == 5 ? kSpecials[(n / 37) % std::size(kSpecials)] : noise(n); }},
  {"Subnormals", [](std::uint64_t n) { return noise(n) * 1e-310; }},
  {"FloatSubnormals", [](std::uint64_t n) { return noise(n) * 1e-39; }},
  {"NearOverflow", [](std::uint64_t n) { return noise(n) * 1.7e308; }},
};

constexpr std::uint64_t kRightShift = 1000003; // the right channel's stream runs this far ahead
constexpr int kSteps = 6000;

class PairKernels : public testing::TestWithParam<Stream>
{
};

// --- BiquadPair

// Sections designed the way the chain designs them, and sections holding raw or special
// coefficients and state.
struct SectionSetup
{
  const char* name;
  void (*make)(Biquad& s, std::uint64_t seed);
};

const SectionSetup kSections[] = {
  {"Designed",
   [](Biquad& s, std::uint64_t seed) {
     const double u = 0.5 * (noise(seed) + 1.0);
     s.setBiquad(kPeak + static_cast<int>(seed % 3), 0.001 + 0.44 * u, 0.2 + 3.0 * u, 24.0 * noise(seed + 1));
     s.z1 = 0.3 * noise(seed + 2);
     s.z2 = -0.2 * noise(seed + 3);
   }},
  {"RawCoefficients",
   [](Biquad& s, std::uint64_t seed) {
     for (double* c : {&s.a0, &s.a1, &s.a2, &s.b1, &s.b2, &s.z1, &s.z2})
       *c = std::bit_cast<double>(mix(seed++));
   }},
  {"SpecialCoefficients",
   [](Biquad& s, std::uint64_t seed) {
     for (double* c : {&s.a0, &s.a1, &s.a2, &s.b1, &s.b2, &s.z1, &s.z2})
       *c = kSpecials[mix(seed++) % std::size(kSpecials)];
   }},
  {"NegativeCoefficientsNegativeZeroState",
   [](Biquad& s, std::uint64_t seed) {
     for (double* c : {&s.a0, &s.a1, &s.a2})
       *c = -0.25 - 0.5 * (noise(seed++) + 1.0);
     s.b1 = 1e-3 * noise(seed++);
     s.b2 = 0.0;
     s.z1 = -0.0;
     s.z2 = -0.0;
   }},
};

TEST_P(PairKernels, BiquadPairMatchesTwoSections)
{
  const Stream& stream = GetParam();
  for (const SectionSetup& setup : kSections)
  {
    SCOPED_TRACE(setup.name);
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
    {
      Biquad left, right;
      setup.make(left, 100 * seed);
      setup.make(right, 100 * seed + 50);
      Biquad refLeft = left, refRight = right;
      BiquadPair pair(left, right);

      for (int i = 0; i < 150; ++i)
      {
        const std::uint64_t n = 150 * seed + static_cast<std::uint64_t>(i);
        const float inL = static_cast<float>(stream.sample(n));
        const float inR = static_cast<float>(stream.sample(n + kRightShift));
        // Every third step takes the zero form, as the chain's first section does.
        const bool zero = i % 3 == 2;
        const __m128 got = zero ? pair.processZero() : pair.process(_mm_set_ps(0.0f, 0.0f, inR, inL));
        const float wantL = refLeft.process(zero ? 0.0f : inL);
        const float wantR = refRight.process(zero ? 0.0f : inR);
        float out[4];
        _mm_storeu_ps(out, got);
        ASSERT_TRUE(identicalFloat(out[0], wantL)) << "seed " << seed << " step " << i;
        ASSERT_TRUE(identicalFloat(out[1], wantR)) << "seed " << seed << " step " << i;
      }
      pair.storeTo(left, right);
      for (const auto& [got, want] : {std::pair{&left, &refLeft}, std::pair{&right, &refRight}})
      {
        ASSERT_TRUE(identical(got->z1, want->z1)) << "seed " << seed;
        ASSERT_TRUE(identical(got->z2, want->z2)) << "seed " << seed;
        ASSERT_TRUE(identical(got->a0, want->a0) && identical(got->b2, want->b2)) << "coefficients untouched";
      }
    }
  }
}

// --- The half-band pairs, one call at a time and in blocks. Each channel is first run alone
// for a different number of calls, so the two rings stand at different places when the pair
// copies them; mid-stream the pair is stored back, both scalar kernels step on their own for
// a while, and a new pair resumes.

template <class Pair, class Filter, class Step>
void runHalfBandPair(const Stream& stream, std::size_t leadLeft, std::size_t leadRight, Step step)
{
  Filter left, right, refLeft, refRight;
  std::uint64_t nL = 0, nR = kRightShift;
  auto scalarSteps = [&](Filter& a, Filter& refA, std::uint64_t& n, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, ++n)
    {
      const double got = step.scalar(a, stream, n), want = step.scalar(refA, stream, n);
      ASSERT_TRUE(identical(got, want));
    }
  };
  scalarSteps(left, refLeft, nL, leadLeft);
  scalarSteps(right, refRight, nR, leadRight);
  if (testing::Test::HasFatalFailure())
    return;

  // Runs of calls: one at a time, and in blocks of every length around the block forms'
  // groups, so that each group size meets every remainder.
  constexpr int kRuns[] = {1, 4, 2, 7, 3, 8, 5, 13, 6, 64, 1, 1, 9};
  constexpr int kMaxRun = 64;
  for (int round = 0; round < 2; ++round)
  {
    Pair pair(left, right);
    for (int call = 0, run = 0; call < kSteps / 2; call += kRuns[run], run = (run + 1) % std::size(kRuns))
    {
      const int count = kRuns[run];
      __m128d got[kMaxRun];
      if (count == 1)
        got[0] = step.pair(pair, stream, nL, nR);
      else
        step.pairBlock(pair, stream, nL, nR, count, got);
      for (int i = 0; i < count; ++i, ++nL, ++nR)
      {
        const double wantL = step.scalar(refLeft, stream, nL), wantR = step.scalar(refRight, stream, nR);
        ASSERT_TRUE(identical(lane0(got[i]), wantL)) << "round " << round << " call " << call + i << " of a run of "
                                                     << count << ": " << lane0(got[i]) << " vs " << wantL;
        ASSERT_TRUE(identical(lane1(got[i]), wantR)) << "round " << round << " call " << call + i << " of a run of "
                                                     << count << ": " << lane1(got[i]) << " vs " << wantR;
      }
    }
    pair.storeTo(left, right);
    EXPECT_EQ(left.isFinite(), refLeft.isFinite());
    EXPECT_EQ(right.isFinite(), refRight.isFinite());
    // The written-back filters go on exactly as the ones that never left scalar form.
    scalarSteps(left, refLeft, nL, 77);
    scalarSteps(right, refRight, nR, 140);
    if (testing::Test::HasFatalFailure())
      return;
  }
}

struct OSEQSteps
{
  static double first(const Stream& s, std::uint64_t n) { return s.sample(2 * n); }
  static double second(const Stream& s, std::uint64_t n) { return s.sample(2 * n + 1); }
  double scalar(OSEQ& f, const Stream& s, std::uint64_t n) const { return f.process(first(s, n), second(s, n)); }
  __m128d pair(OSEQPair& p, const Stream& s, std::uint64_t nL, std::uint64_t nR) const
  {
    return p.process(lanes(first(s, nL), first(s, nR)), lanes(second(s, nL), second(s, nR)));
  }
  void pairBlock(OSEQPair& p, const Stream& s, std::uint64_t nL, std::uint64_t nR, int count, __m128d* out) const
  {
    __m128d firsts[64], seconds[64];
    for (int i = 0; i < count; ++i)
    {
      firsts[i] = lanes(first(s, nL + i), first(s, nR + i));
      seconds[i] = lanes(second(s, nL + i), second(s, nR + i));
    }
    p.process(firsts, seconds, out, count);
  }
};

struct OSAASteps
{
  double scalar(OSAA& f, const Stream& s, std::uint64_t n) const { return f.process(s.sample(n)); }
  __m128d pair(OSAAPair& p, const Stream& s, std::uint64_t nL, std::uint64_t nR) const
  {
    return p.process(lanes(s.sample(nL), s.sample(nR)));
  }
  void pairBlock(OSAAPair& p, const Stream& s, std::uint64_t nL, std::uint64_t nR, int count, __m128d* out) const
  {
    __m128d x[64];
    for (int i = 0; i < count; ++i)
      x[i] = lanes(s.sample(nL + i), s.sample(nR + i));
    p.process(x, out, count);
  }
};

TEST_P(PairKernels, OSEQPairMatchesTwoDecimators)
{
  for (const auto& [leadL, leadR] : {std::pair<std::size_t, std::size_t>{0, 0}, {5, 0}, {0, 32}, {17, 40}})
  {
    SCOPED_TRACE(testing::Message() << "lead " << leadL << ", " << leadR);
    runHalfBandPair<OSEQPair, OSEQ>(GetParam(), leadL, leadR, OSEQSteps{});
  }
}

// Odd and even leads give the two offsets opposite signs.
TEST_P(PairKernels, OSAAPairMatchesTwoFilters)
{
  for (const auto& [leadL, leadR] : {std::pair<std::size_t, std::size_t>{0, 0}, {1, 0}, {0, 64}, {130, 3}})
  {
    SCOPED_TRACE(testing::Message() << "lead " << leadL << ", " << leadR);
    runHalfBandPair<OSAAPair, OSAA>(GetParam(), leadL, leadR, OSAASteps{});
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, PairKernels, testing::ValuesIn(kStreams),
                         [](const testing::TestParamInfo<Stream>& info) { return std::string(info.param.name); });

} // namespace

} // namespace korva::test
