/*
 * Holds one parameter's value and turns it into normalised form and text. InitDouble or InitInt
 * must run first, as they set the range, step and shape that the later calls rely on. Each new
 * value then passes through Constrain before it is stored, and a normalised one goes through the
 * shape before that. For display, an entered text comes first, then the display function, then
 * plain number formatting.
 */
#include "IPlugParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace iplug
{

namespace
{

/** Copies `src` into a fixed field, cut to fit and always terminated. */
template <size_t N>
void CopyField(char (&dst)[N], const char* src)
{
  std::snprintf(dst, N, "%s", src ? src : "");
}

// The tolerance is relative, so the rounding error left by repeated multiplication by 10 does not
// count as a fraction. Zero counts as whole.
bool IsWholeNumber(double v) { return std::fabs(v - std::round(v)) <= 1e-9 * std::fabs(v); }

} // namespace

double IParam::ShapeLinear::NormalizedToValue(double normalized, const IParam& param) const
{
  return param.mMin + normalized * (param.mMax - param.mMin);
}

double IParam::ShapeLinear::ValueToNormalized(double value, const IParam& param) const
{
  return (value - param.mMin) / (param.mMax - param.mMin);
}

IParam::IParam()
  : mShape(std::make_unique<ShapeLinear>())
{
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label, int flags, const char* group, const Shape& shape, EParamUnit unit,
                        DisplayFunc displayFunc)
{
  // Only an untyped parameter becomes a double, so the type InitInt sets beforehand survives its
  // call to this method.
  if (mType == kTypeNone)
    mType = kTypeDouble;

  CopyField(mName, name);
  CopyField(mLabel, label);
  CopyField(mParamGroup, group);

  mMin = minVal;
  // Keeps the range at least one step wide: with a positive step, the linear shape never divides
  // by zero when it normalises.
  mMax = std::max(maxVal, minVal + step);
  mStep = step;
  mDefault = defaultVal;
  mUnit = unit;
  mFlags = flags;
  mDisplayFunction = std::move(displayFunc);
  mShape = shape.Clone();

  // Constrain reads the range, step and flags, so they must be assigned before this line.
  mValue.store(Constrain(defaultVal), std::memory_order_relaxed);

  // Decimals: how often the step must be multiplied by 10 to become whole.
  mDisplayPrecision = 0;
  // A step of 0.25 goes 0.25, 2.5, 25 and gives 2 decimals; a step of 0 is whole at once and gives
  // none.
  for (double s = step; mDisplayPrecision < MAX_PARAM_DISPLAY_PRECISION && !IsWholeNumber(s); s *= 10.0)
    ++mDisplayPrecision;
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label, int flags,
                     const char* group)
{
  if (mType == kTypeNone)
    mType = kTypeInt;

  InitDouble(name, defaultVal, minVal, maxVal, 1.0, label, flags | kFlagStepped, group, ShapeLinear(), kUnitCustom);
}

void IParam::SetDisplayText(double value, const char* str)
{
  // Entries are appended without a check for duplicates; lookups return the first match.
  DisplayText text{value, {}};
  CopyField(text.mText, str);
  mDisplayTexts.push_back(text);
}

double IParam::Constrain(double value) const noexcept
{
  // The grid starts at zero, not at the minimum: with step 0.5, 1.3 becomes round(2.6) * 0.5 =
  // 1.5. Clamping comes afterwards, so rounding cannot carry the result out of the range.
  if (GetStepped())
    value = std::round(value / mStep) * mStep;
  // Written out rather than std::clamp so that NaN comes through unchanged.
  if (value < mMin)
    value = mMin;
  if (value > mMax)
    value = mMax;
  return value;
}

void IParam::Set(double value) noexcept
{
  // An infinity is only out of range and is clamped like any other value; NaN is no value at all.
  if (!std::isnan(value))
    mValue.store(Constrain(value), std::memory_order_relaxed);
}

double IParam::ToNormalized(double value) const noexcept { return mShape->ValueToNormalized(value, *this); }

double IParam::FromNormalized(double normalized) const noexcept { return mShape->NormalizedToValue(normalized, *this); }

const char* IParam::GetLabel() const noexcept
{
  if (NDisplayTexts() > 0)
  {
    // The cast cuts towards zero, so a value of 2.7 looks for the text entered for 2.
    const char* text = GetDisplayText(static_cast<double>(static_cast<int>(Value())));
    if (text && *text)
      return "";
  }
  return mLabel;
}

const char* IParam::GetDisplayText(double value) const noexcept
{
  for (const DisplayText& text : mDisplayTexts)
    if (text.mValue == value)
      return text.mText;
  return nullptr;
}

const char* IParam::GetDisplayTextAtIdx(int idx, double* pValue) const noexcept
{
  if (idx < 0 || idx >= NDisplayTexts())
    return nullptr;
  const DisplayText& text = mDisplayTexts[static_cast<size_t>(idx)];
  if (pValue)
    *pValue = text.mValue;
  return text.mText;
}

bool IParam::MapDisplayText(const char* str, double* pValue) const noexcept
{
  for (const DisplayText& text : mDisplayTexts)
  {
    if (str && std::strcmp(str, text.mText) == 0)
    {
      if (pValue)
        *pValue = text.mValue;
      return true;
    }
  }
  return false;
}

void IParam::GetDisplay(double value, bool normalized, WDL_String& display, bool withDisplayText) const
{
  if (normalized)
    value = FromNormalized(value);

  if (withDisplayText)
  {
    // The comparison is exact and the value is not constrained here, so 1.01 does not find a text
    // entered for 1.
    if (const char* text = GetDisplayText(value))
    {
      display.Set(text);
      return;
    }
  }

  if (mDisplayFunction)
  {
    mDisplayFunction(value, display);
    return;
  }

  display.SetFormatted(MAX_PARAM_DISPLAY_LEN, "%.*f", mDisplayPrecision, value);
  // A value that rounds to zero from below prints as "0", "0.0", ..., not "-0.0".
  const char* s = display.Get();
  // With one decimal, -0.04 prints as "-0.0"; all that follows the sign is zeros and a point, so
  // the sign goes. "-0.1" stops the scan at the 1 and keeps it.
  if (s[0] == '-' && std::strspn(s + 1, "0.") == std::strlen(s + 1))
  {
    // Copied first, because s points into the string that Set is about to overwrite.
    const std::string unsignedZero(s + 1);
    display.Set(unsignedZero.c_str());
  }
}

void IParam::GetDisplayWithLabel(WDL_String& display, bool withDisplayText) const
{
  GetDisplay(display, withDisplayText);
  const char* label = GetLabel();
  if (label[0] != '\0')
  {
    display.Append(" ");
    display.Append(label);
  }
}

} // namespace iplug
