// KORVA's parameters: their indices and the table the constructor declares them from. Plain
// constexpr data without the platform, so that the program drawing the editor's images reads
// the same ranges and units.
#pragma once

namespace korva
{

/** Parameter indices. The order is part of the saved state and of the editor's bindings. */
enum EParams
{
  kTrim = 0,
  kLowGain,
  kLowFreq,
  kLowMidGain,
  kLowMidFreq,
  kLowMidQ,
  kHighMidGain,
  kHighMidFreq,
  kHighMidQ,
  kHighGain,
  kHighFreq,
  kSpare, // reserved: counted and saved, never declared
  kMidGain,
  kMidFreq,
  kMidQ,
  kDrive,
  kAllBypass, // the switches hold 1 while their section runs
  kLFHFBypass,
  kLowMidBypass,
  kMidBypass,
  kHighMidBypass,
  kOversampling,
  kNumParams
};

/** How a parameter is declared: IParam::InitDouble, or IParam::InitInt (stepped, step 1, no
 *  label). */
enum class EParamKind
{
  kDouble,
  kInt
};

/** One declaration. Values are in the parameter's own units; the platform derives the display
 *  precision from the step (0 decimals for 1, 1 for 0.1, 2 for 0.01). */
struct ParamSpec
{
  EParams index;
  EParamKind kind;
  const char* name;
  double defaultValue;
  double minValue;
  double maxValue;
  double step;
  const char* label;
};

/** Every declared parameter, in the order the constructor declares them. kSpare keeps the
 *  platform's defaults. */
inline constexpr ParamSpec kParamSpecs[] = {
  {kTrim, EParamKind::kDouble, "Trim", 0., -12., 12., 0.1, "dB"},
  {kLowGain, EParamKind::kDouble, "Low Gain", 0., -12., 12., 0.1, "dB"},
  {kLowFreq, EParamKind::kDouble, "Low Frequency", 110., 30., 300., 1., "Hz"},
  {kLowMidGain, EParamKind::kDouble, "Low Mid Gain", 0., -12., 12., 0.1, "dB"},
  {kLowMidFreq, EParamKind::kDouble, "Low Mid Frequency", 295., 50., 400., 1., "Hz"},
  {kLowMidQ, EParamKind::kDouble, "Low Mid Q", 2., 0.7, 5., 0.1, "Oct"},

  {kMidGain, EParamKind::kDouble, "Mid Gain", 0., -12., 12., 0.1, "dB"},
  {kMidFreq, EParamKind::kDouble, "Mid Frequency", 1855., 330., 2500., 1., "Hz"},
  {kMidQ, EParamKind::kDouble, "Mid Q", 2., 0.7, 5., 0.1, "Oct"},

  {kHighMidGain, EParamKind::kDouble, "High Mid Gain", 0., -12., 12., 0.1, "dB"},
  {kHighMidFreq, EParamKind::kDouble, "High Mid Frequency", 11.7, 1.8, 16., 0.01, "kHz"},
  {kHighMidQ, EParamKind::kDouble, "High Mid Q", 2., 0.7, 5., 0.1, "Oct"},
  {kHighGain, EParamKind::kDouble, "High Gain", 0., -12., 12., 0.1, "dB"},
  {kHighFreq, EParamKind::kDouble, "High Frequency", 9.3, 2.5, 25., 0.01, "kHz"},

  {kDrive, EParamKind::kDouble, "Drive", 0., -24., 24., 0.1, "dB"},

  {kAllBypass, EParamKind::kInt, "All Bypass", 1., 0., 1., 1., ""},
  {kLFHFBypass, EParamKind::kInt, "LF/HF Bypass", 1., 0., 1., 1., ""},
  {kLowMidBypass, EParamKind::kInt, "Low Mid Bypass", 1., 0., 1., 1., ""},
  {kMidBypass, EParamKind::kInt, "Mid Bypass", 1., 0., 1., 1., ""},
  {kHighMidBypass, EParamKind::kInt, "High Mid Bypass", 1., 0., 1., 1., ""},
  {kOversampling, EParamKind::kInt, "Oversampling", 0., 0., 1., 1., ""},
};

/** A value's own text in place of its number, entered after the declarations in this order. */
struct ParamDisplayText
{
  EParams index;
  double value;
  const char* text;
};

inline constexpr ParamDisplayText kParamDisplayTexts[] = {
  {kOversampling, 0., "Oversampling Off"},
  {kOversampling, 1., "Oversampling On"},
};

/** The declaration of parameter `index`, or null for kSpare and an index out of range.
 *  [any-thread] */
constexpr const ParamSpec* FindParamSpec(int index) noexcept
{
  for (const ParamSpec& spec : kParamSpecs)
    if (spec.index == index)
      return &spec;
  return nullptr;
}

// Every index but kSpare declared once; InitInt takes whole numbers and implies step 1 and no
// label.
constexpr bool DeclarationsAreWellFormed() noexcept
{
  for (int index = 0; index < kNumParams; ++index)
  {
    int count = 0;
    for (const ParamSpec& spec : kParamSpecs)
      count += spec.index == index;
    if (count != (index == kSpare ? 0 : 1))
      return false;
  }
  for (const ParamSpec& spec : kParamSpecs)
    if (spec.kind == EParamKind::kInt &&
        (spec.step != 1. || spec.label[0] != '\0' || spec.defaultValue != static_cast<int>(spec.defaultValue) ||
         spec.minValue != static_cast<int>(spec.minValue) || spec.maxValue != static_cast<int>(spec.maxValue)))
      return false;
  return true;
}
static_assert(DeclarationsAreWellFormed());

} // namespace korva
