// The film-strip controls as the user works them: frame choice, switch clicks, knob drags,
// wheel and double-click, the host's gestures, context-menu presses, hover and hit order.
#include <limits>

#include "GraphicsTestSupport.h"
#include "IControls.h"

using namespace iplug::igraphics::test;

namespace
{

constexpr float kKnobX = 100.f, kKnobY = 100.f; // 20 by 10 points per frame
constexpr float kSwitchX = 200.f, kSwitchY = 100.f;
const IMouseMod kLeft(true);
const IMouseMod kShiftLeft(true, false, true);
const IMouseMod kControlLeft(true, false, false, true);

class Controls : public EditorFixture
{
protected:
  void SetUp() override
  {
    EditorFixture::SetUp();
    WriteStrip(bundle.Resources() / "BG.png", 790, 213, 1, 1, [](int) { return 0xFF404040u; });
    WriteStrip(bundle.Resources() / "KNOB.png", 20, 10, 101, 1, &KnobFrameColour);
    WriteStrip(bundle.Resources() / "SWITCH.png", 20, 10, 2, 1, [](int k) { return k ? 0xFFFFFFFFu : 0xFF0000FFu; });
    Open([this](IGraphics& g) {
      g.AttachBackground("BG.png");
      g.EnableMouseOver(true);
      knob = g.AttachControl(new IBKnobControl(kKnobX, kKnobY, g.LoadBitmap("KNOB.png", 101), 0, kVertical, 4.0));
      button = g.AttachControl(new IBSwitchControl(kSwitchX, kSwitchY, g.LoadBitmap("SWITCH.png", 2), 1));
      knob->SetActionFunction([this](IControl*) { ++knobActions; });
    });
  }

  void Click(float x, float y, const IMouseMod& mod = kLeft)
  {
    UI().OnMouseDown(x, y, mod);
    UI().OnMouseUp(x, y, mod);
  }

  /** Presses the knob at its centre. */
  void Press(const IMouseMod& mod = kLeft)
  {
    mLastY = kKnobY + 5.f;
    UI().OnMouseDown(kKnobX + 5.f, mLastY, mod);
  }

  /** Drags the pressed knob by dy points in steps of 1. */
  void Drag(float dy, const IMouseMod& mod = kLeft)
  {
    const float step = dy < 0.f ? -1.f : 1.f;
    for (float moved = 0.f; std::abs(moved) < std::abs(dy); moved += step)
      UI().OnMouseDrag(kKnobX + 5.f, mLastY += step, 0.f, step, mod);
  }

  uint32_t ShownAt(float x, float y)
  {
    UI().OnViewTick();
    return PixelAt(UI().GetView()->GetBackingSurface(), static_cast<int>(x), static_cast<int>(y));
  }

  IControl* knob = nullptr;
  IControl* button = nullptr;
  int knobActions = 0;
  float mLastY = 0.f;
};

TEST_F(Controls, EachValueShowsItsFrame)
{
  struct Case
  {
    double value;
    int frame;
  } knobCases[] = {{0.0, 0}, {0.004, 0}, {0.006, 1}, {0.5, 50}, {0.994, 99}, {0.996, 100}, {1.0, 100}};
  for (const Case& c : knobCases)
  {
    knob->SetValueFromDelegate(c.value);
    EXPECT_EQ(ShownAt(kKnobX + 10.f, kKnobY + 5.f), KnobFrameColour(c.frame)) << c.value;
  }

  struct SwitchCase
  {
    double value;
    uint32_t colour;
  } switchCases[] = {{0.0, 0xFF0000FFu}, {0.49, 0xFF0000FFu}, {0.5, 0xFFFFFFFFu}, {1.0, 0xFFFFFFFFu}};
  for (const SwitchCase& c : switchCases)
  {
    button->SetValueFromDelegate(c.value);
    EXPECT_EQ(ShownAt(kSwitchX + 10.f, kSwitchY + 5.f), c.colour) << c.value;
  }
  // The background around them, each frame exactly inside its rectangle.
  EXPECT_EQ(ShownAt(kKnobX - 1.f, kKnobY), 0xFF404040u);
  EXPECT_EQ(ShownAt(kKnobX + 10.f, kKnobY + 10.f), 0xFF404040u);
}

TEST_F(Controls, SwitchStepsPerClickAndADoubleClickIsTwoClicks)
{
  Click(kSwitchX + 5.f, kSwitchY + 5.f);
  EXPECT_EQ(button->GetValue(), 1.0);
  EXPECT_EQ(delegate.GetParam(1)->Value(), 1.0);
  Click(kSwitchX + 5.f, kSwitchY + 5.f);
  EXPECT_EQ(button->GetValue(), 0.0);

  // A double-click arrives as press, release, second press, release.
  Click(kSwitchX + 5.f, kSwitchY + 5.f);
  UI().OnMouseDblClick(kSwitchX + 5.f, kSwitchY + 5.f, kLeft);
  UI().OnMouseUp(kSwitchX + 5.f, kSwitchY + 5.f, kLeft);
  EXPECT_EQ(button->GetValue(), 0.0);
  EXPECT_EQ(delegate.Count(TestDelegate::kValue), 4);

  // Drags and the wheel do nothing to a switch.
  UI().OnMouseDown(kSwitchX + 5.f, kSwitchY + 5.f, kLeft);
  UI().OnMouseDrag(kSwitchX + 5.f, kSwitchY - 50.f, 0.f, -55.f, kLeft);
  UI().OnMouseUp(kSwitchX + 5.f, kSwitchY - 50.f, kLeft);
  UI().OnMouseWheel(kSwitchX + 5.f, kSwitchY + 5.f, IMouseMod(), 3.f);
  EXPECT_EQ(button->GetValue(), 1.0);
}

TEST_F(Controls, KnobDragFollowsTheGearing)
{
  knob->SetValueFromDelegate(0.0);
  Press();
  EXPECT_TRUE(UI().IsMouseCursorHidden());
  Drag(-20.f);
  EXPECT_NEAR(knob->GetValue(), 0.5, 1e-9);
  Drag(-20.f); // four frame heights up in all
  EXPECT_NEAR(knob->GetValue(), 1.0, 1e-9);
  Drag(-30.f); // past the end it stays at 1 ...
  EXPECT_EQ(knob->GetValue(), 1.0);
  Drag(10.f); // ... and coming back responds at once
  EXPECT_NEAR(knob->GetValue(), 0.75, 1e-9);
  UI().OnMouseUp(kKnobX + 5.f, mLastY, kLeft);
  EXPECT_FALSE(UI().IsMouseCursorHidden());
  EXPECT_NEAR(delegate.GetParam(0)->Value(), -12. + 0.75 * 24., 1e-9);
  EXPECT_EQ(knobActions, 80);

  // Shift or Control: a tenth as far.
  for (const IMouseMod& fine : {kShiftLeft, kControlLeft})
  {
    knob->SetValueFromDelegate(0.0);
    Press(fine);
    Drag(-40.f, fine);
    UI().OnMouseUp(kKnobX + 5.f, mLastY, fine);
    EXPECT_NEAR(knob->GetValue(), 0.1, 1e-9);
  }
}

TEST_F(Controls, WheelStepsAndDoubleClickToDefault)
{
  struct Case
  {
    IMouseMod mod;
    float d;
    double expected;
  } cases[] = {
    {IMouseMod(), 1.f, 0.51},
    {IMouseMod(false, false, true), 1.f, 0.501},
    {IMouseMod(false, false, false, true), -2.f, 0.498},
    {IMouseMod(), -100.f, 0.0}, // limited to 0..1
  };
  for (const Case& c : cases)
  {
    knob->SetValueFromDelegate(0.5);
    knob->SetValue(0.5);
    UI().OnMouseWheel(kKnobX + 5.f, kKnobY + 5.f, c.mod, c.d);
    EXPECT_NEAR(knob->GetValue(), c.expected, 1e-12) << c.d;
  }

  knob->SetValueFromDelegate(0.9);
  delegate.calls.clear();
  Click(kKnobX + 5.f, kKnobY + 5.f);
  UI().OnMouseDblClick(kKnobX + 5.f, kKnobY + 5.f, kLeft);
  UI().OnMouseUp(kKnobX + 5.f, kKnobY + 5.f, kLeft);
  EXPECT_EQ(knob->GetValue(), 0.5); // 0 dB on -12..12
  EXPECT_EQ(delegate.GetParam(0)->Value(), 0.0);
  // Both presses are gestures the host hears opened and closed.
  EXPECT_EQ(delegate.Count(TestDelegate::kBegin), 2);
  EXPECT_EQ(delegate.Count(TestDelegate::kEnd), 2);
}

TEST_F(Controls, AValueSentOnIsFittedToZeroToOneBeforeItReachesTheParameter)
{
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case
  {
    double value;
    double sent;   // what the control holds and hands on
    double stored; // the Gain parameter, -12..12 dB
  } cases[] = {
    {kInf, 1.0, 12.0},
    {-kInf, 0.0, -12.0},
    {std::numeric_limits<double>::quiet_NaN(), 0.0, -12.0},
    {1.5, 1.0, 12.0},
  };
  for (const Case& c : cases)
  {
    delegate.GetParam(0)->Set(3.0);
    delegate.calls.clear();
    knob->SetValue(c.value);
    knob->SetDirty(true);
    EXPECT_EQ(knob->GetValue(), c.sent) << c.value;
    ASSERT_EQ(delegate.calls.size(), 1u) << c.value;
    EXPECT_EQ(delegate.calls[0].value, c.sent) << c.value;
    EXPECT_EQ(delegate.GetParam(0)->Value(), c.stored) << c.value;
  }
}

TEST_F(Controls, ADoubleClicksDefaultIsWhereItsHeldPressDragsFrom)
{
  // The second press holds the knob and hides the pointer until its release: a drag before
  // then starts at the default, whichever way it goes.
  struct Case
  {
    float dy;
    double expected;
  } cases[] = {{-1.f, 0.525}, {1.f, 0.475}, {-30.f, 1.0}};
  for (const Case& c : cases)
  {
    knob->SetValueFromDelegate(0.9);
    Click(kKnobX + 5.f, kKnobY + 5.f);
    mLastY = kKnobY + 5.f;
    UI().OnMouseDblClick(kKnobX + 5.f, mLastY, kLeft);
    ASSERT_EQ(knob->GetValue(), 0.5);
    EXPECT_TRUE(UI().IsMouseCursorHidden()); // held as after any press
    Drag(c.dy);
    UI().OnMouseUp(kKnobX + 5.f, mLastY, kLeft);
    EXPECT_FALSE(UI().IsMouseCursorHidden());
    EXPECT_NEAR(knob->GetValue(), c.expected, 1e-9) << c.dy;
    EXPECT_NEAR(delegate.GetParam(0)->Value(), -12. + c.expected * 24., 1e-9) << c.dy;
  }
}

TEST_F(Controls, LeftPressesAreGesturesAndContextPressesReachNoHandler)
{
  Click(kKnobX + 5.f, kKnobY + 5.f);
  ASSERT_EQ(delegate.calls.size(), 2u);
  EXPECT_EQ(delegate.calls[0].what, TestDelegate::kBegin);
  EXPECT_EQ(delegate.calls[1].what, TestDelegate::kEnd);
  EXPECT_EQ(delegate.calls[1].paramIdx, 0);

  // A press on the background: no parameter, no gesture.
  delegate.calls.clear();
  Click(5.f, 5.f);
  EXPECT_TRUE(delegate.calls.empty());

  // Right press, or left press with Command: the (empty) context menu, nothing else.
  for (const IMouseMod& mod : {IMouseMod(false, true), IMouseMod(true, false, false, false, false, true)})
  {
    Click(kSwitchX + 5.f, kSwitchY + 5.f, mod);
    UI().OnMouseDown(kKnobX + 5.f, kKnobY + 5.f, mod);
    UI().OnMouseDrag(kKnobX + 5.f, kKnobY - 30.f, 0.f, -35.f, mod);
    UI().OnMouseUp(kKnobX + 5.f, kKnobY - 30.f, mod);
  }
  EXPECT_TRUE(delegate.calls.empty());
  EXPECT_EQ(button->GetValue(), 0.0);
  EXPECT_EQ(knob->GetValue(), 0.5); // as the editor opened: the parameter's default
  EXPECT_FALSE(UI().IsMouseCursorHidden());
}

TEST_F(Controls, HoverSkipsTheBackgroundAndPressesGoToTheTopmostControl)
{
  EXPECT_FALSE(UI().OnMouseOver(5.f, 5.f, IMouseMod()));
  EXPECT_EQ(UI().GetMouseOverControl(), nullptr);
  EXPECT_TRUE(UI().OnMouseOver(kKnobX + 1.f, kKnobY + 1.f, IMouseMod()));
  EXPECT_EQ(UI().GetMouseOverControl(), knob);
  EXPECT_TRUE(knob->GetMouseIsOver());
  UI().OnMouseOver(5.f, 5.f, IMouseMod());
  EXPECT_FALSE(knob->GetMouseIsOver());

  // Right and bottom edges are outside; a later control over an earlier one takes the press.
  Click(kKnobX + 20.f, kKnobY + 5.f);
  Click(kKnobX + 5.f, kKnobY + 10.f);
  EXPECT_TRUE(delegate.calls.empty());
  IControl* cover = UI().AttachControl(new IBSwitchControl(kKnobX, kKnobY, UI().LoadBitmap("SWITCH.png", 2), 1));
  Click(kKnobX + 5.f, kKnobY + 5.f);
  EXPECT_EQ(cover->GetValue(), 1.0);
  EXPECT_EQ(knob->GetValue(), 0.5);

  UI().EnableMouseOver(false);
  UI().OnMouseOut();
  EXPECT_FALSE(UI().OnMouseOver(kKnobX + 1.f, kKnobY + 1.f, IMouseMod()));
}

} // namespace
