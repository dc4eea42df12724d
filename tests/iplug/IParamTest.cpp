/*
 * Checks how a parameter takes its type, range and precision from its Init call, how it treats the
 * values it is given, and how it turns them into text. Every test builds its own parameters, so
 * the tests can run in any order. Inside a test, table rows share parameters through pointers, so
 * a row either sets the value it needs or passes one in without storing it.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "IPlugParameter.h"

using iplug::IParam;

namespace
{

// Formats the value passed in, not the one the parameter holds, so calling it changes nothing. The
// false says that the value is plain, not normalised.
std::string Display(const IParam& p, double value, bool withDisplayText = true)
{
  WDL_String s;
  p.GetDisplay(value, false, s, withDisplayText);
  return s.Get();
}

} // namespace

TEST(IParam, ConstructedParameterHasTheFrameworkDefaults)
{
  IParam p;
  EXPECT_EQ(p.Type(), IParam::kTypeNone);
  EXPECT_EQ(p.Unit(), IParam::kUnitCustom);
  EXPECT_EQ(p.Value(), 0.0);
  EXPECT_EQ(p.GetMin(), 0.0);
  EXPECT_EQ(p.GetMax(), 1.0);
  EXPECT_EQ(p.GetStep(), 1.0);
  EXPECT_EQ(p.GetDefault(), 0.0);
  EXPECT_EQ(p.GetDisplayPrecision(), 0);
  EXPECT_EQ(p.GetFlags(), 0);
  EXPECT_STREQ(p.GetName(), "");
  EXPECT_STREQ(p.GetLabel(), "");
  EXPECT_STREQ(p.GetGroup(), "");
  EXPECT_EQ(p.NDisplayTexts(), 0);
}

TEST(IParam, InitDoubleDerivesPrecisionFromStepAndKeepsMaxAboveMinPlusStep)
{
  struct Case
  {
    double step;
    int decimals;
  };
  // The decimals are those needed to show one step: 0.01 needs two and a whole step none. A step
  // of 1e-9 would need nine, but the count stops at 6.
  for (const Case c : {Case{1., 0}, Case{0.1, 1}, Case{0.01, 2}, Case{0.001, 3}, Case{1e-9, 6}, Case{5., 0}})
  {
    IParam p;
    p.InitDouble("x", 0., 0., 10., c.step);
    EXPECT_EQ(p.GetDisplayPrecision(), c.decimals) << "step " << c.step;
  }

  IParam narrow;
  // The maximum asked for, 0.5, is less than one step above the minimum, so it is raised to 0 + 1
  // = 1.
  narrow.InitDouble("n", 0., 0., 0.5, 1.);
  EXPECT_EQ(narrow.GetMax(), 1.0);

  IParam q;
  q.InitDouble("Low Mid Q", 2., 0.7, 5., 0.1, "Oct");
  EXPECT_EQ(q.Type(), IParam::kTypeDouble);
  EXPECT_EQ(q.Value(), 2.0);
  // Having a step of 0.1 does not make a double parameter stepped.
  EXPECT_FALSE(q.GetStepped());
  EXPECT_STREQ(q.GetLabel(), "Oct");
}

TEST(IParam, InitIntIsSteppedWithStepOne)
{
  IParam p;
  p.InitInt("All Bypass", 1, 0, 1);
  EXPECT_EQ(p.Type(), IParam::kTypeInt);
  EXPECT_TRUE(p.GetStepped());
  EXPECT_EQ(p.GetStep(), 1.0);
  EXPECT_EQ(p.GetFlags(), IParam::kFlagStepped);
  EXPECT_EQ(p.Value(), 1.0);

  IParam typed; // a type set earlier stays
  typed.InitDouble("first", 0., 0., 1., 1.);
  typed.InitInt("second", 0, 0, 1);
  EXPECT_EQ(typed.Type(), IParam::kTypeDouble);
}

TEST(IParam, SetRoundsOnlySteppedParametersThenClamps)
{
  IParam trim;
  trim.InitDouble("Trim", 0., -12., 12., 0.1, "dB");
  IParam sw;
  sw.InitInt("All Bypass", 1, 0, 1);
  IParam wide;
  wide.InitInt("Wide", 0, -10, 10);

  struct Case
  {
    IParam* p;
    double in;
    double stored;
  };
  // Trim keeps 0.25 although its step is 0.1, because only stepped parameters round. Halves round
  // away from zero: 2.5 gives 3 and -2.5 gives -3. The switch clamps after rounding, so 7 ends at
  // 1.
  const Case cases[] = {
    {&trim, 20., 12.}, {&trim, -30., -12.}, {&trim, 0.25, 0.25}, {&trim, 0.05, 0.05}, {&sw, 0.6, 1.},    {&sw, 0.4, 0.},
    {&sw, 0.5, 1.},    {&sw, 7., 1.},       {&wide, 2.5, 3.},    {&wide, -2.5, -3.},  {&wide, -0.4, 0.},
  };
  for (const Case& c : cases)
  {
    c.p->Set(c.in);
    EXPECT_EQ(c.p->Value(), c.stored) << c.p->GetName() << " <- " << c.in;
  }
}

TEST(IParam, InfinitiesAreClampedAndNaNLeavesTheValueAlone)
{
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  IParam drive;
  drive.InitDouble("Drive", 0., -24., 24., 0.1, "dB");
  IParam sw;
  sw.InitInt("All Bypass", 1, 0, 1);
  IParam wide;
  wide.InitInt("Wide", 0, -10, 10);

  // Each row starts from `before`; the value arrives as is or in its normalised form.
  struct Case
  {
    IParam* p;
    double before;
    double in;
    bool normalised;
    double stored;
  };
  // NaN compares false with both ends of a range, so a plain clamp could let it through; those
  // rows expect the earlier value. Infinities end at the nearer limit, in normalised form too.
  const Case cases[] = {
    {&drive, 3., kInf, false, 24.}, {&drive, 3., -kInf, false, -24.}, {&drive, 3., kNaN, false, 3.},
    {&drive, 3., kInf, true, 24.},  {&drive, 3., -kInf, true, -24.},  {&drive, 3., kNaN, true, 3.},
    {&sw, 0., kInf, false, 1.},     {&sw, 1., -kInf, false, 0.},      {&sw, 0., kNaN, false, 0.},
    {&wide, 3., kInf, false, 10.},  {&wide, 3., -kInf, false, -10.},  {&wide, 3., kInf, true, 10.},
    {&wide, 3., -kInf, true, -10.}, {&wide, 3., kNaN, true, 3.},
  };
  for (const Case& c : cases)
  {
    // The rows share parameters, so each needs a known start. In the infinity rows it differs from
    // the expected result, so a call that did nothing would fail.
    c.p->Set(c.before);
    if (c.normalised)
      c.p->SetNormalized(c.in);
    else
      c.p->Set(c.in);
    EXPECT_EQ(c.p->Value(), c.stored) << c.p->GetName() << " <- " << c.in << (c.normalised ? " (normalised)" : "");
  }
}

TEST(IParam, NormalisedFormIsLinear)
{
  IParam p;
  p.InitDouble("Low Frequency", 110., 30., 300., 1., "Hz");
  EXPECT_DOUBLE_EQ(p.ToNormalized(30.), 0.0);
  EXPECT_DOUBLE_EQ(p.ToNormalized(300.), 1.0);
  // Halfway along the range is 30 + 0.5 * 270 = 165. The default goes the other way: (110 - 30) /
  // 270.
  EXPECT_DOUBLE_EQ(p.FromNormalized(0.5), 165.0);
  EXPECT_DOUBLE_EQ(p.GetDefault(true), 80.0 / 270.0);
  // Unclamped, 2.0 would map to 30 + 2 * 270 = 570, so the top of the range is stored.
  p.SetNormalized(2.0);
  EXPECT_EQ(p.Value(), 300.0);
}

TEST(IParam, DisplayTextsLabelsAndNumbers)
{
  IParam trim;
  trim.InitDouble("Trim", 0., -12., 12., 0.1, "dB");
  IParam high;
  high.InitDouble("High Frequency", 9.3, 2.5, 25., 0.01, "kHz");
  IParam low;
  low.InitDouble("Low Frequency", 110., 30., 300., 1., "Hz");
  IParam os;
  os.InitInt("Oversampling", 0, 0, 1);
  os.SetDisplayText(0., "Oversampling Off");
  os.SetDisplayText(1., "Oversampling On");

  struct Case
  {
    const IParam* p;
    double value;
    const char* text;
  };
  // Values that round to zero lose their sign: -0.04 shows as "0.0", while -0.06 rounds to "-0.1".
  // Trailing zeros stay, so 9.3 with two decimals is "9.30".
  const Case cases[] = {
    {&trim, 0., "0.0"},     {&trim, -0.0, "0.0"},          {&trim, -0.04, "0.0"},
    {&trim, -0.06, "-0.1"}, {&high, 9.3, "9.30"},          {&low, 110., "110"},
    {&low, 99.4, "99"},     {&os, 0., "Oversampling Off"}, {&os, 1., "Oversampling On"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Display(*c.p, c.value), c.text) << c.p->GetName() << " " << c.value;

  EXPECT_EQ(Display(os, 1., false), "1");

  // Trim still holds its initial 0, since the table above only formatted values.
  WDL_String withLabel;
  trim.GetDisplayWithLabel(withLabel);
  EXPECT_STREQ(withLabel.Get(), "0.0 dB");

  os.Set(1.);
  os.GetDisplayWithLabel(withLabel);
  EXPECT_STREQ(withLabel.Get(), "Oversampling On");
  EXPECT_STREQ(os.GetLabel(), "");

  IParam noLabel;
  noLabel.InitInt("All Bypass", 1, 0, 1);
  noLabel.GetDisplayWithLabel(withLabel);
  EXPECT_STREQ(withLabel.Get(), "1");

  // Starts at a value that neither text stands for, so the 1 must come from the lookup. The whole
  // text has to match: "On" alone finds nothing.
  double v = -1.;
  EXPECT_TRUE(os.MapDisplayText("Oversampling On", &v));
  EXPECT_EQ(v, 1.);
  EXPECT_FALSE(os.MapDisplayText("On", &v));
}

TEST(IParam, TextFieldsAreCutToThirtyOneCharacters)
{
  IParam p;
  // All three strings are longer than the limit, so each field shows that it is cut rather than
  // refused.
  const std::string longName(40, 'n');
  p.InitDouble(longName.c_str(), 0., 0., 1., 1., std::string(50, 'l').c_str());
  p.SetDisplayText(0., std::string(60, 't').c_str());
  EXPECT_EQ(std::string(p.GetName()), std::string(31, 'n'));
  EXPECT_EQ(std::string(p.GetLabelForHost()), std::string(31, 'l'));
  EXPECT_EQ(std::string(p.GetDisplayText(0.)), std::string(31, 't'));
}
