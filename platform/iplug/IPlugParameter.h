// Stands in for iPlug2's IParam: one plug-in parameter with its range, step, default, shape,
// names and display texts. Shapes other than linear, and the non-Audio-Unit helpers, are left out.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "IPlugConstants.h"
#include "wdlstring.h"

namespace iplug
{

/** One parameter. The value is held in the parameter's own units and is always within
 *  [min, max]; it is read and written whole, so any thread may call Value() and Set().
 *  Everything else (declaration, display texts) belongs to the thread that builds the plug-in. */
class IParam
{
public:
  enum EParamType
  {
    kTypeNone,
    kTypeBool,
    kTypeInt,
    kTypeEnum,
    kTypeDouble
  };

  enum EParamUnit
  {
    kUnitPercentage,
    kUnitSeconds,
    kUnitMilliseconds,
    kUnitSamples,
    kUnitDB,
    kUnitLinearGain,
    kUnitFrequency,
    kUnitOctaves,
    kUnitCustom
  };

  enum EFlags
  {
    kFlagStepped = 0x2
  };

  using DisplayFunc = std::function<void(double value, WDL_String& display)>;

  /** Maps between a value and its normalised 0..1 form. */
  struct Shape
  {
    virtual ~Shape() = default;
    virtual std::unique_ptr<Shape> Clone() const = 0;
    virtual double NormalizedToValue(double normalized, const IParam& param) const = 0;
    virtual double ValueToNormalized(double value, const IParam& param) const = 0;
  };

  /** value = min + normalised * (max - min) */
  struct ShapeLinear : Shape
  {
    std::unique_ptr<Shape> Clone() const override { return std::make_unique<ShapeLinear>(*this); }
    double NormalizedToValue(double normalized, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;
  };

  /** Type none, custom unit, value 0, range 0..1, step 1, default 0, precision 0, no flags,
   *  empty texts, linear shape, no display function, no display texts. */
  IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // ---- declaration [main-thread, while the plug-in is built]

  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", int flags = 0, const char* group = "", const Shape& shape = ShapeLinear(),
                  EParamUnit unit = kUnitCustom, DisplayFunc displayFunc = nullptr);

  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "", int flags = 0,
               const char* group = "");

  /** Adds a text shown in place of the number for exactly `value`. */
  void SetDisplayText(double value, const char* str);

  // ---- value [any-thread]

  double Value() const noexcept { return mValue.load(std::memory_order_relaxed); }

  /** Stores `value` fitted to the parameter: rounded to the step when stepped, then clamped
   *  (an infinity to the nearer end). NaN is ignored and the parameter keeps its value. */
  void Set(double value) noexcept;
  void SetNormalized(double normalized) noexcept { Set(FromNormalized(normalized)); }

  /** Rounded to the step when stepped, then clamped to [min, max]. NaN passes through. */
  double Constrain(double value) const noexcept;
  double ToNormalized(double value) const noexcept;
  double FromNormalized(double normalized) const noexcept;
  double GetNormalized() const noexcept { return ToNormalized(Value()); }

  // ---- description [any-thread, once declared]

  EParamType Type() const noexcept { return mType; }
  EParamUnit Unit() const noexcept { return mUnit; }
  const char* GetName() const noexcept { return mName; }
  const char* GetGroup() const noexcept { return mParamGroup; }
  /** The label, or "" when a display text stands for the value cut to a whole number. */
  const char* GetLabel() const noexcept;
  const char* GetLabelForHost() const noexcept { return mLabel; }
  double GetDefault(bool normalized = false) const noexcept { return normalized ? ToNormalized(mDefault) : mDefault; }
  double GetMin() const noexcept { return mMin; }
  double GetMax() const noexcept { return mMax; }
  double GetStep() const noexcept { return mStep; }
  int GetDisplayPrecision() const noexcept { return mDisplayPrecision; }
  int GetFlags() const noexcept { return mFlags; }
  bool GetStepped() const noexcept { return (mFlags & kFlagStepped) != 0; }

  // ---- display texts [any-thread, once declared]

  int NDisplayTexts() const noexcept { return static_cast<int>(mDisplayTexts.size()); }
  /** The text entered for exactly `value`, or nullptr. */
  const char* GetDisplayText(double value) const noexcept;
  /** The text at `idx` and, if asked, its value; nullptr when out of range. */
  const char* GetDisplayTextAtIdx(int idx, double* pValue = nullptr) const noexcept;
  /** The value whose display text is `str`, if there is one. */
  bool MapDisplayText(const char* str, double* pValue) const noexcept;

  /** The text of `value`: its display text when one is entered and asked for, else the number
   *  with the parameter's decimals ("-0" prints as "0"). */
  void GetDisplay(double value, bool normalized, WDL_String& display, bool withDisplayText = true) const;
  void GetDisplay(WDL_String& display, bool withDisplayText = true) const
  {
    GetDisplay(Value(), false, display, withDisplayText);
  }
  /** The display text, then a blank and the label when the label is not empty. */
  void GetDisplayWithLabel(WDL_String& display, bool withDisplayText = true) const;

private:
  struct DisplayText
  {
    double mValue;
    char mText[MAX_PARAM_DISPLAY_LEN];
  };

  EParamType mType = kTypeNone;
  EParamUnit mUnit = kUnitCustom;
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDisplayPrecision = 0;
  int mFlags = 0;
  char mName[MAX_PARAM_NAME_LEN] = "";
  char mLabel[MAX_PARAM_LABEL_LEN] = "";
  char mParamGroup[MAX_PARAM_GROUP_LEN] = "";
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunction;
  std::vector<DisplayText> mDisplayTexts;
};

} // namespace iplug
