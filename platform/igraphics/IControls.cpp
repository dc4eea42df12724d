/*
 * Joins the switch and knob behaviour to the film-strip mixin, so that one bitmap supplies both
 * the picture and, by default, the control's size. The position constructors work out a one-frame
 * rectangle and hand over to the rectangle constructors.
 */
#include "IControls.h"

#include "IGraphics.h"

namespace iplug
{
namespace igraphics
{

namespace
{

IRECT FrameAt(float x, float y, const IBitmap& bitmap)
{
  return IRECT::MakeXYWH(x, y, static_cast<float>(bitmap.FW()), static_cast<float>(bitmap.FH()));
}

} // namespace

// ---- IBSwitchControl

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
  : IBSwitchControl(FrameAt(x, y, bitmap), bitmap, paramIdx)
{
}

// The state count is read from the argument because mBitmap is not yet constructed when the first
// base is initialised.
IBSwitchControl::IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx)
  : ISwitchControlBase(bounds, paramIdx, nullptr, bitmap.N())
  , IBitmapBase(bitmap)
{
}

void IBSwitchControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  (void)x;
  (void)y;
  (void)mod;
  const int n = mBitmap.N();
  // Steps by the strip's own frame count. Three frames give 0, 0.5, 1 and back to 0; a single
  // frame would divide by zero, so it toggles between 0 and 1.
  double v = GetValue() + (n >= 2 ? 1.0 / static_cast<double>(n - 1) : 1.0);
  if (v > 1.001)
    v = 0.0;
  SetValue(v);
  SetDirty(true);
}

// ---- IBKnobControl

IBKnobControl::IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, EDirection direction,
                             double gearing)
  : IBKnobControl(FrameAt(x, y, bitmap), bitmap, paramIdx, direction, gearing)
{
}

IBKnobControl::IBKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EDirection direction,
                             double gearing)
  : IKnobControlBase(bounds, paramIdx, direction, gearing)
  , IBitmapBase(bitmap)
{
}

} // namespace igraphics
} // namespace iplug
