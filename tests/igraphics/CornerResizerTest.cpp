// The corner handle: zoom by dragging within 0.5..2, reset by double-click, its square and
// cursor, and the context's Resize limits.
#include "GraphicsTestSupport.h"
#include "ICornerResizerControl.h"
#include "IGraphicsLinuxView.h"

using namespace iplug::igraphics::test;

namespace
{

const IMouseMod kLeft(true);

class CornerResizer : public EditorFixture
{
protected:
  void SetUp() override
  {
    EditorFixture::SetUp();
    Open([](IGraphics& g) {
      g.AttachCornerResizer(kScale, false, COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK, 20.f);
      g.EnableMouseOver(true);
    });
  }

  /** Presses the handle at its centre and drags the pointer, in a few steps as a pointer
   *  moves, to where the pressed point would lie at zoom fx across and fy down. */
  void DragBy(float fx, float fy)
  {
    ICornerResizerControl* r = UI().GetCornerResizer();
    const float x0 = r->GetRECT().MW(), y0 = r->GetRECT().MH();
    UI().OnMouseDown(x0, y0, kLeft);
    const float startX = x0 * UI().GetDrawScale(), startY = y0 * UI().GetDrawScale();
    const float wx = x0 * fx, wy = y0 * fy;
    for (int i = 1; i <= 10; ++i)
    {
      const float px = startX + (wx - startX) * static_cast<float>(i) / 10.f;
      const float py = startY + (wy - startY) * static_cast<float>(i) / 10.f;
      const float zoom = UI().GetDrawScale();
      UI().OnMouseDrag(px / zoom, py / zoom, 0.f, 0.f, kLeft);
    }
    const float zoom = UI().GetDrawScale();
    UI().OnMouseUp(wx / zoom, wy / zoom, kLeft);
  }
};

TEST_F(CornerResizer, DragZoomsWithinHalfAndDoubleAndTheDesignSizeStays)
{
  ICornerResizerControl* r = UI().GetCornerResizer();
  EXPECT_EQ(r->GetRECT(), IRECT(770.f, 193.f, 790.f, 213.f));

  DragBy(1.5f, 1.5f);
  EXPECT_NEAR(UI().GetDrawScale(), 1.5f, 0.01f);

  DragBy(5.f, 5.f);
  EXPECT_EQ(UI().GetDrawScale(), 2.f);
  EXPECT_EQ(UI().Width(), 790);
  EXPECT_EQ(UI().Height(), 213);
  // 20 window points at any zoom.
  EXPECT_EQ(r->GetRECT(), IRECT(780.f, 203.f, 790.f, 213.f));
  // The view and its picture follow.
  EXPECT_EQ(UI().GetView()->frame().size.width, 1580.0);
  EXPECT_EQ(cairo_image_surface_get_height(UI().GetView()->GetBackingSurface()), 426);

  DragBy(0.1f, 0.1f);
  EXPECT_EQ(UI().GetDrawScale(), 0.5f);
  EXPECT_EQ(r->GetRECT(), IRECT(750.f, 173.f, 790.f, 213.f));

  // The smaller of the two ratios decides.
  DragBy(1.2f, 1.8f);
  EXPECT_NEAR(UI().GetDrawScale(), 1.2f, 0.01f);
}

TEST_F(CornerResizer, DoubleClickRestoresTheInitialSizeAtZoomOne)
{
  UI().Resize(1000, 300, 1.5f, true);
  ASSERT_EQ(UI().Width(), 1000);
  ICornerResizerControl* r = UI().GetCornerResizer();
  UI().OnMouseDblClick(r->GetRECT().MW(), r->GetRECT().MH(), kLeft);
  UI().OnMouseUp(r->GetRECT().MW(), r->GetRECT().MH(), kLeft);
  EXPECT_EQ(UI().Width(), 790);
  EXPECT_EQ(UI().Height(), 213);
  EXPECT_EQ(UI().GetDrawScale(), 1.f);
}

TEST_F(CornerResizer, HoverShowsTheResizeCursorAndTheHandleWinsOverControls)
{
  IControl* under = UI().AttachControl(new IBitmapControl(IRECT(700.f, 150.f, 790.f, 213.f), IBitmap(), 0));
  UI().OnMouseOver(785.f, 208.f, IMouseMod());
  EXPECT_EQ(UI().GetMouseOverControl(), UI().GetCornerResizer());
  EXPECT_EQ(UI().GetMouseCursor(), ECursor::SIZENWSE);
  UI().OnMouseOver(710.f, 160.f, IMouseMod());
  EXPECT_EQ(UI().GetMouseOverControl(), under);
  EXPECT_EQ(UI().GetMouseCursor(), ECursor::ARROW);

  UI().OnMouseDown(785.f, 208.f, kLeft);
  EXPECT_EQ(UI().GetCapturedControl(), UI().GetCornerResizer());
  UI().OnMouseUp(785.f, 208.f, kLeft);
  EXPECT_TRUE(delegate.calls.empty()); // no gesture: the handle has no parameter

  // A second handle is refused.
  ICornerResizerControl* first = UI().GetCornerResizer();
  UI().AttachCornerResizer(kScale, false, IColor(255, 255, 0, 0), IColor(255, 255, 0, 0), IColor(255, 255, 0, 0), 40.f);
  EXPECT_EQ(UI().GetCornerResizer(), first);
}

TEST_F(CornerResizer, ResizeKeepsToTheLimits)
{
  struct Case
  {
    int w, h;
    float scale;
    int expectedW, expectedH;
    float expectedScale;
  } cases[] = {
    {790, 213, 1.5f, 790, 213, 1.5f},
    {100, 5000, 1.5f, 395, 426, 1.5f},
    {2000, 50, 9.f, 1580, 106, 2.f},
    {790, 213, 0.1f, 790, 213, 0.5f},
    {790, 213, std::numeric_limits<float>::quiet_NaN(), 790, 213, 0.5f}, // NaN keeps the zoom
    {790, 213, std::numeric_limits<float>::infinity(), 790, 213, 2.f},
    {790, 213, -std::numeric_limits<float>::infinity(), 790, 213, 0.5f},
  };
  for (const Case& c : cases)
  {
    UI().Resize(c.w, c.h, c.scale, true);
    EXPECT_EQ(UI().Width(), c.expectedW) << c.w;
    EXPECT_EQ(UI().Height(), c.expectedH) << c.h;
    EXPECT_EQ(UI().GetDrawScale(), c.expectedScale) << c.scale;
  }
}

} // namespace
