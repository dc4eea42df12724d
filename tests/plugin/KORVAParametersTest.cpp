/*
 * Compares the plug-in's parameters, identity and starting state with tables of expected values,
 * and follows parameter values into the chain's targets. The first tests read the declared
 * parameters and the table they are made from. The later ones set a parameter and call the change
 * hook, which turns the stored value into a target, and read that target through the inspector.
 * Setting a value alone leaves the targets as they were, so the two calls belong together. No
 * audio is rendered here, so smoothers and filters are seen only as constructed.
 */
#include <cmath>
#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "GoldenParameters.h"
#include "KORVAFixture.h"

namespace korva::test
{

using iplug::IParam;

namespace
{

IParam::EParamType TypeOf(golden::ParamKind kind)
{
  switch (kind)
  {
    case golden::ParamKind::real: return IParam::kTypeDouble;
    case golden::ParamKind::integer: return IParam::kTypeInt;
    // A kind not listed maps to a type that none of the declared parameters should have, so the
    // comparison fails rather than passes by chance.
    default: return IParam::kTypeNone;
  }
}

} // namespace

TEST_F(KORVAFixture, DeclaresTheTwentyTwoParameters)
{
  ASSERT_EQ(plug->NParams(), kNumParams);
  // Checked before the loop, which indexes both sets by the same number.
  ASSERT_EQ(std::size(golden::params), std::size_t(kNumParams));
  for (int i = 0; i < kNumParams; ++i)
  {
    const golden::Param& row = golden::params[i];
    SCOPED_TRACE(row.name);
    // Stops at the first misplaced row, since the checks below would then compare different
    // parameters.
    ASSERT_EQ(row.index, i) << "the enumerator's value";
    const IParam& p = *plug->GetParam(i);
    const bool stepped = row.kind == golden::ParamKind::integer;
    EXPECT_STREQ(p.GetName(), row.name);
    EXPECT_EQ(p.Type(), TypeOf(row.kind));
    EXPECT_EQ(p.GetDefault(), row.defaultValue);
    EXPECT_EQ(p.Value(), row.defaultValue);
    EXPECT_EQ(p.GetMin(), row.minValue);
    EXPECT_EQ(p.GetMax(), row.maxValue);
    EXPECT_EQ(p.GetStep(), row.step);
    EXPECT_STREQ(p.GetLabelForHost(), row.label);
    EXPECT_EQ(p.GetDisplayPrecision(), row.decimals);
    EXPECT_EQ(p.GetStepped(), stepped);
    EXPECT_EQ(p.GetFlags(), stepped ? IParam::kFlagStepped : 0);
    EXPECT_EQ(p.Unit(), IParam::kUnitCustom);
    EXPECT_STREQ(p.GetGroup(), "");
    int texts = 0;
    // Each match adds 1, which gives the number of texts this parameter should have.
    for (const golden::DisplayText& t : golden::displayTexts)
      texts += t.index == i;
    ASSERT_EQ(p.NDisplayTexts(), texts);
  }
  // Holds, per parameter, how many of its texts have been checked. The rows of one parameter may
  // lie apart in the table, but their order must be the order in which the parameter lists them.
  int entered[kNumParams] = {};
  for (const golden::DisplayText& t : golden::displayTexts)
  {
    const IParam& p = *plug->GetParam(t.index);
    // Lies outside the expected values, so a lookup that fails to write it is noticed.
    double value = -1;
    EXPECT_STREQ(p.GetDisplayTextAtIdx(entered[t.index]++, &value), t.text);
    EXPECT_EQ(value, t.value);
  }
}

// Nothing observes the order of the declarations once the constructor has returned, so the
// table they are made from is checked directly: the calls go in this order, with these
// arguments.
TEST(ParameterDeclarations, GoInTheirOrderWithTheirArguments)
{
  ASSERT_EQ(std::size(kParamSpecs), std::size(golden::declarationOrder));
  for (std::size_t i = 0; i < std::size(kParamSpecs); ++i)
  {
    const ParamSpec& spec = kParamSpecs[i];
    // The rows are sorted by index while the declarations have their own order, so the order table
    // leads from the position to the row.
    const golden::Param& row = golden::params[golden::declarationOrder[i]];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(spec.index, row.index);
    EXPECT_EQ(spec.kind == EParamKind::kInt, row.kind == golden::ParamKind::integer);
    EXPECT_STREQ(spec.name, row.name);
    EXPECT_EQ(spec.defaultValue, row.defaultValue);
    EXPECT_EQ(spec.minValue, row.minValue);
    EXPECT_EQ(spec.maxValue, row.maxValue);
    EXPECT_EQ(spec.step, row.step);
    EXPECT_STREQ(spec.label, row.label);
  }
  ASSERT_EQ(std::size(kParamDisplayTexts), std::size(golden::displayTexts));
  for (std::size_t i = 0; i < std::size(kParamDisplayTexts); ++i)
  {
    EXPECT_EQ(kParamDisplayTexts[i].index, golden::displayTexts[i].index);
    EXPECT_EQ(kParamDisplayTexts[i].value, golden::displayTexts[i].value);
    EXPECT_STREQ(kParamDisplayTexts[i].text, golden::displayTexts[i].text);
  }
}

TEST_F(KORVAFixture, DisplayStrings)
{
  struct Case
  {
    int idx;
    double value;
    const char* withLabel;
  };
  // A value with a display text shows that text in place of its number, and a parameter without a
  // label shows the bare number. The number of decimals is the parameter's own: 9.3 becomes 9.30
  // for the high frequency but 0 becomes 0.0 for the trim.
  const Case cases[] = {
    {kTrim, 0., "0.0 dB"},     {kHighFreq, 9.3, "9.30 kHz"},           {kLowFreq, 110., "110 Hz"},
    {kAllBypass, 1., "1"},     {kOversampling, 1., "Oversampling On"}, {kOversampling, 0., "Oversampling Off"},
    {kLowMidQ, 2., "2.0 Oct"},
  };
  for (const Case& c : cases)
  {
    IParam& p = *plug->GetParam(c.idx);
    // The change hook is not needed here, since the text is made from the stored value alone.
    p.Set(c.value);
    WDL_String s;
    p.GetDisplayWithLabel(s);
    EXPECT_STREQ(s.Get(), c.withLabel);
  }
}

TEST_F(KORVAFixture, IdentityAndPresets)
{
  EXPECT_STREQ(plug->GetPluginName(), "KORVA");
  EXPECT_STREQ(plug->GetMfrName(), "Vornhalde");
  // The major version sits above the lower 16 bits, so 4.0.0 is 4 * 65536.
  EXPECT_EQ(plug->GetPluginVersion(false), 0x00040000);
  EXPECT_EQ(plug->GetUniqueID(), 0x4B727A32); // 'Krz2'
  EXPECT_EQ(plug->GetMfrID(), 0x56726E68);    // 'Vrnh'
  EXPECT_STREQ(plug->GetCocoaViewFactoryClassName(), "KORVA_View");
  EXPECT_EQ(plug->NPresets(), 1);
  plug->PruneUninitializedPresets();
  // The one preset present after construction was never initialized, so pruning leaves none.
  EXPECT_EQ(plug->NPresets(), 0);
}

TEST_F(KORVAFixture, ConstructionState)
{
  for (ParamSmoother* s : inspect.Smoothers())
  {
    // This is exp(-2π / 240), a slower glide than the 1 ms pair that a render puts in its place.
    EXPECT_EQ(s->a, 0.9741597847140443);
    EXPECT_EQ(s->b, 0.025840215285955703);
    EXPECT_EQ(s->z, 0.0);
  }
  for (Biquad* s : inspect.Sections())
  {
    EXPECT_EQ(s->type, kLowpass);
    EXPECT_EQ(s->a0, 1.0);
    EXPECT_EQ(s->Fc, 0.5);
    EXPECT_EQ(s->z1, 0.0);
    EXPECT_EQ(s->z2, 0.0);
  }
  for (OSAA* f : inspect.Oversamplers())
  {
    EXPECT_EQ(f->offset, 1e-15);
    // The offset is read first, because processing a sample may change it.
    EXPECT_EQ(f->process(0.0), 1e-15); // a new, zero line gives back exactly the offset
  }
  for (OSEQ* d : inspect.Decimators())
    EXPECT_EQ(d->process(0.0, 0.0), 0.0);
  EXPECT_EQ(inspect.DenormalOffset(), 1e-15);
}

TEST_F(KORVAFixture, TargetsHoldTheDefaultsMappingFromTheStart)
{
  // The constructor has already mapped the defaults, so no change hook is needed. 22 is 110 / 5,
  // 11160 is 9.3 * 1200, and 0.0630957 is -24 dB as a factor.
  EXPECT_EQ(inspect.TrimGain(), 1.0);
  EXPECT_NEAR(inspect.DriveGain(), 0.0630957, 1e-7);
  EXPECT_EQ(inspect.LowFreqTarget(), 22.0);
  EXPECT_EQ(inspect.LowMidFreqTarget(), 295.0);
  EXPECT_EQ(inspect.MidFreqTarget(), 1855.0);
  EXPECT_EQ(inspect.HighMidFreqTarget(), 11700.0);
  EXPECT_EQ(inspect.HighFreqTarget(), 11160.0);
  EXPECT_EQ(inspect.LowMidQTarget(), 2.0 / 3.0);
  for (double g : {inspect.LowGainTarget(), inspect.LowMidGainTarget(), inspect.MidGainTarget(),
                   inspect.HighMidGainTarget(), inspect.HighGainTarget()})
    EXPECT_EQ(g, 0.0);
  for (int on : {inspect.AllOn(), inspect.ShelvesOn(), inspect.LowMidOn(), inspect.MidOn(), inspect.HighMidOn()})
    EXPECT_EQ(on, 1);
  EXPECT_EQ(inspect.OversampleFactor(), 0);
  EXPECT_EQ(inspect.LatencyWhenOn(), 16);
}

TEST_F(KORVAFixture, MappingOfEveryIndex)
{
  using Getter = std::function<double(const KORVAInspector&)>;
  struct Case
  {
    int idx;
    double value;
    Getter target;
    double expected;
    // Zero asks for exact equality; a value above it allows for rounding in the powers of ten.
    double tolerance;
  };
  // Gains pass through in dB. The low shelf frequency is divided by 5, the high shelf's is
  // multiplied by 1200 and the high-mid's by 1000, and Q values are divided by 3. Trim becomes
  // 10^(dB / 20). Drive first becomes 2 * value - 24 dB, so 5 gives -14, 12 gives 0 dB or a factor
  // of 1, and 24 gives +24 dB or about 15.85.
  const Case cases[] = {
    {kTrim, 0., &KORVAInspector::TrimGain, 1.0, 0},
    {kTrim, -12., &KORVAInspector::TrimGain, 0.251189, 1e-6},
    {kTrim, 12., &KORVAInspector::TrimGain, 3.981072, 1e-6},
    {kLowGain, -7.5, &KORVAInspector::LowGainTarget, -7.5, 0},
    {kLowFreq, 110., &KORVAInspector::LowFreqTarget, 22., 0},
    {kLowFreq, 30., &KORVAInspector::LowFreqTarget, 6., 0},
    {kLowFreq, 300., &KORVAInspector::LowFreqTarget, 60., 0},
    {kLowMidGain, 3., &KORVAInspector::LowMidGainTarget, 3., 0},
    {kLowMidFreq, 50., &KORVAInspector::LowMidFreqTarget, 50., 0},
    {kLowMidQ, 0.7, &KORVAInspector::LowMidQTarget, 0.7 / 3.0, 0},
    {kLowMidQ, 5., &KORVAInspector::LowMidQTarget, 5.0 / 3.0, 0},
    {kHighMidGain, -2., &KORVAInspector::HighMidGainTarget, -2., 0},
    {kHighMidFreq, 11.7, &KORVAInspector::HighMidFreqTarget, 11700., 0},
    {kHighMidQ, 2., &KORVAInspector::HighMidQTarget, 2.0 / 3.0, 0},
    {kHighGain, 12., &KORVAInspector::HighGainTarget, 12., 0},
    {kHighFreq, 9.3, &KORVAInspector::HighFreqTarget, 11160., 0},
    {kHighFreq, 25., &KORVAInspector::HighFreqTarget, 30000., 0},
    {kMidGain, 1., &KORVAInspector::MidGainTarget, 1., 0},
    {kMidFreq, 330., &KORVAInspector::MidFreqTarget, 330., 0},
    {kMidQ, 5., &KORVAInspector::MidQTarget, 5.0 / 3.0, 0},
    {kDrive, 0., &KORVAInspector::DriveGain, 0.0630957, 1e-7},
    {kDrive, 12., &KORVAInspector::DriveGain, 1.0, 0},
    {kDrive, -24., &KORVAInspector::DriveGain, 0.000251189, 1e-9},
    {kDrive, 24., &KORVAInspector::DriveGain, 15.848932, 1e-6},
    {kDrive, 5., &KORVAInspector::DriveMapLast, -14., 0},
  };
  for (const Case& c : cases)
  {
    plug->GetParam(c.idx)->Set(c.value);
    plug->OnParamChange(c.idx);
    if (c.tolerance == 0)
      EXPECT_EQ(c.target(inspect), c.expected) << "index " << c.idx << " = " << c.value;
    else
      EXPECT_NEAR(c.target(inspect), c.expected, c.tolerance) << "index " << c.idx << " = " << c.value;
  }
}

TEST_F(KORVAFixture, SwitchesAndOversampling)
{
  using Getter = std::function<int(const KORVAInspector&)>;
  // Despite their names, these parameters hold 1 for on and 0 for bypassed.
  const std::pair<int, Getter> switches[] = {
    {kAllBypass, &KORVAInspector::AllOn},         {kLFHFBypass, &KORVAInspector::ShelvesOn},
    {kLowMidBypass, &KORVAInspector::LowMidOn},   {kMidBypass, &KORVAInspector::MidOn},
    {kHighMidBypass, &KORVAInspector::HighMidOn},
  };
  for (const auto& [idx, get] : switches)
  {
    // The switches start at 1, so going to 0 and back tests both directions.
    for (int v : {0, 1})
    {
      plug->GetParam(idx)->Set(v);
      plug->OnParamChange(idx);
      EXPECT_EQ(get(inspect), v) << idx;
    }
  }

  // Repeated changes must not add up: the latency is 16 or 16 + 64 = 80, however often the switch
  // moves. A factor of 0, not 1, stands for no oversampling.
  for (int v : {1, 0, 1, 0})
  {
    plug->GetParam(kOversampling)->Set(v);
    plug->OnParamChange(kOversampling);
    EXPECT_EQ(inspect.OversampleFactor(), v ? 2 : 0);
    EXPECT_EQ(inspect.LatencyWhenOn(), v ? 80 : 16);
  }
}

// The real-time hooks promise not to throw, and the platform's three-argument change hook is
// reachable on KORVA itself: it passes the index on, whatever the source and offset.
static_assert(noexcept(std::declval<KORVA&>().ProcessBlock(nullptr, nullptr, 0)));
// The operand of noexcept is not evaluated, so no instance is needed and nothing is called.
static_assert(noexcept(std::declval<KORVA&>().OnParamChange(0)));
static_assert(noexcept(std::declval<KORVA&>().OnReset()));

TEST_F(KORVAFixture, TheThreeArgumentHookMapsLikeTheOneArgumentHook)
{
  const std::pair<iplug::EParamSource, double> cases[] = {
    {iplug::kReset, 30.0}, {iplug::kHost, 45.0}, {iplug::kUI, 300.0}};
  // The three values differ, so a source that was ignored would leave the previous target behind:
  // 45 must give 9, not the 6 from 30.
  for (const auto& [source, hz] : cases)
  {
    plug->GetParam(kLowFreq)->Set(hz);
    plug->OnParamChange(kLowFreq, source, 7);
    EXPECT_EQ(inspect.LowFreqTarget(), hz / 5.0) << "source " << source;
  }
}

TEST_F(KORVAFixture, IndicesWithoutTargetsChangeNothing)
{
  plug->GetParam(kSpare)->Set(1.0);
  // The spare parameter exists but drives nothing, while -1, the count itself and 1000 lie outside
  // the range and must be ignored without harm to the targets.
  for (int idx : {int(kSpare), -1, int(kNumParams), 1000})
    plug->OnParamChange(idx);
  EXPECT_EQ(inspect.TrimGain(), 1.0);
  EXPECT_EQ(inspect.LowFreqTarget(), 22.0);
  EXPECT_EQ(inspect.OversampleFactor(), 0);
  // The spare still stores its value, although no target follows from it.
  EXPECT_EQ(plug->GetParam(kSpare)->Value(), 1.0);
}

} // namespace korva::test
