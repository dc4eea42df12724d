// Stands in for iPlug2's ICornerResizerControl: the handle in the editor's bottom-right
// corner that zooms the editor (or, in size mode, resizes it).
#pragma once

#include "IControl.h"

namespace iplug
{
namespace igraphics
{

/** A square of `size` window points in the bottom-right corner, whatever the zoom; drawn as
 *  its lower-right triangle. [main-thread] */
class ICornerResizerControl : public IControl
{
public:
  ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color = COLOR_TRANSLUCENT,
                        const IColor& mouseOverColor = COLOR_BLACK, const IColor& dragColor = COLOR_BLACK);

  void Draw(IGraphics& g) override;
  /** Starts a drag from the pressed design point. */
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  /** Scale mode: zoom = min(x * zoom / x0, y * zoom / y0), limited by the context; the pressed
   *  point follows the pointer. Size mode: the design size follows the pointer. */
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  /** Ends the drag: every control rescales and is redrawn. */
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  /** Back to the context's initial size at zoom 1. */
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  /** The diagonal resize cursor while hovered; leaving restores the previous one. */
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  /** Recomputes the square from the context's size and zoom. */
  void OnRescale() override;
  void OnResize() override { OnRescale(); }

private:
  float mSize;
  IColor mColor;
  IColor mMouseOverColor;
  IColor mDragColor;
  bool mDragging = false;
  float mDownX = 0.f;
  float mDownY = 0.f;
  ECursor mPrevCursor = ECursor::ARROW;
};

} // namespace igraphics
} // namespace iplug
