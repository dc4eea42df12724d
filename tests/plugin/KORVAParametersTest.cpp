#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "KORVAFixture.h"

namespace korva::test
{

using iplug::IParam;

namespace
{

struct ParamRow
{
  int idx;
  const char* name;
  IParam::EParamType type;
  double def, min, max, step;
  const char* label;
  int decimals;
};

constexpr auto D = IParam::kTypeDouble;
constexpr auto I = IParam::kTypeInt;

const ParamRow kParams[] = {
  {kTrim, "Trim", D, 0, -12, 12, 0.1, "dB", 1},
  {kLowGain, "Low Gain", D, 0, -12, 12, 0.1, "dB", 1},
  {kLowFreq, "Low Frequency", D, 110, 30, 300, 1, "Hz", 0},
  {kLowMidGain, "Low Mid Gain", D, 0, -12, 12, 0.1, "dB", 1},
  {kLowMidFreq, "Low Mid Frequency", D, 295, 50, 400, 1, "Hz", 0},
  {kLowMidQ, "Low Mid Q", D, 2, 0.7, 5, 0.1, "Oct", 1},
  {kHighMidGain, "High Mid Gain", D, 0, -12, 12, 0.1, "dB", 1},
  {kHighMidFreq, "High Mid Frequency", D, 11.7, 1.8, 16, 0.01, "kHz", 2},
  {kHighMidQ, "High Mid Q", D, 2, 0.7, 5, 0.1, "Oct", 1},
  {kHighGain, "High Gain", D, 0, -12, 12, 0.1, "dB", 1},
  {kHighFreq, "High Frequency", D, 9.3, 2.5, 25, 0.01, "kHz", 2},
  {kSpare, "", IParam::kTypeNone, 0, 0, 1, 1, "", 0},
  {kMidGain, "Mid Gain", D, 0, -12, 12, 0.1, "dB", 1},
  {kMidFreq, "Mid Frequency", D, 1855, 330, 2500, 1, "Hz", 0},
  {kMidQ, "Mid Q", D, 2, 0.7, 5, 0.1, "Oct", 1},
  {kDrive, "Drive", D, 0, -24, 24, 0.1, "dB", 1},
  {kAllBypass, "All Bypass", I, 1, 0, 1, 1, "", 0},
  {kLFHFBypass, "LF/HF Bypass", I, 1, 0, 1, 1, "", 0},
  {kLowMidBypass, "Low Mid Bypass", I, 1, 0, 1, 1, "", 0},
  {kMidBypass, "Mid Bypass", I, 1, 0, 1, 1, "", 0},
  {kHighMidBypass, "High Mid Bypass", I, 1, 0, 1, 1, "", 0},
  {kOversampling, "Oversampling", I, 0, 0, 1, 1, "", 0},
};

} // namespace

TEST_F(KORVAFixture, DeclaresTheTwentyTwoParameters)
{
  ASSERT_EQ(plug->NParams(), kNumParams);
  for (const ParamRow& row : kParams)
  {
    const IParam& p = *plug->GetParam(row.idx);
    SCOPED_TRACE(row.idx);
    EXPECT_STREQ(p.GetName(), row.name);
    EXPECT_EQ(p.Type(), row.type);
    EXPECT_EQ(p.GetDefault(), row.def);
    EXPECT_EQ(p.Value(), row.def);
    EXPECT_EQ(p.GetMin(), row.min);
    EXPECT_EQ(p.GetMax(), row.max);
    EXPECT_EQ(p.GetStep(), row.step);
    EXPECT_STREQ(p.GetLabelForHost(), row.label);
    EXPECT_EQ(p.GetDisplayPrecision(), row.decimals);
    EXPECT_EQ(p.GetStepped(), row.type == I);
    EXPECT_EQ(p.GetFlags(), row.type == I ? IParam::kFlagStepped : 0);
    EXPECT_EQ(p.Unit(), IParam::kUnitCustom);
    EXPECT_STREQ(p.GetGroup(), "");
    EXPECT_EQ(p.NDisplayTexts(), row.idx == kOversampling ? 2 : 0);
  }
  EXPECT_STREQ(plug->GetParam(kOversampling)->GetDisplayTextAtIdx(0), "Oversampling Off");
  EXPECT_STREQ(plug->GetParam(kOversampling)->GetDisplayTextAtIdx(1), "Oversampling On");
}

TEST_F(KORVAFixture, DisplayStrings)
{
  struct Case
  {
    int idx;
    double value;
    const char* withLabel;
  };
  const Case cases[] = {
    {kTrim, 0., "0.0 dB"},     {kHighFreq, 9.3, "9.30 kHz"},           {kLowFreq, 110., "110 Hz"},
    {kAllBypass, 1., "1"},     {kOversampling, 1., "Oversampling On"}, {kOversampling, 0., "Oversampling Off"},
    {kLowMidQ, 2., "2.0 Oct"},
  };
  for (const Case& c : cases)
  {
    IParam& p = *plug->GetParam(c.idx);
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
  EXPECT_EQ(plug->GetPluginVersion(false), 0x00040000);
  EXPECT_EQ(plug->GetUniqueID(), 0x4B727A32); // 'Krz2'
  EXPECT_EQ(plug->GetMfrID(), 0x56726E68);    // 'Vrnh'
  EXPECT_STREQ(plug->GetCocoaViewFactoryClassName(), "KORVA_View");
  EXPECT_EQ(plug->NPresets(), 1);
  plug->PruneUninitializedPresets();
  EXPECT_EQ(plug->NPresets(), 0);
}

TEST_F(KORVAFixture, ConstructionState)
{
  for (ParamSmoother* s : inspect.Smoothers())
  {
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
    EXPECT_EQ(f->process(0.0), 1e-15); // a new, zero line gives back exactly the offset
  }
  for (OSEQ* d : inspect.Decimators())
    EXPECT_EQ(d->process(0.0, 0.0), 0.0);
  EXPECT_EQ(inspect.DenormalOffset(), 1e-15);
}

TEST_F(KORVAFixture, TargetsHoldTheDefaultsMappingFromTheStart)
{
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
    double tolerance;
  };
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
  const std::pair<int, Getter> switches[] = {
    {kAllBypass, &KORVAInspector::AllOn},         {kLFHFBypass, &KORVAInspector::ShelvesOn},
    {kLowMidBypass, &KORVAInspector::LowMidOn},   {kMidBypass, &KORVAInspector::MidOn},
    {kHighMidBypass, &KORVAInspector::HighMidOn},
  };
  for (const auto& [idx, get] : switches)
  {
    for (int v : {0, 1})
    {
      plug->GetParam(idx)->Set(v);
      plug->OnParamChange(idx);
      EXPECT_EQ(get(inspect), v) << idx;
    }
  }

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
static_assert(noexcept(std::declval<KORVA&>().OnParamChange(0)));
static_assert(noexcept(std::declval<KORVA&>().OnReset()));

TEST_F(KORVAFixture, TheThreeArgumentHookMapsLikeTheOneArgumentHook)
{
  const std::pair<iplug::EParamSource, double> cases[] = {
    {iplug::kReset, 30.0}, {iplug::kHost, 45.0}, {iplug::kUI, 300.0}};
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
  for (int idx : {int(kSpare), -1, int(kNumParams), 1000})
    plug->OnParamChange(idx);
  EXPECT_EQ(inspect.TrimGain(), 1.0);
  EXPECT_EQ(inspect.LowFreqTarget(), 22.0);
  EXPECT_EQ(inspect.OversampleFactor(), 0);
  EXPECT_EQ(plug->GetParam(kSpare)->Value(), 1.0);
}

} // namespace korva::test
