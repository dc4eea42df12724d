// The value bubble: its boxes from the text and the minimum, where it stands, how it looks,
// and its fade-in, hold, checks and fade-out on the manual clock.
#include "GraphicsTestSupport.h"
#include "IBubbleControl.h"
#include "IControls.h"

using namespace iplug::igraphics::test;

namespace
{

using EState = IBubbleControl::EState;
const IRECT kMinimum(0.f, 0.f, 50.f, 20.f);
const IMouseMod kLeft(true);
constexpr double kFrameMs = 1000.0 / 60.0;

class Bubble : public EditorFixture
{
protected:
  void SetUp() override
  {
    EditorFixture::SetUp();
    fs::copy_file(ROBOTO_REGULAR_TTF, bundle.Resources() / "Roboto-Regular.ttf");
  }

  void OpenWith(bool font)
  {
    Open([this, font](IGraphics& g) {
      g.AttachBubbleControl(DEFAULT_TEXT);
      if (font)
        fontLoaded = g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
      // A knob near the top (its bubble would not fit above it) and one lower down.
      high = g.AttachControl(new IBKnobControl(IRECT(100.f, 10.f, 140.f, 50.f), IBitmap(), 0));
      low = g.AttachControl(new IBKnobControl(IRECT(300.f, 120.f, 340.f, 160.f), IBitmap(), 0));
      edge = g.AttachControl(new IBKnobControl(IRECT(730.f, 120.f, 770.f, 160.f), IBitmap(), 0));
    });
    bubble = UI().GetBubbleControl(0);
  }

  void ShowVertical(IControl* c, const char* text)
  {
    const IRECT b = c->GetRECT();
    UI().ShowBubbleControl(c, (b.L + b.R) * 0.5f, b.T, text, kVertical, kMinimum);
  }

  IBubbleControl* bubble = nullptr;
  IControl* high = nullptr;
  IControl* low = nullptr;
  IControl* edge = nullptr;
  bool fontLoaded = false;
};

TEST_F(Bubble, ContentBoxIsTheTextWidenedToTheMinimum)
{
  OpenWith(true);
  ASSERT_TRUE(fontLoaded);

  ShowVertical(low, "1.0 dB");
  EXPECT_EQ(bubble->GetContentRECT().W(), 50.f);
  EXPECT_EQ(bubble->GetContentRECT().H(), 20.f);
  EXPECT_EQ(bubble->GetOuterRECT().W(), 80.f);
  EXPECT_EQ(bubble->GetOuterRECT().H(), 40.f);
  EXPECT_EQ(bubble->GetBodyRECT(), bubble->GetOuterRECT().GetPadded(-10.f));

  IRECT measured;
  const float wide = UI().MeasureText(DEFAULT_TEXT, "Oversampling Off", measured);
  ASSERT_GT(wide, 50.f);
  ShowVertical(low, "Oversampling Off");
  EXPECT_FLOAT_EQ(bubble->GetContentRECT().W(), wide);
  EXPECT_FLOAT_EQ(bubble->GetOuterRECT().W(), wide + 30.f);
  EXPECT_EQ(bubble->GetOuterRECT().H(), 40.f);

  // An all-zero minimum imposes nothing.
  UI().ShowBubbleControl(low, 320.f, 120.f, "1", kVertical, IRECT());
  EXPECT_LT(bubble->GetContentRECT().W(), 50.f);
  EXPECT_LT(bubble->GetContentRECT().H(), 20.f);
}

TEST_F(Bubble, StandsAboveOrBelowAndRightOrLeft)
{
  OpenWith(true);
  // Vertical, room above: centred on the anchor, lower edge on it, pointer down.
  ShowVertical(low, "0.0 dB");
  EXPECT_EQ(bubble->GetOuterRECT(), IRECT(280.f, 80.f, 360.f, 120.f));
  EXPECT_EQ(bubble->GetArrowDir(), EArrowDir::Down);
  EXPECT_EQ(bubble->GetArrowX(), 320.f);
  EXPECT_EQ(bubble->GetArrowY(), 120.f);

  // No room above: moved down by the control's and its own height, pointer up.
  ShowVertical(high, "0.0 dB");
  EXPECT_EQ(bubble->GetOuterRECT(), IRECT(80.f, 50.f, 160.f, 90.f));
  EXPECT_EQ(bubble->GetArrowDir(), EArrowDir::Up);
  EXPECT_EQ(bubble->GetArrowY(), 50.f);

  // Horizontal: right of the anchor, centred on it, pointer left ...
  UI().ShowBubbleControl(low, 340.f, 140.f, "0.0 dB", kHorizontal, kMinimum);
  EXPECT_EQ(bubble->GetOuterRECT(), IRECT(340.f, 120.f, 420.f, 160.f));
  EXPECT_EQ(bubble->GetArrowDir(), EArrowDir::Left);
  // ... unless it would pass the right edge less 15: then it ends at the control's left edge.
  UI().ShowBubbleControl(edge, 770.f, 140.f, "0.0 dB", kHorizontal, kMinimum);
  EXPECT_EQ(bubble->GetOuterRECT(), IRECT(650.f, 120.f, 730.f, 160.f));
  EXPECT_EQ(bubble->GetArrowDir(), EArrowDir::Right);
  EXPECT_EQ(bubble->GetArrowX(), 730.f);
}

TEST_F(Bubble, WithoutItsFontItStillShowsItsBox)
{
  OpenWith(false);
  ShowVertical(low, "0.0 dB");
  EXPECT_EQ(bubble->GetOuterRECT().W(), 80.f);
  ManualClock::Run(300.0); // fully faded in
  const IRECT body = bubble->GetBodyRECT();
  cairo_surface_t* picture = UI().GetView()->GetBackingSurface();
  // White body at 0.95 over black, a dark frame at its edge.
  const uint32_t centre = PixelAt(picture, static_cast<int>(body.MW()), static_cast<int>(body.MH()));
  EXPECT_NEAR(static_cast<int>(centre & 0xFF), 242, 1);
  EXPECT_LT(PixelAt(picture, static_cast<int>(body.MW()), static_cast<int>(body.T)) & 0xFF, 80u);
}

TEST_F(Bubble, FadesInHoldsThenChecksTheHeldButtonBeforeFadingOut)
{
  OpenWith(true);
  const double start = ManualClock::Now();
  ShowVertical(low, "0.0 dB");
  EXPECT_EQ(bubble->GetState(), EState::FadingIn);
  ManualClock::Run(100.0);
  EXPECT_NEAR(bubble->GetOpacity(), 0.475f, 0.95f * kFrameMs / 200.0);
  ManualClock::Run(110.0);
  EXPECT_EQ(bubble->GetState(), EState::Showing);
  EXPECT_EQ(bubble->GetOpacity(), 0.95f);

  // Nothing holds the control: it goes at the first check, 1200 ms after it was shown.
  ManualClock::Run(1190.0 - (ManualClock::Now() - start) * 1000.0);
  EXPECT_EQ(bubble->GetState(), EState::Showing);
  ManualClock::Run(30.0);
  EXPECT_EQ(bubble->GetState(), EState::FadingOut);
  ManualClock::Run(200.0);
  EXPECT_EQ(bubble->GetState(), EState::Hidden);
}

TEST_F(Bubble, AHeldDragKeepsItUpAndItIsGoneSoonAfterRelease)
{
  OpenWith(true);
  low->SetActionFunction(ShowBubbleVerticalActionFunc);
  const float x = low->GetRECT().MW();
  float y = low->GetRECT().MH();
  UI().OnMouseDown(x, y, kLeft);
  for (int i = 0; i < 150; ++i) // three seconds of dragging
  {
    UI().OnMouseDrag(x, y -= 0.1f, 0.f, -0.1f, kLeft);
    ManualClock::Run(20.0);
    ASSERT_NE(bubble->GetState(), EState::FadingOut) << i;
  }
  EXPECT_STRNE(bubble->GetText(), "0.0 dB"); // its text followed the drag
  UI().OnMouseUp(x, y, kLeft);
  const double released = ManualClock::Now();
  while (bubble->GetState() != EState::Hidden && ManualClock::Now() - released < 1.0)
    ManualClock::Run(kFrameMs);
  EXPECT_EQ(bubble->GetState(), EState::Hidden);
  EXPECT_LE((ManualClock::Now() - released) * 1000.0, 400.0 + kFrameMs);
  EXPECT_GE((ManualClock::Now() - released) * 1000.0, 200.0);
}

TEST_F(Bubble, WheelStepsWithNoButtonRunTheWholeCycle)
{
  OpenWith(true);
  low->SetActionFunction(ShowBubbleVerticalActionFunc);
  const float x = low->GetRECT().MW(), y = low->GetRECT().MH();
  UI().OnMouseWheel(x, y, IMouseMod(), 1.f);
  EXPECT_EQ(bubble->GetState(), EState::FadingIn);
  ManualClock::Run(1250.0);
  ASSERT_EQ(bubble->GetState(), EState::FadingOut);

  // A step while it fades out only changes the text.
  const std::string before = bubble->GetText();
  UI().OnMouseWheel(x, y, IMouseMod(), 10.f);
  EXPECT_EQ(bubble->GetState(), EState::FadingOut);
  EXPECT_NE(before, bubble->GetText());
  ManualClock::Run(250.0);
  ASSERT_EQ(bubble->GetState(), EState::Hidden);

  // The next one starts a new fade-in.
  UI().OnMouseWheel(x, y, IMouseMod(), 1.f);
  EXPECT_EQ(bubble->GetState(), EState::FadingIn);
  EXPECT_EQ(bubble->GetOpacity(), 0.f);
}

/** How many pixels of the view's picture differ from the editor drawn afresh. */
int PixelsUnlikeAFullRedraw(IGraphicsLinux& g)
{
  cairo_surface_t* shown = g.GetView()->GetBackingSurface();
  const int w = cairo_image_surface_get_width(shown), h = cairo_image_surface_get_height(shown);
  cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  EXPECT_TRUE(g.RenderTo(fresh, g.GetTotalScale()));
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      differing += PixelAt(shown, x, y) != PixelAt(fresh, x, y);
  cairo_surface_destroy(fresh);
  return differing;
}

TEST_F(Bubble, WhereItWasIsRedrawnWithItsOutlineAfterItMovesOrHides)
{
  // Knobs on a light ground, so any trace of the outline shows; the pointer's tip touches the
  // knob under it, which is redrawn while it turns.
  WriteStrip(bundle.Resources() / "BG.png", 790, 213, 1, 1, [](int) { return 0xFFE0E0E0u; });
  WriteStrip(bundle.Resources() / "KNOB.png", 40, 40, 101, 1, &KnobFrameColour);
  IControl* left = nullptr;
  IControl* right = nullptr;
  Open([&](IGraphics& g) {
    g.AttachBackground("BG.png");
    g.AttachBubbleControl(DEFAULT_TEXT);
    g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    left = g.AttachControl(new IBKnobControl(200.f, 120.f, g.LoadBitmap("KNOB.png", 101), 0));
    right = g.AttachControl(new IBKnobControl(400.f, 120.f, g.LoadBitmap("KNOB.png", 101), 0));
    left->SetActionFunction(ShowBubbleVerticalActionFunc);
    right->SetActionFunction(ShowBubbleVerticalActionFunc);
  });
  bubble = UI().GetBubbleControl(0);

  for (const float zoom : {1.f, 1.5f, 0.5f})
  {
    SCOPED_TRACE(zoom);
    UI().Resize(790, 213, zoom, true);
    ManualClock::Run(kFrameMs);

    // A drag on the left knob, then a wheel step on the right one while the bubble still shows.
    UI().OnMouseDown(220.f, 140.f, kLeft);
    for (int i = 1; i <= 10; ++i)
    {
      UI().OnMouseDrag(220.f, 140.f - i, 0.f, -1.f, kLeft);
      ManualClock::Run(kFrameMs);
    }
    UI().OnMouseUp(220.f, 130.f, kLeft);
    UI().OnMouseWheel(420.f, 140.f, IMouseMod(), 1.f);
    ManualClock::Run(kFrameMs);
    ASSERT_EQ(bubble->GetCaller(), right);
    EXPECT_EQ(PixelsUnlikeAFullRedraw(UI()), 0) << "after it moved";

    ManualClock::Run(2000.0);
    ASSERT_EQ(bubble->GetState(), EState::Hidden);
    EXPECT_EQ(PixelsUnlikeAFullRedraw(UI()), 0) << "after it hid";
  }
}

TEST_F(Bubble, ActionFunctionsNeedAParameterAndABubble)
{
  OpenWith(true);
  IControl* unbound = UI().AttachControl(new IBKnobControl(IRECT(10.f, 100.f, 50.f, 140.f), IBitmap(), kNoParameter));
  ShowBubbleVerticalActionFunc(unbound);
  ShowBubbleHorizontalActionFunc(nullptr);
  EXPECT_EQ(bubble->GetState(), EState::Hidden);

  ShowBubbleHorizontalActionFunc(low);
  EXPECT_STREQ(bubble->GetText(), "0.0 dB");
  EXPECT_EQ(bubble->GetOuterRECT().H(), 50.f); // the framework's own functions ask for 50 by 30
}

} // namespace
