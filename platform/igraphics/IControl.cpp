/*
 * Holds a control's single value and moves it between the pointer, the drawing and the host. A
 * user change is stored with SetValue and then passed on by SetDirty(true), which limits it, sends
 * it through the delegate and runs the action function. A host change enters through
 * SetValueFromDelegate, which only marks the control for redrawing, so it is not echoed back. The
 * switch and knob bases turn presses, drags and wheel steps into the first path, and the bitmap
 * mixin picks a frame from the value at draw time.
 */
#include "IControl.h"

#include <cmath>

#include "IGEditorDelegate.h"
#include "IGraphics.h"

namespace iplug
{
namespace igraphics
{

// ---- IControl

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction actionFunc)
  : mRECT(bounds)
  , mParamIdx(paramIdx)
  , mActionFunc(std::move(actionFunc))
{
}

void IControl::SetAttachment(IGEditorDelegate* pDelegate, IGraphics* pGraphics, int tag, const char* group)
{
  mDelegate = pDelegate;
  mGraphics = pGraphics;
  mTag = tag;
  mGroup.Set(group);
}

const IParam* IControl::GetParam(int valIdx) const noexcept
{
  if (valIdx != 0 || mParamIdx == kNoParameter || !mDelegate)
    return nullptr;
  return mDelegate->GetParam(mParamIdx);
}

void IControl::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  (void)x;
  (void)y;
  (void)mod;
  // This only stores the default; SetDirty(true) is what sends it. An unbound control keeps its
  // value, yet its action function still runs.
  SetValueToDefault();
  SetDirty(true);
}

void IControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  (void)x;
  (void)y;
  (void)mod;
  mMouseIsOver = true;
}

void IControl::OnMouseOut() { mMouseIsOver = false; }

void IControl::SetValueFromDelegate(double value)
{
  // The pointer's hold wins over the host while a drag is under way.
  if (mGraphics && mGraphics->ControlIsCaptured(this))
    return;
  // A repeated value is dropped so that it does not cause a redraw.
  if (!std::isfinite(value) || value == mValue)
    return;
  mValue = value;
  SetDirty(false);
}

void IControl::SetValueToDefault()
{
  if (const IParam* param = GetParam())
    mValue = param->GetDefault(true);
}

void IControl::SetDirty(bool triggerAction)
{
  mDirty = true;
  if (!triggerAction)
    return;

  // NaN is tested first because std::clamp would pass it through. Wheel steps rely on this limit,
  // since they may store a value outside 0..1.
  mValue = std::isnan(mValue) ? 0.0 : std::clamp(mValue, 0.0, 1.0);
  if (mDelegate && GetParam())
    mDelegate->SendParameterValueFromUI(mParamIdx, mValue);
  if (mActionFunc)
    mActionFunc(this);
}

// ---- IBitmapBase

int IBitmapBase::FrameForValue(int nFrames, double value) noexcept
{
  if (nFrames <= 1 || !std::isfinite(value))
    return 0;
  // Adding 0.5 before the cast rounds to the nearest frame: with 5 frames, 0.6 gives 4 * 0.6 + 0.5
  // = 2.9, so frame 2, while 0.7 gives 3.3, so frame 3.
  const int k = static_cast<int>(static_cast<double>(nFrames - 1) * value + 0.5);
  return std::clamp(k, 0, nFrames - 1);
}

void IBitmapBase::DrawBitmap(IGraphics& g, const IControl& control) const
{
  if (!mBitmap.IsValid())
    return;
  const int n = mBitmap.N();
  const int k = FrameForValue(n, control.GetValue());
  // Integer arithmetic, so every frame starts on a whole point.
  const int srcX = mBitmap.GetFramesAreHorizontal() ? (mBitmap.W() * k) / n : 0;
  const int srcY = mBitmap.GetFramesAreHorizontal() ? 0 : (mBitmap.H() * k) / n;
  const IRECT dest =
    control.GetRECT().GetCentredInside(static_cast<float>(mBitmap.FW()), static_cast<float>(mBitmap.FH()));
  const IBlend blend(mBlendMethod, control.GetBlend().mWeight);
  g.DrawBitmap(mBitmap, dest, srcX, srcY, &blend);
}

void IBitmapBase::RescaleBitmap(IGraphics& g)
{
  // A bitmap without a name cannot be looked up again, so it stays as it is.
  if (mBitmap.GetResourceName().GetLength() > 0)
    mBitmap = g.GetScaledBitmap(mBitmap);
}

// ---- IBitmapControl

IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx, EBlend blend)
  : IControl(IRECT::MakeXYWH(x, y, static_cast<float>(bitmap.FW()), static_cast<float>(bitmap.FH())), paramIdx)
  , IBitmapBase(bitmap, blend)
{
}

IBitmapControl::IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EBlend blend)
  : IControl(bounds, paramIdx)
  , IBitmapBase(bitmap, blend)
{
}

// Needs an attached control, because GetUI() is dereferenced without a test.
void IBitmapControl::OnRescale() { RescaleBitmap(*GetUI()); }

// ---- ISwitchControlBase

ISwitchControlBase::ISwitchControlBase(const IRECT& bounds, int paramIdx, IActionFunction actionFunc, int numStates)
  : IControl(bounds, paramIdx, std::move(actionFunc))
  , mNumStates(numStates > 1 ? numStates : 2)
{
  mDblAsSingleClick = true;
}

void ISwitchControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  (void)x;
  (void)y;
  (void)mod;
  // The constructor sets at least two states, so the divisor is not 0. Four states give 0, 1/3,
  // 2/3 and 1; the next sum, 4/3, wraps to 0.
  const double step = 1.0 / static_cast<double>(mNumStates - 1);
  double v = GetValue() + step;
  // The margin keeps a last state that rounding has pushed just over 1 from wrapping too early.
  if (v > 1.001)
    v = 0.0;
  SetValue(v);
  SetDirty(true);
}

// ---- IKnobControlBase

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction, double gearing)
  : IControl(bounds, paramIdx)
  , mDirection(direction)
  , mGearing(std::isfinite(gearing) && gearing > 0.0 ? gearing : DEFAULT_GEARING)
{
}

bool IKnobControlBase::IsFineControl(const IMouseMod& mod, bool wheel) const
{
  (void)wheel;
  return mod.S || mod.C;
}

void IKnobControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  (void)x;
  (void)y;
  (void)mod;
  BeginDrag();
}

void IKnobControlBase::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  (void)x;
  (void)y;
  (void)mod;
  mMouseDown = false;
  if (GetUI())
    GetUI()->HideMouseCursor(false);
  SetDirty(false);
}

void IKnobControlBase::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  // The default must be in place first, because BeginDrag copies the current value as the drag's
  // starting point.
  IControl::OnMouseDblClick(x, y, mod);
  BeginDrag();
}

void IKnobControlBase::BeginDrag()
{
  mMouseDown = true;
  mMouseDragValue = GetValue();
  if (GetUI())
    GetUI()->HideMouseCursor(true);
}

void IKnobControlBase::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  (void)x;
  (void)y;
  const double gearing = IsFineControl(mod, false) ? mGearing * 10.0 : mGearing;
  const IRECT dragBounds = GetKnobDragBounds();
  // A control of no extent (its image failed to load) has nothing to measure a drag against.
  const double extent = mDirection == kVertical ? static_cast<double>(dragBounds.T) - static_cast<double>(dragBounds.B)
                                                : static_cast<double>(dragBounds.R) - static_cast<double>(dragBounds.L);
  if (extent == 0.0 || !std::isfinite(extent))
    return;
  const double delta = mDirection == kVertical ? static_cast<double>(dY) : static_cast<double>(dX);
  if (!std::isfinite(delta))
    return;
  // T - B is negative, so moving up (negative dY) raises the value: on a control 100 high with
  // gearing 4, dY = -20 adds -20 / -100 / 4 = 0.05, or 0.005 in fine mode. Limiting the sum at
  // each step lets a reversed drag respond at once after it has run past an end.
  mMouseDragValue = std::clamp(mMouseDragValue + delta / extent / gearing, 0.0, 1.0);
  SetValue(mMouseDragValue);
  SetDirty(true);
}

void IKnobControlBase::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  (void)x;
  (void)y;
  if (!std::isfinite(d))
    return;
  const double gearing = IsFineControl(mod, true) ? 0.001 : 0.01;
  SetValue(GetValue() + gearing * static_cast<double>(d));
  SetDirty(true);
}

} // namespace igraphics
} // namespace iplug
