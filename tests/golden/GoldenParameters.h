// The parameter table as the tests hold KORVA to it, written out once for every suite that
// compares with it. Kept apart from the plug-in's own table on purpose: a change there shows
// up here as a failing test.
#pragma once

#include "KORVAParams.h"

namespace korva::test::golden
{

enum class ParamKind
{
  none,   // never declared: the platform's defaults
  real,   // IParam::InitDouble
  integer // IParam::InitInt
};

struct Param
{
  int index;
  const char* name;
  ParamKind kind;
  double defaultValue, minValue, maxValue, step;
  const char* label;
  int decimals;
};

/** Every index, in index order. */
inline constexpr Param params[] = {
  {kTrim, "Trim", ParamKind::real, 0, -12, 12, 0.1, "dB", 1},
  {kLowGain, "Low Gain", ParamKind::real, 0, -12, 12, 0.1, "dB", 1},
  {kLowFreq, "Low Frequency", ParamKind::real, 110, 30, 300, 1, "Hz", 0},
  {kLowMidGain, "Low Mid Gain", ParamKind::real, 0, -12, 12, 0.1, "dB", 1},
  {kLowMidFreq, "Low Mid Frequency", ParamKind::real, 295, 50, 400, 1, "Hz", 0},
  {kLowMidQ, "Low Mid Q", ParamKind::real, 2, 0.7, 5, 0.1, "Oct", 1},
  {kHighMidGain, "High Mid Gain", ParamKind::real, 0, -12, 12, 0.1, "dB", 1},
  {kHighMidFreq, "High Mid Frequency", ParamKind::real, 11.7, 1.8, 16, 0.01, "kHz", 2},
  {kHighMidQ, "High Mid Q", ParamKind::real, 2, 0.7, 5, 0.1, "Oct", 1},
  {kHighGain, "High Gain", ParamKind::real, 0, -12, 12, 0.1, "dB", 1},
  {kHighFreq, "High Frequency", ParamKind::real, 9.3, 2.5, 25, 0.01, "kHz", 2},
  {kSpare, "", ParamKind::none, 0, 0, 1, 1, "", 0},
  {kMidGain, "Mid Gain", ParamKind::real, 0, -12, 12, 0.1, "dB", 1},
  {kMidFreq, "Mid Frequency", ParamKind::real, 1855, 330, 2500, 1, "Hz", 0},
  {kMidQ, "Mid Q", ParamKind::real, 2, 0.7, 5, 0.1, "Oct", 1},
  {kDrive, "Drive", ParamKind::real, 0, -24, 24, 0.1, "dB", 1},
  {kAllBypass, "All Bypass", ParamKind::integer, 1, 0, 1, 1, "", 0},
  {kLFHFBypass, "LF/HF Bypass", ParamKind::integer, 1, 0, 1, 1, "", 0},
  {kLowMidBypass, "Low Mid Bypass", ParamKind::integer, 1, 0, 1, 1, "", 0},
  {kMidBypass, "Mid Bypass", ParamKind::integer, 1, 0, 1, 1, "", 0},
  {kHighMidBypass, "High Mid Bypass", ParamKind::integer, 1, 0, 1, 1, "", 0},
  {kOversampling, "Oversampling", ParamKind::integer, 0, 0, 1, 1, "", 0},
};

/** The order in which the constructor declares them; kSpare is skipped. */
inline constexpr int declarationOrder[] = {0, 1, 2, 3, 4, 5, 12, 13, 14, 6, 7, 8, 9, 10, 15, 16, 17, 18, 19, 20, 21};

struct DisplayText
{
  int index;
  double value;
  const char* text;
};

/** Entered after the declarations, in this order; no other parameter has any. */
inline constexpr DisplayText displayTexts[] = {
  {kOversampling, 0, "Oversampling Off"},
  {kOversampling, 1, "Oversampling On"},
};

} // namespace korva::test::golden
