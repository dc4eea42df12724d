// The editor's view and frames: opening and closing, the view's size and picture, a second
// view, redrawing only what is dirty in draw order, host-side value changes, fonts.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <AppKit/AppKit.h>
#include <stb_image.h>

#include "GraphicsTestSupport.h"
#include "IBubbleControl.h"
#include "IControls.h"
#include "ICornerResizerControl.h"
#include "IGraphicsLinuxView.h"

using namespace iplug::igraphics::test;

namespace
{

const IMouseMod kLeft(true);

/** Notes each drawing in a shared log. */
class LoggingControl : public IControl
{
public:
  LoggingControl(const IRECT& r, std::vector<std::string>& log, const char* name, int paramIdx = kNoParameter)
    : IControl(r, paramIdx)
    , mLog(log)
    , mName(name)
  {
  }
  void Draw(IGraphics& g) override
  {
    mLog.emplace_back(mName);
    g.PathMoveTo(mRECT.L, mRECT.T);
    g.PathLineTo(mRECT.R, mRECT.T);
    g.PathLineTo(mRECT.R, mRECT.B);
    g.PathLineTo(mRECT.L, mRECT.B);
    g.PathClose();
    g.PathFill(COLOR_WHITE);
  }

private:
  std::vector<std::string>& mLog;
  std::string mName;
};

class LoggingResizer : public ICornerResizerControl
{
public:
  LoggingResizer(const IRECT& r, std::vector<std::string>& log)
    : ICornerResizerControl(r, 20.f)
    , mLog(log)
  {
  }
  void Draw(IGraphics& g) override
  {
    mLog.emplace_back("resizer");
    ICornerResizerControl::Draw(g);
  }

private:
  std::vector<std::string>& mLog;
};

class LoggingBubble : public IBubbleControl
{
public:
  explicit LoggingBubble(std::vector<std::string>& log)
    : mLog(log)
  {
  }
  void Draw(IGraphics& g) override
  {
    mLog.emplace_back("bubble");
    IBubbleControl::Draw(g);
  }

private:
  std::vector<std::string>& mLog;
};

class View : public EditorFixture
{
protected:
  void SetUp() override
  {
    EditorFixture::SetUp();
    WriteStrip(bundle.Resources() / "BG.png", 790, 213, 1, 1, [](int) { return 0xFF202020u; });
    WriteStrip(bundle.Resources() / "BG@2x.png", 790, 213, 1, 2, [](int) { return 0xFF606060u; });
    WriteStrip(bundle.Resources() / "KNOB.png", 20, 10, 101, 1, &KnobFrameColour);
  }

  void TearDown() override
  {
    NSScreenSetMainBackingScaleFactor(1.0);
    EditorFixture::TearDown();
  }

  /** The standard test layout: background, a knob on parameter 0, counting layouts. */
  std::function<void(IGraphics&)> Layout()
  {
    return [this](IGraphics& g) {
      ++layouts;
      g.AttachBackground("BG.png");
      knob = g.AttachControl(new IBKnobControl(100.f, 100.f, g.LoadBitmap("KNOB.png", 101), 0));
    };
  }

  NSAutoreleasePoolScope pool;
  int layouts = 0;
  IControl* knob = nullptr;
};

TEST_F(View, OpensAtTheZoomedSizeShowingTheParametersAndClosesCleanly)
{
  delegate.GetParam(0)->Set(6.0);
  IGraphicsLinux& g = Open(Layout());
  IGraphicsLinuxView* view = g.GetView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->frame().size.width, 790.0);
  EXPECT_EQ(view->frame().size.height, 213.0);
  EXPECT_TRUE(view->IsTimerRunning());
  EXPECT_EQ(knob->GetValue(), 0.75); // set from the parameter as the editor opened
  EXPECT_EQ(layouts, 1);

  // The timer draws: after a frame's time the picture shows the background and the knob.
  ManualClock::Run(20.0);
  EXPECT_EQ(PixelAt(view->GetBackingSurface(), 5, 5), 0xFF202020u);
  EXPECT_EQ(PixelAt(view->GetBackingSurface(), 110, 105), KnobFrameColour(75));

  view->retain();
  delegate.CloseWindow();
  EXPECT_EQ(delegate.GetUI(), nullptr);
  EXPECT_FALSE(view->IsAttached());
  EXPECT_FALSE(view->IsTimerRunning());
  EXPECT_EQ(view->GetBackingSurface(), nullptr);
  view->mouseDown(
    NSEvent::mouseEventWithType(NSEventTypeLeftMouseDown, NSMakePoint(110, 105), 0, 0, 0, nullptr, 0, 1, 1));
  view->release();
}

TEST_F(View, TakesTheScreenScaleAndReloadsImagesForIt)
{
  NSScreenSetMainBackingScaleFactor(2.0);
  IGraphicsLinux& g = Open(Layout());
  EXPECT_EQ(g.GetScreenScale(), 2.f);
  cairo_surface_t* picture = g.GetView()->GetBackingSurface();
  EXPECT_EQ(cairo_image_surface_get_width(picture), 1580);
  EXPECT_EQ(cairo_image_surface_get_height(picture), 426);
  EXPECT_EQ(static_cast<IBitmapControl*>(g.GetBackgroundControl())->GetBitmap().GetScale(), 2);
  // The knob has only its plain image: it is drawn from it, scaled up.
  EXPECT_EQ(dynamic_cast<IBKnobControl*>(knob)->GetBitmap().GetScale(), 1);
  g.OnViewTick();
  EXPECT_EQ(PixelAt(picture, 10, 10), 0xFF606060u);
  EXPECT_EQ(PixelAt(picture, 220, 210), KnobFrameColour(50)); // the parameter's default
}

TEST_F(View, ScreenshotIsTheDesignSizeTimesZoomTimesScale)
{
  NSScreenSetMainBackingScaleFactor(2.0);
  IGraphicsLinux& g = Open(Layout());
  g.Resize(790, 213, 1.5f, true);
  NSView* view = g.GetView();
  ASSERT_EQ(view->frame().size.width, 1185.0);

  NSBitmapImageRep* rep = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
  view->cacheDisplayInRect(view->bounds(), rep);
  CFDataRef png = rep->representationUsingType(NSBitmapImageFileTypePNG, nullptr);
  ASSERT_NE(png, nullptr);
  int w = 0, h = 0, comp = 0;
  unsigned char* pixels =
    stbi_load_from_memory(CFDataGetBytePtr(png), static_cast<int>(CFDataGetLength(png)), &w, &h, &comp, 4);
  CFRelease(png);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 790 * 3);
  EXPECT_EQ(h, 213 * 3);
  const unsigned char* inKnob = pixels + (static_cast<size_t>(105 * 3) * w + 110 * 3) * 4;
  EXPECT_EQ(inKnob[0], 50);  // frame 50, the default's: red 50
  EXPECT_EQ(inKnob[1], 205); // green 205
  EXPECT_EQ(inKnob[3], 255);
  stbi_image_free(pixels);
}

TEST_F(View, ARestoredSizeGivesWayToTheDesignSizeAtTheRestoredZoom)
{
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case
  {
    int w, h;
    float zoom;
    float expectedZoom;
  } cases[] = {
    {790, 213, 1.5f, 1.5f},
    {1000, 100, 1.f, 1.f}, // a band beside the picture, and the picture cut below
    {-5, std::numeric_limits<int>::max(), 1e30f, 2.f},
    {1185, 320, 1.5f, 1.5f}, // the zoomed size in place of the design size
    {790, 213, kInf, 2.f},
    {1000, 100, -kInf, 0.5f},
    {791, 213, 1.f, 1.f}, // a point apart: a column beside the picture
    {790, 212, 0.5f, 0.5f},
    {791, 213, 2.f, 2.f},
    {1000, 100, std::numeric_limits<float>::quiet_NaN(), 1.f}, // counts as no zoom: not applied
  };
  const auto restore = [this](int w, int h, float zoom) {
    IByteChunk chunk;
    chunk.Put(&w);
    chunk.Put(&h);
    chunk.Put(&zoom);
    delegate.UnserializeEditorState(chunk, 0);
  };

  for (const bool whileOpen : {true, false})
    for (const Case& c : cases)
    {
      SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " at " + std::to_string(c.zoom) +
                   (whileOpen ? ", editor open" : ", at the next opening"));
      restore(0, 0, 0.f); // the next opening at the default size
      if (whileOpen)
      {
        Open(Layout());
        restore(c.w, c.h, c.zoom);
      }
      else
      {
        restore(c.w, c.h, c.zoom);
        Open(Layout());
      }

      EXPECT_EQ(UI().Width(), 790);
      EXPECT_EQ(UI().Height(), 213);
      EXPECT_EQ(UI().GetDrawScale(), c.expectedZoom);
      IByteChunk saved;
      delegate.SerializeEditorState(saved);
      int w = 0, h = 0;
      float zoom = 0.f;
      saved.Get(&zoom, saved.Get(&h, saved.Get(&w, 0)));
      EXPECT_EQ(w, 790);
      EXPECT_EQ(h, 213);
      EXPECT_EQ(zoom, c.expectedZoom);

      // The view is as big as the picture drawn into it, and the picture reaches its corner.
      IGraphicsLinuxView* view = UI().GetView();
      EXPECT_EQ(view->frame().size.width, 790 * static_cast<double>(c.expectedZoom));
      EXPECT_EQ(view->frame().size.height, 213 * static_cast<double>(c.expectedZoom));
      cairo_surface_t* picture = view->GetBackingSurface();
      const int pw = static_cast<int>(std::round(790 * static_cast<double>(c.expectedZoom)));
      const int ph = static_cast<int>(std::round(213 * static_cast<double>(c.expectedZoom)));
      ASSERT_EQ(cairo_image_surface_get_width(picture), pw);
      ASSERT_EQ(cairo_image_surface_get_height(picture), ph);
      UI().OnViewTick();
      // The last whole pixel (at zoom 1.5 the last row is half the picture's).
      const int cornerX = static_cast<int>(std::floor(790 * static_cast<double>(c.expectedZoom))) - 1;
      const int cornerY = static_cast<int>(std::floor(213 * static_cast<double>(c.expectedZoom))) - 1;
      EXPECT_EQ(PixelAt(picture, cornerX, cornerY), 0xFF202020u);
      delegate.CloseWindow();
    }
}

TEST_F(View, ASecondViewTakesOverAndTheFirstIsLeftDetached)
{
  NSView* host = (new NSView())->initWithFrame(NSMakeRect(0, 0, 800, 300));
  Open(Layout());
  auto* first = UI().GetView();
  host->addSubview(first);
  const int controls = UI().NControls();

  first->retain();
  UI().OnMouseDown(105.f, 105.f, kLeft); // a press the old view is holding ...
  auto* second = static_cast<IGraphicsLinuxView*>(static_cast<NSView*>(delegate.OpenWindow(nullptr)));
  ASSERT_NE(second, first);
  EXPECT_EQ(delegate.Count(TestDelegate::kEnd), 1); // ... is ended, so the host's gesture closes
  EXPECT_EQ(UI().GetCapturedControl(), nullptr);
  EXPECT_FALSE(first->IsAttached());
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(first->GetBackingSurface(), nullptr);
  EXPECT_TRUE(second->IsAttached());
  EXPECT_EQ(UI().NControls(), controls); // the same controls, not laid out twice
  EXPECT_EQ(layouts, 1);

  // The old view closes nothing any more; the new one leaving its host closes the editor.
  host->addSubview(first);
  first->removeFromSuperview();
  first->release();
  ASSERT_NE(delegate.GetUI(), nullptr);
  host->addSubview(second);
  second->removeFromSuperview();
  EXPECT_EQ(delegate.GetUI(), nullptr);
  EXPECT_EQ(delegate.GetLastWidth(), 790);
  host->release();
}

TEST_F(View, ClosingTheHostWindowClosesTheEditor)
{
  NSWindow* window =
    (new NSWindow())
      ->initWithContentRect(NSMakeRect(0, 0, 790, 213), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
  Open(Layout());
  window->contentView()->addSubview(UI().GetView());
  UI().Resize(790, 213, 1.25f, true);
  window->close();
  EXPECT_EQ(delegate.GetUI(), nullptr);
  EXPECT_EQ(delegate.GetLastScale(), 1.25f);
  window->release();
}

TEST_F(View, WithoutADisplayAVisibleWindowLeavesTheViewOffscreen)
{
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  ::unsetenv("DISPLAY");
  NSWindow* window =
    (new NSWindow())
      ->initWithContentRect(NSMakeRect(0, 0, 790, 213), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
  Open(Layout());
  window->contentView()->addSubview(UI().GetView());
  window->makeKeyAndOrderFront(nullptr);
  ManualClock::Run(50.0);
  EXPECT_FALSE(UI().GetView()->IsOnDisplay());
  EXPECT_EQ(PixelAt(UI().GetView()->GetBackingSurface(), 5, 5), 0xFF202020u);
  window->close();
  window->release();
  if (!saved.empty())
    ::setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(View, HostEventsArriveInDesignPoints)
{
  IGraphicsLinux& g = Open(Layout());
  g.Resize(790, 213, 2.f, true);
  NSView* view = g.GetView();
  // The knob at (100, 100) design points is at (200, 200) in the view.
  view->mouseDown(
    NSEvent::mouseEventWithType(NSEventTypeLeftMouseDown, NSMakePoint(210, 210), 0, 0, 0, nullptr, 0, 1, 1));
  view->mouseDragged(
    NSEvent::mouseEventWithType(NSEventTypeLeftMouseDragged, NSMakePoint(210, 190), 0, 0, 0, nullptr, 0, 1, 1));
  view->mouseUp(NSEvent::mouseEventWithType(NSEventTypeLeftMouseUp, NSMakePoint(210, 190), 0, 0, 0, nullptr, 0, 1, 1));
  EXPECT_NEAR(knob->GetValue(), 0.75, 1e-9); // from 0.5; 10 design points up is one frame height
  view->scrollWheel(NSEvent::scrollWheelEvent(NSMakePoint(210, 210), NSEventModifierFlagShift, 0, 1));
  EXPECT_NEAR(knob->GetValue(), 0.751, 1e-9);
  view->mouseDown(
    NSEvent::mouseEventWithType(NSEventTypeLeftMouseDown, NSMakePoint(210, 210), 0, 0, 0, nullptr, 0, 2, 1));
  view->mouseUp(NSEvent::mouseEventWithType(NSEventTypeLeftMouseUp, NSMakePoint(210, 210), 0, 0, 0, nullptr, 0, 2, 1));
  EXPECT_EQ(knob->GetValue(), 0.5);
}

TEST_F(View, AKnobHoldsTheHiddenPointerWherePressedWhileAHostsDragGoesOn)
{
  /** Notes where the pointer is at each movement and at the release. */
  class NotingKnob : public IBKnobControl
  {
  public:
    using IBKnobControl::IBKnobControl;
    void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override
    {
      seen.emplace_back(x, y);
      IBKnobControl::OnMouseDrag(x, y, dX, dY, mod);
    }
    void OnMouseUp(float x, float y, const IMouseMod& mod) override
    {
      seen.emplace_back(x, y);
      IBKnobControl::OnMouseUp(x, y, mod);
    }
    std::vector<std::pair<float, float>> seen;
  };
  NotingKnob* top = nullptr;
  IGraphicsLinux& g = Open([&](IGraphics& ui) {
    top = static_cast<NotingKnob*>(ui.AttachControl(new NotingKnob(100.f, 2.f, ui.LoadBitmap("KNOB.png", 101), 0)));
  });
  NSView* view = g.GetView();
  const auto send = [&](NSEventType type, double x, double y, NSInteger clicks = 1) {
    NSAutoreleasePoolScope eventPool;
    NSEvent* e = NSEvent::mouseEventWithType(type, NSMakePoint(x, y), NSEventModifierFlagShift, 0.0, 0, nullptr, 0,
                                             type == NSEventTypeLeftMouseDragged ? 0 : clicks, 1.f);
    if (type == NSEventTypeLeftMouseDown)
      view->mouseDown(e);
    else if (type == NSEventTypeLeftMouseUp)
      view->mouseUp(e);
    else
      view->mouseDragged(e);
  };

  // A press, and a double-click's second press (which first sets the default, 0.5).
  for (const bool doublePress : {false, true})
    for (const float zoom : {1.f, 2.f})
    {
      SCOPED_TRACE(std::string(doublePress ? "double press" : "press") + " at zoom " + std::to_string(zoom));
      g.Resize(790, 213, zoom, true);
      top->SetValueFromDelegate(0.0);
      // Pressed 5 points below the editor's top edge, then 100 points up in window points,
      // far past the edge (with Shift: a 400th of the travel a design point).
      if (doublePress)
      {
        send(NSEventTypeLeftMouseDown, 110 * zoom, 7 * zoom);
        send(NSEventTypeLeftMouseUp, 110 * zoom, 7 * zoom);
      }
      top->seen.clear();
      send(NSEventTypeLeftMouseDown, 110 * zoom, 7 * zoom, doublePress ? 2 : 1);
      for (int i = 1; i <= 100; ++i)
        send(NSEventTypeLeftMouseDragged, 110 * zoom, 7 * zoom - i);
      EXPECT_TRUE(g.IsMouseCursorHidden());
      send(NSEventTypeLeftMouseUp, 110 * zoom, 7 * zoom - 100);
      EXPECT_FALSE(g.IsMouseCursorHidden());
      EXPECT_NEAR(top->GetValue(), (doublePress ? 0.5 : 0.0) + 100.0 / zoom / 400.0, 1e-6);
      // Each movement is seen one step from the press, where the pointer is put back after it;
      // the release is seen there.
      ASSERT_EQ(top->seen.size(), 101u);
      for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(top->seen[i], std::make_pair(110.f, 7.f - 1.f / zoom)) << i;
      EXPECT_EQ(top->seen.back(), std::make_pair(110.f, 7.f));
    }
}

TEST_F(View, OnlyDirtyControlsAreRedrawnInDrawOrder)
{
  std::vector<std::string> log;
  IControl* near = nullptr;
  Open([&](IGraphics& g) {
    g.AttachCornerResizer(new LoggingResizer(g.GetBounds(), log));
    g.AttachBubbleControl(new LoggingBubble(log));
    g.AttachControl(new LoggingControl(IRECT(0, 0, 790, 213), log, "back"));
    near = g.AttachControl(new LoggingControl(IRECT(10, 40, 30, 60), log, "near"));
    g.AttachControl(new LoggingControl(IRECT(500, 40, 520, 60), log, "far"));
  });
  UI().ShowBubbleControl(near, 20.f, 45.f, "", kVertical, IRECT(0, 0, 50, 20)); // over "near"
  UI().OnViewTick();
  EXPECT_EQ(log, (std::vector<std::string>{"back", "near", "far", "resizer", "bubble"}));

  // Nothing changed (the clock stands still): nothing is drawn.
  log.clear();
  const int frames = UI().GetFrameCount();
  UI().OnViewTick();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(UI().GetFrameCount(), frames);

  // One control changed: what meets it, in draw order, and nothing else.
  near->SetDirty(false);
  UI().OnViewTick();
  EXPECT_EQ(log, (std::vector<std::string>{"back", "near", "bubble"}));
}

TEST_F(View, HostChangesMoveBoundControlsWithoutActionsUnlessHeld)
{
  IControl* second = nullptr;
  int actions = 0;
  Open([&](IGraphics& g) {
    Layout()(g);
    second = g.AttachControl(new IBKnobControl(300.f, 100.f, g.LoadBitmap("KNOB.png", 101), 0));
    for (IControl* c : {knob, second})
      c->SetActionFunction([&](IControl*) { ++actions; });
  });
  delegate.calls.clear();

  delegate.SendParameterValueFromDelegate(0, 6.0, false);
  EXPECT_EQ(knob->GetValue(), 0.75);
  EXPECT_EQ(second->GetValue(), 0.75);
  EXPECT_TRUE(knob->IsDirty());
  EXPECT_EQ(actions, 0);
  EXPECT_TRUE(delegate.calls.empty()); // nothing goes back to the host

  UI().OnMouseDown(105.f, 105.f, kLeft);
  delegate.SendParameterValueFromDelegate(0, 0.25, true);
  EXPECT_EQ(knob->GetValue(), 0.75); // held by the pointer
  EXPECT_EQ(second->GetValue(), 0.25);
  UI().OnMouseUp(105.f, 105.f, kLeft);

  // Unknown parameters and values that are not numbers change nothing.
  delegate.SendParameterValueFromDelegate(7, 0.5, true);
  UI().SetControlValuesFromDelegate(0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(second->GetValue(), 0.25);
}

TEST_F(View, TextNeedsAFontThisContextLoaded)
{
  fs::copy_file(ROBOTO_REGULAR_TTF, bundle.Resources() / "Roboto-Regular.ttf");
  WriteText(bundle.Resources() / "Broken.ttf", "not a font");
  IGraphicsLinux& g = Open(nullptr);

  IRECT box(0, 0, 100, 40);
  EXPECT_EQ(g.MeasureText(DEFAULT_TEXT, "Text", box), 0.f);
  EXPECT_TRUE(box.IsDegenerate());
  EXPECT_FALSE(g.LoadFont("Roboto-Regular", "Missing.ttf"));
  EXPECT_FALSE(g.LoadFont("Roboto-Regular", "Broken.ttf"));
  EXPECT_FALSE(g.HasFont("Roboto-Regular"));
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  box = IRECT(0, 0, 100, 40);
  EXPECT_GT(g.MeasureText(DEFAULT_TEXT, "Text", box), 20.f);
  EXPECT_GT(box.H(), 14.f);
  // Malformed UTF-8 is measured (and drawn) with stand-ins, not refused.
  box = IRECT(0, 0, 100, 40);
  EXPECT_GT(g.MeasureText(DEFAULT_TEXT, "\xff\xfe", box), 0.f);
}

} // namespace
