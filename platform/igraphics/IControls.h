// Stands in for iPlug2's IControls.h: the film-strip switch and knob. The vector controls and
// every other control of the framework's library are left out.
#pragma once

#include "IControl.h"

namespace iplug
{
namespace igraphics
{

/** A switch drawn from a film strip: each press steps one frame, wrapping after the last; a
 *  double-click is another press; drags and the wheel do nothing. [main-thread] */
class IBSwitchControl : public ISwitchControlBase, public IBitmapBase
{
public:
  /** At (x, y), one frame in size. */
  IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter);
  IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter);

  void Draw(IGraphics& g) override { DrawBitmap(g, *this); }
  /** Adds 1 / (N - 1) (1 for fewer than two frames); above 1.001 it wraps to 0. */
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnRescale() override { RescaleBitmap(*GetUI()); }
};

/** A knob drawn from a film strip. [main-thread] */
class IBKnobControl : public IKnobControlBase, public IBitmapBase
{
public:
  /** At (x, y), one frame in size. */
  IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, EDirection direction = kVertical,
                double gearing = DEFAULT_GEARING);
  IBKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx, EDirection direction = kVertical,
                double gearing = DEFAULT_GEARING);

  void Draw(IGraphics& g) override { DrawBitmap(g, *this); }
  void OnRescale() override { RescaleBitmap(*GetUI()); }
};

} // namespace igraphics
} // namespace iplug
