/*
 * Lets the user zoom or resize the editor from a corner handle that keeps its size on screen. A
 * press records the starting point, each drag asks the context for a new size or zoom, and the
 * context calls back OnRescale to move the handle. The other controls are told to rescale only
 * when the drag ends.
 */
#include "ICornerResizerControl.h"

#include <cmath>

#include "IGraphics.h"

namespace iplug
{
namespace igraphics
{

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size, const IColor& color,
                                             const IColor& mouseOverColor, const IColor& dragColor)
  : IControl(IRECT(graphicsBounds.R - size, graphicsBounds.B - size, graphicsBounds.R, graphicsBounds.B))
  , mSize(std::isfinite(size) && size > 0.f ? size : 20.f)
  , mColor(color)
  , mMouseOverColor(mouseOverColor)
  , mDragColor(dragColor)
{
}

void ICornerResizerControl::OnRescale()
{
  IGraphics* ui = GetUI();
  if (!ui)
    return;
  // The old square is invalidated before mRECT changes; otherwise the handle's former place would
  // not be repainted.
  if (!mRECT.IsDegenerate())
    ui->InvalidateRect(mRECT);
  const float w = static_cast<float>(ui->Width());
  const float h = static_cast<float>(ui->Height());
  // Dividing by the zoom cancels it on screen: a size of 20 at zoom 2 is 10 design points, drawn
  // as 20 window points.
  const float side = mSize / ui->GetDrawScale();
  mRECT = IRECT(w - side, h - side, w, h);
  SetDirty(false);
}

void ICornerResizerControl::Draw(IGraphics& g)
{
  const IColor& color = mDragging ? mDragColor : (mMouseIsOver ? mMouseOverColor : mColor);
  g.FillTriangle(color, mRECT.L, mRECT.B, mRECT.R, mRECT.T, mRECT.R, mRECT.B, &mBlend);
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  (void)mod;
  mDragging = true;
  mDownX = x;
  mDownY = y;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  (void)dX;
  (void)dY;
  (void)mod;
  IGraphics* ui = GetUI();
  if (!ui || !mDragging || !std::isfinite(x) || !std::isfinite(y))
    return;

  if (ui->GetResizerMode() == kScale)
  {
    // Both press coordinates are divisors below; this form of the test also rejects NaN.
    if (!(mDownX > 0.f) || !(mDownY > 0.f))
      return;
    const float zoom = ui->GetDrawScale();
    // Pressed at (500, 400) at zoom 1 and moved to (600, 440), the ratios are 1.2 and 1.1, so the
    // zoom becomes 1.1. The smaller ratio wins.
    const float scale = std::min(x * zoom / mDownX, y * zoom / mDownY);
    ui->Resize(ui->Width(), ui->Height(), scale, true);
  }
  else
  {
    ui->Resize(static_cast<int>(x), static_cast<int>(y), ui->GetDrawScale(), true);
  }
}

void ICornerResizerControl::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  (void)x;
  (void)y;
  (void)mod;
  // A double-click has already cleared mDragging and rescaled the controls, so its release stops
  // here.
  if (!mDragging)
    return;
  mDragging = false;
  if (IGraphics* ui = GetUI())
  {
    ui->ForAllControls([](IControl& c) { c.OnRescale(); });
    ui->SetAllControlsDirty();
  }
}

void ICornerResizerControl::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  (void)x;
  (void)y;
  (void)mod;
  IGraphics* ui = GetUI();
  if (!ui)
    return;
  mDragging = false;
  ui->Resize(ui->GetInitialWidth(), ui->GetInitialHeight(), 1.f, true);
  ui->ForAllControls([](IControl& c) { c.OnRescale(); });
  ui->SetAllControlsDirty();
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  // Hover calls repeat while the pointer moves. Only the first may swap the cursor, or mPrevCursor
  // would be overwritten with the resize cursor.
  if (!mMouseIsOver)
  {
    if (IGraphics* ui = GetUI())
      mPrevCursor = ui->SetMouseCursor(ECursor::SIZENWSE);
    SetDirty(false);
  }
  IControl::OnMouseOver(x, y, mod);
}

void ICornerResizerControl::OnMouseOut()
{
  if (mMouseIsOver)
  {
    if (IGraphics* ui = GetUI())
      ui->SetMouseCursor(mPrevCursor);
    SetDirty(false);
  }
  IControl::OnMouseOut();
}

} // namespace igraphics
} // namespace iplug
