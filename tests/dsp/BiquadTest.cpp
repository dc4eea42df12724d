// Biquad: the untouched section, the per-sample step, the coefficient design (exact
// operation order, and the gains each type must have), and how settings and state carry over.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>

#include "Biquad.h"
#include "TestSignals.h"

namespace korva::test
{

namespace
{

struct Coeffs
{
  double a0, a1, a2, b1, b2;
};

Coeffs coeffsOf(const Biquad& b) { return {b.a0, b.a1, b.a2, b.b1, b.b2}; }

bool sameCoeffs(const Coeffs& x, const Coeffs& y)
{
  return identical(x.a0, y.a0) && identical(x.a1, y.a1) && identical(x.a2, y.a2) && identical(x.b1, y.b1) &&
         identical(x.b2, y.b2);
}

std::ostream& operator<<(std::ostream& os, const Coeffs& c)
{
  return os << "{" << c.a0 << ", " << c.a1 << ", " << c.a2 << ", " << c.b1 << ", " << c.b2 << "}";
}

// --- The section before any design, and the step itself.

TEST(Biquad, DefaultSectionPassesInputRoundedToFloatWithZeroState)
{
  for (double x : {0.1, -0.1, 1.0, -3.75, 1e-30, 1e-45, 3.0e38, 0.0})
  {
    SCOPED_TRACE(x);
    Biquad b;
    const float in = static_cast<float>(x);
    const float out = b.process(in);
    EXPECT_EQ(out, in);
    EXPECT_EQ(b.z1, 0.0);
    EXPECT_EQ(b.z2, 0.0);
  }
}

// The output is rounded to float, the state keeps the double.
TEST(Biquad, StepRoundsOnlyTheResult)
{
  Biquad b;
  b.a0 = 0.1;
  b.b1 = 1.0;
  EXPECT_EQ(b.process(1.0f), static_cast<float>(0.1));
  EXPECT_EQ(b.z1, -0.1);
  EXPECT_NE(b.z1, static_cast<double>(static_cast<float>(-0.1)));
  EXPECT_EQ(b.z2, 0.0);
}

// Each product and sum rounded on its own, in this order; z1 uses z2 from before the step.
TEST(Biquad, StepFollowsItsOperationOrderBitForBit)
{
  for (int type = kLowpass; type <= kHighShelf; ++type)
  {
    SCOPED_TRACE(type);
    Biquad b(type, 0.013 + 0.06 * type, 0.4 + 0.5 * type, type % 2 ? -7.5 : 11.0);
    double z1 = 0.0, z2 = 0.0;
    for (int i = 0; i < 5000; ++i)
    {
      const float in = static_cast<float>(noise(i));
      const double x = in;
      const double out = b.a0 * x + z1;
      const double t = b.a1 * x + z2;
      z1 = t - b.b1 * out;
      z2 = b.a2 * x - b.b2 * out;
      ASSERT_TRUE(identical(b.process(in), static_cast<float>(out))) << "sample " << i;
      ASSERT_TRUE(identical(b.z1, z1) && identical(b.z2, z2)) << "sample " << i;
    }
  }
}

// --- Design: the coefficient table row by row, each operation in the order written.
//     The section must give the same doubles for any settings, in range or not.

Coeffs tableDesign(int type, double Fc, double Q, double peakGain, Coeffs previous)
{
  const double V = ::exp10(std::fabs(peakGain) / 20.0);
  const double K = std::tan(std::numbers::pi * Fc);
  const double K2 = K * K;
  const double kq = K / Q;
  const double k = (1.0 / Q) * K, kV = (V / Q) * K, VK2 = (V * K) * K;
  const bool boost = peakGain >= 0.0;
  double n;
  Coeffs c;
  switch (type)
  {
    case kLowpass:
      n = 1.0 / (1.0 + kq + K2);
      c.a0 = K2 * n;
      c.a1 = 2.0 * c.a0;
      c.a2 = K2 * n;
      c.b1 = 2.0 * (K2 - 1.0) * n;
      c.b2 = (1.0 - kq + K2) * n;
      return c;
    case kHighpass:
      n = 1.0 / (1.0 + kq + K2);
      c.a0 = n;
      c.a1 = -2.0 * n;
      c.a2 = n;
      c.b1 = 2.0 * (K2 - 1.0) * n;
      c.b2 = (1.0 - kq + K2) * n;
      return c;
    case kBandpass:
      n = 1.0 / (1.0 + kq + K2);
      c.a0 = kq * n;
      c.a1 = 0.0;
      c.a2 = -(kq * n);
      c.b1 = 2.0 * (K2 - 1.0) * n;
      c.b2 = (1.0 - kq + K2) * n;
      return c;
    case kNotch:
      n = 1.0 / (1.0 + kq + K2);
      c.a0 = (1.0 + K2) * n;
      c.a1 = 2.0 * (K2 - 1.0) * n;
      c.a2 = c.a0;
      c.b1 = c.a1;
      c.b2 = (1.0 - kq + K2) * n;
      return c;
    case kPeak:
      if (boost)
      {
        n = 1.0 / (1.0 + k + K2);
        c.a0 = (1.0 + kV + K2) * n;
        c.a1 = 2.0 * (K2 - 1.0) * n;
        c.a2 = (1.0 - kV + K2) * n;
        c.b1 = c.a1;
        c.b2 = (1.0 - k + K2) * n;
      }
      else
      {
        n = 1.0 / (1.0 + kV + K2);
        c.a0 = (1.0 + k + K2) * n;
        c.a1 = 2.0 * (K2 - 1.0) * n;
        c.a2 = (1.0 - k + K2) * n;
        c.b1 = c.a1;
        c.b2 = (1.0 - kV + K2) * n;
      }
      return c;
    case kLowShelf:
      if (boost)
      {
        n = 1.0 / (1.0 + k + K2);
        c.a0 = (1.0 + kV + VK2) * n;
        c.a1 = 2.0 * (VK2 - 1.0) * n;
        c.a2 = (1.0 - kV + VK2) * n;
        c.b1 = 2.0 * (K2 - 1.0) * n;
        c.b2 = (1.0 - k + K2) * n;
      }
      else
      {
        n = 1.0 / (1.0 + kV + VK2);
        c.a0 = (1.0 + k + K2) * n;
        c.a1 = 2.0 * (K2 - 1.0) * n;
        c.a2 = (1.0 - k + K2) * n;
        c.b1 = 2.0 * (VK2 - 1.0) * n;
        c.b2 = (1.0 - kV + VK2) * n;
      }
      return c;
    case kHighShelf:
      if (boost)
      {
        n = 1.0 / (1.0 + k + K2);
        c.a0 = (V + kV + K2) * n;
        c.a1 = 2.0 * (K2 - V) * n;
        c.a2 = (V - kV + K2) * n;
        c.b1 = 2.0 * (K2 - 1.0) * n;
        c.b2 = (1.0 - k + K2) * n;
      }
      else
      {
        n = 1.0 / (V + kV + K2);
        c.a0 = (1.0 + k + K2) * n;
        c.a1 = 2.0 * (K2 - 1.0) * n;
        c.a2 = (1.0 - k + K2) * n;
        c.b1 = 2.0 * (K2 - V) * n;
        c.b2 = (V - kV + K2) * n;
      }
      return c;
    default: return previous;
  }
}

TEST(BiquadDesign, MatchesTheTableBitForBitForAnySettings)
{
  // In range, on the limits and beyond them (Fc 0 and 0.5, negative, above 0.5; Q 0 and
  // negative; non-finite gains): the section is exact everywhere, its owner keeps it in range.
  const double fcs[] = {1e-4, 0.0021, 0.02, 0.1, 0.25, 1.0 / 3.0, 0.45, 0.4999, 0.0, 0.5, 0.6, -0.1, 1.2, NAN};
  const double qs[] = {0.05, 0.5, 0.707, 1.0, 4.0, 40.0, 0.0, -1.0};
  const double gains[] = {-48.0, -12.0, -3.5, -1e-9, -0.0, 0.0, 1e-9, 0.5, 6.0, 24.0, INFINITY, NAN};
  const Coeffs untouched = coeffsOf(Biquad{});
  for (int type = -1; type <= 7; ++type)
    for (double fc : fcs)
      for (double q : qs)
        for (double g : gains)
        {
          Biquad b;
          b.setBiquad(type, fc, q, g);
          const Coeffs want = tableDesign(type, fc, q, g, untouched);
          ASSERT_TRUE(sameCoeffs(coeffsOf(b), want))
            << "type " << type << " Fc " << fc << " Q " << q << " gain " << g << ": " << coeffsOf(b) << " vs " << want;
        }
}

// --- Design: gains at DC (z = 1), at Fc and at Nyquist (z = -1), from H(z) of the designed
//     coefficients, against each type's prototype.

enum class Gain
{
  Zero,
  One,
  Q,
  V,
  S
}; // V and S are the boost's; a cut takes 1/V, 1/S

struct TypeGains
{
  BiquadType type;
  const char* name;
  Gain dc, atFc, nyquist;
};

void PrintTo(const TypeGains& row, std::ostream* os) { *os << row.name; }

const TypeGains kTypeGains[] = {
  {kLowpass, "Lowpass", Gain::One, Gain::Q, Gain::Zero},
  {kHighpass, "Highpass", Gain::Zero, Gain::Q, Gain::One},
  {kBandpass, "Bandpass", Gain::Zero, Gain::One, Gain::Zero},
  {kNotch, "Notch", Gain::One, Gain::Zero, Gain::One},
  {kPeak, "Peak", Gain::One, Gain::V, Gain::One},
  {kLowShelf, "LowShelf", Gain::V, Gain::S, Gain::One},
  {kHighShelf, "HighShelf", Gain::One, Gain::S, Gain::V},
};

double gainAt(const Biquad& b, double cyclesPerSample)
{
  const std::complex<double> zi = std::polar(1.0, -2.0 * std::numbers::pi * cyclesPerSample);
  return std::abs((b.a0 + zi * (b.a1 + zi * b.a2)) / (1.0 + zi * (b.b1 + zi * b.b2)));
}

double expected(Gain g, double Q, double peakGain)
{
  const double V = std::pow(10.0, std::fabs(peakGain) / 20.0);
  const double S = std::sqrt(V * V + Q * Q * (V - 1.0) * (V - 1.0));
  const bool cut = peakGain < 0.0;
  switch (g)
  {
    case Gain::Zero: return 0.0;
    case Gain::One: return 1.0;
    case Gain::Q: return Q;
    case Gain::V: return cut ? 1.0 / V : V;
    case Gain::S: return cut ? 1.0 / S : S;
  }
  return NAN;
}

class BiquadGains : public testing::TestWithParam<TypeGains>
{
};

TEST_P(BiquadGains, AtDcFcAndNyquistFollowThePrototype)
{
  const TypeGains& t = GetParam();
  for (double fc : {0.003, 0.05, 0.21, 0.37, 0.46})
    for (double q : {0.3, 0.707, 2.5})
      for (double db : {-15.0, -4.0, 0.0, 3.0, 18.0})
      {
        SCOPED_TRACE(testing::Message() << "Fc " << fc << " Q " << q << " gain " << db);
        const Biquad b(t.type, fc, q, db);
        auto check = [&](const char* where, double at, Gain g) {
          const double want = expected(g, q, db);
          EXPECT_NEAR(gainAt(b, at), want, 1e-9 * std::fmax(1.0, want)) << where;
        };
        check("DC", 0.0, t.dc);
        check("Fc", fc, t.atFc);
        check("Nyquist", 0.5, t.nyquist);
      }
}

INSTANTIATE_TEST_SUITE_P(Types, BiquadGains, testing::ValuesIn(kTypeGains),
                         [](const testing::TestParamInfo<TypeGains>& info) { return std::string(info.param.name); });

// --- Design: what the gain setting does and does not touch.

TEST(BiquadDesign, ZeroGainMakesTheGainTypesFlat)
{
  for (int type : {kPeak, kLowShelf, kHighShelf})
    for (double zero : {0.0, -0.0})
      for (double fc : {0.01, 0.2, 0.45})
        for (double q : {0.5, 0.707, 3.0})
        {
          SCOPED_TRACE(testing::Message() << "type " << type << " gain " << zero << " Fc " << fc << " Q " << q);
          const Biquad b(type, fc, q, zero);
          EXPECT_EQ(b.a1, b.b1);
          EXPECT_EQ(b.a2, b.b2);
          EXPECT_NEAR(b.a0, 1.0, 0x1p-52);
        }
}

TEST(BiquadDesign, GainIsIgnoredByTheFourPlainTypes)
{
  for (int type : {kLowpass, kHighpass, kBandpass, kNotch})
    for (double db : {-40.0, -6.0, 6.0, 40.0})
    {
      SCOPED_TRACE(testing::Message() << "type " << type << " gain " << db);
      EXPECT_TRUE(sameCoeffs(coeffsOf(Biquad(type, 0.1, 0.9, db)), coeffsOf(Biquad(type, 0.1, 0.9, 0.0))));
    }
}

// A boost section followed by the cut of the same |gain| is the identity, but for the
// float rounding of each step.
TEST(BiquadDesign, CutUndoesAnEqualBoost)
{
  struct Setting
  {
    double fc, q, db;
  };
  const Setting settings[] = {{0.002, 0.707, 12.0}, {0.05, 0.4, 6.0}, {0.2, 2.0, 18.0}, {0.42, 1.0, 9.0}};
  for (int type : {kPeak, kLowShelf, kHighShelf})
    for (const Setting& s : settings)
    {
      SCOPED_TRACE(testing::Message() << "type " << type << " Fc " << s.fc << " Q " << s.q << " gain " << s.db);
      Biquad boost(type, s.fc, s.q, s.db), cut(type, s.fc, s.q, -s.db);
      double worst = 0.0;
      for (int i = 0; i < 4000; ++i)
      {
        const float x = static_cast<float>(0.25 * noise(i));
        worst = std::fmax(worst, std::fabs(cut.process(boost.process(x)) - x));
      }
      EXPECT_LT(worst, 1e-5);
    }
}

// --- Settings and state across redesigns.

TEST(BiquadDesign, OutOfRangeTypeKeepsTheLastCoefficientsThroughLaterSetters)
{
  for (int bad : {7, -1, 1000, INT_MIN, INT_MAX})
  {
    SCOPED_TRACE(bad);
    Biquad b(kPeak, 0.1, 1.0, 6.0);
    const Coeffs designed = coeffsOf(b);
    b.setType(bad);
    EXPECT_EQ(b.type, bad);
    b.setFc(0.3);
    b.setQ(4.0);
    b.setPeakGain(-9.0);
    EXPECT_TRUE(sameCoeffs(coeffsOf(b), designed));

    b.setType(kPeak); // back in range: designed from every setting stored meanwhile
    EXPECT_TRUE(sameCoeffs(coeffsOf(b), coeffsOf(Biquad(kPeak, 0.3, 4.0, -9.0))));

    // Never designed: stays the pass-through.
    EXPECT_TRUE(sameCoeffs(coeffsOf(Biquad(bad, 0.1, 1.0, 6.0)), coeffsOf(Biquad{})));
  }
}

// Every setter stores its setting and redesigns from all four, leaving the state alone.
TEST(BiquadDesign, SettersRedesignFromAllSettingsAndKeepTheState)
{
  struct Setter
  {
    const char* name;
    void (*apply)(Biquad&);
    Biquad expected; // a fresh design with the same settings
  };
  const Setter setters[] = {
    {"setBiquad", [](Biquad& b) { b.setBiquad(kHighShelf, 0.2, 0.8, -3.0); }, Biquad(kHighShelf, 0.2, 0.8, -3.0)},
    {"setType", [](Biquad& b) { b.setType(kHighShelf); }, Biquad(kHighShelf, 0.05, 2.0, 6.0)},
    {"setFc", [](Biquad& b) { b.setFc(0.2); }, Biquad(kLowShelf, 0.2, 2.0, 6.0)},
    {"setQ", [](Biquad& b) { b.setQ(0.8); }, Biquad(kLowShelf, 0.05, 0.8, 6.0)},
    {"setPeakGain", [](Biquad& b) { b.setPeakGain(-3.0); }, Biquad(kLowShelf, 0.05, 2.0, -3.0)},
  };
  for (const Setter& s : setters)
  {
    SCOPED_TRACE(s.name);
    Biquad b(kLowShelf, 0.05, 2.0, 6.0);
    EXPECT_EQ(b.z1, 0.0);
    EXPECT_EQ(b.z2, 0.0);
    for (int i = 0; i < 50; ++i)
      b.process(static_cast<float>(noise(i)));
    const double z1 = b.z1, z2 = b.z2;
    ASSERT_NE(z1, 0.0);

    s.apply(b);
    EXPECT_TRUE(sameCoeffs(coeffsOf(b), coeffsOf(s.expected)));
    EXPECT_EQ(b.type, s.expected.type);
    EXPECT_EQ(b.Fc, s.expected.Fc);
    EXPECT_EQ(b.Q, s.expected.Q);
    EXPECT_EQ(b.peakGain, s.expected.peakGain);
    EXPECT_EQ(b.z1, z1);
    EXPECT_EQ(b.z2, z2);
  }
}

} // namespace

} // namespace korva::test
