// KORVA's editor as LayoutEditor lays it out, with the shipped images and font: what is
// attached, where and bound to what, and how the real layout answers the mouse and the host,
// on the manual clock.
#include <AppKit/AppKit.h>
#include <AudioToolbox/AudioToolbox.h>

#include "GoldenLayout.h"
#include "GraphicsTestSupport.h"
#include "IBubbleControl.h"
#include "IControls.h"
#include "ICornerResizerControl.h"
#include "IPlugAUFactory.h"
#include "InProcessKORVA.h"
#include "KORVA.h"
#include "KORVABubble.h"
#include "KORVAConfig.h"

namespace korva::test
{

using namespace iplug::igraphics::test;

namespace
{

// Opens the plug-in's window, compares the attached controls with the golden table, then plays
// mouse and host input and reads back parameters, control values and the bubble. The Layout
// fixture makes the unit in SetUp but leaves the window shut, so a test can first set parameters
// or replace the graphics factory; UI, Bubble and ControlFor need the window that Open creates.
// Mouse input goes straight to the context's handlers, except in the zoom test, which sends
// NSEvents to the view. The last two tests use a separate fixture whose controls have no images
// and call the bubble functions directly.
const IMouseMod kLeft(true);

/** KORVA with its own layout, in this process, its images and font found in the built bundle. */
class Layout : public ::testing::Test
{
protected:
  // A fatal failure inside OpenInProcess may leave unit or plug null. The test body is then
  // skipped, but TearDown still runs, which is why it checks both pointers.
  void SetUp() override { OpenInProcess(unit, plug); }

  void TearDown() override
  {
    // The window closes while the plug-in still exists: plug points at the object behind the unit,
    // so it must not be used once the unit is disposed of.
    if (plug)
      plug->CloseWindow();
    if (unit)
      AudioComponentInstanceDispose(unit);
  }

  IGraphicsLinux& Open()
  {
    // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
    // function that returns a reference.
    EXPECT_NE(plug->OpenWindow(nullptr), nullptr);
    // Lets timed work that falls due just after opening run before the test begins.
    ManualClock::Run(50.0);
    return UI();
  }

  // The cast is unchecked, so a graphics function installed by a test must make an IGraphicsLinux,
  // and the window must be open.
  IGraphicsLinux& UI() { return *static_cast<IGraphicsLinux*>(plug->GetUI()); }
  IBubbleControl& Bubble() { return *UI().GetBubbleControl(0); }
  IControl& ControlFor(int paramIdx)
  {
    // The lambda overwrites found on each visit, so if several controls share a parameter the last
    // one visited is returned.
    IControl* found = nullptr;
    UI().ForControlWithParam(paramIdx, [&](IControl& c) { found = &c; });
    EXPECT_NE(found, nullptr) << "no control for parameter " << paramIdx;
    return *found;
  }

  void Click(float x, float y)
  {
    UI().OnMouseDown(x, y, kLeft);
    UI().OnMouseUp(x, y, kLeft);
  }

  /** Presses at (x, y), drags the pointer by dy design points in one-point steps, releases. */
  void DragVertically(float x, float y, int dy, const IMouseMod& mod = kLeft)
  {
    UI().OnMouseDown(x, y, mod);
    // Upward is negative. A dy of -56 sends 56 drags of -1, ending at y - 56, where the button is
    // released; a dy of 0 sends a press and a release with no drag between.
    const int step = dy < 0 ? -1 : 1;
    for (int i = 1; i <= std::abs(dy); ++i)
      UI().OnMouseDrag(x, y + static_cast<float>(i * step), 0.f, static_cast<float>(step), mod);
    UI().OnMouseUp(x, y + static_cast<float>(dy), mod);
  }

  // Members are built in this order and destroyed in reverse, after TearDown. The home directory
  // needs temp's path, and the pool drains while the clock and the scoped home still exist.
  TempDir temp;
  ScopedHome home{temp.Path()};
  ManualClock clock;
  NSAutoreleasePoolScope pool;
  AudioComponentInstance unit = nullptr;
  // Borrowed from the unit and never deleted here.
  KORVA* plug = nullptr;
};

/** One frame of the control's image at the control's corner. */
IRECT RectOf(const golden::Control& c)
{
  // A 56-point frame placed at (72, 114) gives (72, 114, 128, 170).
  return IRECT(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.x + c.image.frameWidth),
               static_cast<float>(c.y + c.image.frameHeight));
}

using ActionFunc = void (*)(IControl*);

TEST_F(Layout, AttachesTheBackgroundAndTheControlsInOrder)
{
  IGraphicsLinux& g = Open();
  // The extra one is the background at index 0. The check is fatal because the loop below indexes
  // by the table's length, with row i matching control i + 1. The zoom handle and the bubble are
  // not part of this count.
  ASSERT_EQ(g.NControls(), 1 + static_cast<int>(std::size(golden::controls)));

  auto* background = dynamic_cast<IBitmapControl*>(g.GetControl(0));
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(g.GetBackgroundControl(), background);
  EXPECT_EQ(background->GetRECT(), IRECT(0, 0, golden::background.frameWidth, golden::background.frameHeight));
  EXPECT_EQ(background->GetBitmap().GetResourceName().Get(), golden::background.file);
  EXPECT_EQ(background->GetParamIdx(), kNoParameter);

  for (int i = 0; i < static_cast<int>(std::size(golden::controls)); ++i)
  {
    const golden::Control& row = golden::controls[i];
    SCOPED_TRACE(testing::Message() << "control " << i + 1 << " (" << row.image.file << ")");
    IControl* c = g.GetControl(i + 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetRECT(), RectOf(row));
    EXPECT_EQ(c->GetParamIdx(), row.param);
    EXPECT_EQ(c->GetTag(), kNoTag);
    EXPECT_STREQ(c->GetGroup(), "");

    // Switches and knobs both carry their image through IBitmapBase, so the cast differs by kind
    // while the image checks after it are shared.
    const IBitmapBase* film = nullptr;
    if (row.kind == golden::ControlKind::toggle)
    {
      auto* s = dynamic_cast<IBSwitchControl*>(c);
      ASSERT_NE(s, nullptr);
      film = s;
    }
    else
    {
      auto* k = dynamic_cast<IBKnobControl*>(c);
      ASSERT_NE(k, nullptr);
      EXPECT_EQ(k->GetDirection(), kVertical);
      EXPECT_EQ(k->GetGearing(), 4.0);
      film = k;
    }
    EXPECT_EQ(film->GetBitmap().GetResourceName().Get(), row.image.file);
    EXPECT_EQ(film->GetBitmap().N(), row.image.frames);
    EXPECT_FALSE(film->GetBitmap().GetFramesAreHorizontal());

    // target returns a pointer only if the std::function holds exactly this function pointer type.
    // It is null for an empty function and also for a lambda that does the same work.
    const ActionFunc* action = c->GetActionFunction().target<ActionFunc>();
    if (row.showsBubble)
    {
      ASSERT_NE(action, nullptr);
      EXPECT_EQ(*action, &ShowBubbleVerticalActionFuncSTD);
    }
    else
      EXPECT_FALSE(c->GetActionFunction());
  }
}

TEST_F(Layout, AttachesTheZoomHandleTheBubbleAndTheFont)
{
  IGraphicsLinux& g = Open();
  ICornerResizerControl* resizer = g.GetCornerResizer();
  ASSERT_NE(resizer, nullptr);
  EXPECT_EQ(g.GetResizerMode(), kScale);
  // A square of 20 points in the bottom right corner: 790 - 20 = 770 and 213 - 20 = 193.
  EXPECT_EQ(resizer->GetRECT(), IRECT(770, 193, 790, 213));

  ASSERT_EQ(g.NBubbleControls(), 1);
  const IText& style = Bubble().GetTextStyle();
  EXPECT_STREQ(style.mFont, "Roboto-Regular");
  EXPECT_EQ(style.mSize, 14.f);
  EXPECT_EQ(style.mFGColor, COLOR_BLACK);
  EXPECT_TRUE(g.HasFont("Roboto-Regular"));

  EXPECT_TRUE(g.MouseOverIsEnabled());
  EXPECT_FALSE(g.MultiTouchEnabled());
  EXPECT_TRUE(g.GetMissingResources().empty());
}

TEST_F(Layout, ShippedImagesKeepTheirFrameSizesAtEveryScale)
{
  IGraphicsLinux& g = Open();
  for (int scale : {1, 2, 3})
    for (const golden::Strip& image : golden::strips)
    {
      SCOPED_TRACE(testing::Message() << image.file << " at scale " << scale);
      // The std::string copy supplies a terminated name and lives until the end of this statement,
      // which covers the call.
      const IBitmap bitmap = g.LoadBitmap(std::string(image.file).c_str(), image.frames, false, scale);
      ASSERT_TRUE(bitmap.IsValid());
      EXPECT_EQ(bitmap.GetScale(), scale); // the variant for that scale, not a fallback
      EXPECT_EQ(bitmap.FW(), image.frameWidth);
      EXPECT_EQ(bitmap.FH(), image.frameHeight);
      // H is the whole strip in design points, while the API bitmap counts real pixels. For 101
      // frames of 56 points, H is 5656 at any scale, and the pixel height at scale 3 is 16968.
      EXPECT_EQ(bitmap.H(), image.frameHeight * image.frames);
      EXPECT_EQ(bitmap.GetAPIBitmap()->GetHeight(), image.frameHeight * image.frames * scale);
    }
}

TEST_F(Layout, OpensWithEveryControlAtItsParametersValue)
{
  // Set before the window exists, so the controls can't have followed these changes one by one;
  // they must take the values while opening.
  for (auto [param, value] : {std::pair{kTrim, 6.f},
                              {kLowFreq, 300.f},
                              {kHighFreq, 2.5f},
                              {kDrive, -12.f},
                              {kAllBypass, 0.f},
                              {kOversampling, 1.f}})
    ASSERT_EQ(AudioUnitSetParameter(unit, param, kAudioUnitScope_Global, 0, value, 0), noErr);

  IGraphicsLinux& g = Open();
  for (int i = 1; i < g.NControls(); ++i)
  {
    IControl* c = g.GetControl(i);
    EXPECT_DOUBLE_EQ(c->GetValue(), plug->GetParam(c->GetParamIdx())->GetNormalized()) << "control " << i;
  }
  // 0 dB sits at 0.5 and 6 dB at 0.75, so a quarter of the knob's travel is worth 6 dB.
  EXPECT_DOUBLE_EQ(ControlFor(kTrim).GetValue(), 0.75);
  EXPECT_DOUBLE_EQ(ControlFor(kLowFreq).GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(ControlFor(kOversampling).GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(ControlFor(kLFHFBypass).GetValue(), 1.0); // a default of 1, not the control's initial 0
}

TEST_F(Layout, SwitchesFlipTheirParameterAndOnlyOversamplingShowsTheBubble)
{
  Open();
  // A section switch whose parameter is 1: the top frame, the parameter 0, no bubble.
  Click(77, 57);
  EXPECT_EQ(plug->GetParam(kAllBypass)->Value(), 0.0);
  EXPECT_EQ(IBitmapBase::FrameForValue(2, ControlFor(kAllBypass).GetValue()), 0);
  EXPECT_EQ(Bubble().GetState(), IBubbleControl::EState::Hidden);

  struct Case
  {
    double after;
    const char* text;
  };
  // The cases depend on their order: the parameter starts at 0, the first click turns it on and
  // the second turns the same switch off again.
  for (const Case& c : {Case{1.0, "Oversampling On"}, Case{0.0, "Oversampling Off"}})
  {
    Click(395, 201);
    EXPECT_EQ(plug->GetParam(kOversampling)->Value(), c.after);
    EXPECT_NE(Bubble().GetState(), IBubbleControl::EState::Hidden);
    EXPECT_STREQ(Bubble().GetText(), c.text);
    // The caller ties the bubble to the control that raised it, so a bubble left by another
    // control would fail here.
    EXPECT_EQ(Bubble().GetCaller(), &ControlFor(kOversampling));
  }
}

TEST_F(Layout, DraggingTrimShowsItsValueInDecibelsAndADoubleClickResetsIt)
{
  Open();
  DragVertically(100, 142, -56); // one frame height up: a quarter of the travel
  // With a gearing of 4, full travel takes four frame heights, 4 * 56 = 224 points. The drag adds
  // 56 / 224 = 0.25 to the starting 0.5, and 0.75 is 6 dB. The tolerance allows for rounding over
  // 56 small steps.
  EXPECT_NEAR(plug->GetParam(kTrim)->Value(), 6.0, 1e-9);
  EXPECT_STREQ(Bubble().GetText(), "6.0 dB");
  EXPECT_EQ(Bubble().GetCaller(), &ControlFor(kTrim));

  // The double-click handler takes the place of the second press, so a release follows it to end
  // the gesture.
  UI().OnMouseDblClick(100, 142, kLeft);
  UI().OnMouseUp(100, 142, kLeft);
  EXPECT_EQ(plug->GetParam(kTrim)->Value(), 0.0);
  EXPECT_DOUBLE_EQ(ControlFor(kTrim).GetValue(), 0.5);
  EXPECT_STREQ(Bubble().GetText(), "0.0 dB");
}

TEST_F(Layout, TheBubbleOpensBelowAKnobNearTheTopAndAboveALowerOne)
{
  Open();
  struct Case
  {
    float x, y; // a point on the knob
    int paramIdx;
    EArrowDir arrow;
  };
  // Mid Gain's top edge (21) lies less than the bubble's 40-point height below the top.
  for (const Case& c : {Case{418, 49, kMidGain, EArrowDir::Up}, Case{100, 142, kTrim, EArrowDir::Down}})
  {
    SCOPED_TRACE(c.paramIdx);
    // Four points are enough to change the value, which makes the control run its action and show
    // the bubble.
    DragVertically(c.x, c.y, -4);
    const IRECT knob = ControlFor(c.paramIdx).GetRECT();
    const IRECT outer = Bubble().GetOuterRECT();
    EXPECT_EQ(Bubble().GetArrowDir(), c.arrow);
    // In both cases the bubble is centred on the knob and touches it: its top meets the knob's
    // bottom edge when the arrow points up, and its bottom meets the knob's top edge when the
    // arrow points down.
    EXPECT_EQ(outer.MW(), knob.MW());
    if (c.arrow == EArrowDir::Up)
      EXPECT_EQ(outer.T, knob.B);
    else
      EXPECT_EQ(outer.B, knob.T);
    ManualClock::Run(2000); // let it fade before the next case
    EXPECT_EQ(Bubble().GetState(), IBubbleControl::EState::Hidden);
  }
}

TEST_F(Layout, TheHandleZoomsBetweenHalfAndDoubleAndADoubleClickRestores)
{
  IGraphicsLinux& g = Open();
  NSView* view = g.GetView();
  // Builds a mouse event and passes it to the matching view method. Types other than left down and
  // left up go out as drags. A pool per call releases the autoreleased event at once instead of
  // piling up some eighty of them.
  const auto send = [&](NSEventType type, double x, double y, NSInteger clicks) {
    NSAutoreleasePoolScope eventPool;
    NSEvent* e = NSEvent::mouseEventWithType(type, NSMakePoint(x, y), 0, 0.0, 0, nullptr, 0, clicks, 1.f);
    if (type == NSEventTypeLeftMouseDown)
      view->mouseDown(e);
    else if (type == NSEventTypeLeftMouseUp)
      view->mouseUp(e);
    else
      view->mouseDragged(e);
  };
  // In window points: the handle's middle, then outwards well past twice the size.
  send(NSEventTypeLeftMouseDown, 780, 203, 1);
  // The last step lands at (780 + 1200, 203 + 320) = (1980, 523), which is where the inward drag
  // starts. That one ends at (1980 - 1960, 523 - 520) = (20, 3), the point of the release, so the
  // whole movement is one unbroken gesture.
  for (int i = 1; i <= 40; ++i)
    send(NSEventTypeLeftMouseDragged, 780 + 30.0 * i, 203 + 8.0 * i, 0);
  EXPECT_EQ(g.GetDrawScale(), 2.f);
  EXPECT_EQ(view->frame().size.width, 1580.0);
  // ... and inwards, past half.
  for (int i = 1; i <= 40; ++i)
    send(NSEventTypeLeftMouseDragged, 1980 - 49.0 * i, 523 - 13.0 * i, 0);
  send(NSEventTypeLeftMouseUp, 20, 3, 1);
  EXPECT_EQ(g.GetDrawScale(), 0.5f);
  // Zooming leaves the design size alone. Only the draw scale and the view's frame change, here to
  // 790 * 0.5 = 395.
  EXPECT_EQ(g.Width(), 790);
  EXPECT_EQ(g.Height(), 213);
  EXPECT_EQ(view->frame().size.width, 395.0);

  // The handle keeps its 20 window points: at zoom 0.5 its middle is at (385, 96.5).
  send(NSEventTypeLeftMouseDown, 385, 96.5, 1);
  send(NSEventTypeLeftMouseUp, 385, 96.5, 1);
  // The click count of 2 is what marks this press as the second half of a double click; position
  // and type equal those of the first.
  send(NSEventTypeLeftMouseDown, 385, 96.5, 2);
  send(NSEventTypeLeftMouseUp, 385, 96.5, 1);
  EXPECT_EQ(g.GetDrawScale(), 1.f);
  EXPECT_EQ(view->frame().size.width, 790.0);
  EXPECT_EQ(view->frame().size.height, 213.0);
}

TEST_F(Layout, AHostChangeMovesItsControlWithoutABubble)
{
  Open();
  ASSERT_EQ(AudioUnitSetParameter(unit, kLowGain, kAudioUnitScope_Global, 0, 6.f, 0), noErr);
  // The host's change reaches the control when the clock runs, not inside the
  // AudioUnitSetParameter call.
  ManualClock::Run(50);
  EXPECT_DOUBLE_EQ(ControlFor(kLowGain).GetValue(), 0.75);
  EXPECT_EQ(Bubble().GetState(), IBubbleControl::EState::Hidden);
}

TEST_F(Layout, OpensWithoutAMissingImageAFaultyOneAndTheFont)
{
  // A bundle of its own holding the shipped files less RED.png and the font, with BLUE.png
  // not an image at all.
  TestBundle broken(temp.Path());
  const fs::path shipped = fs::path(KORVA_BUNDLE_DIR) / "Contents" / "Resources";
  for (const auto& entry : fs::directory_iterator(shipped))
  {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 tests for a prefix. "RED." and "RED@" cover the base image and its
    // scaled variants without dropping other files whose names merely begin with RED.
    if (name.rfind("RED.", 0) != 0 && name.rfind("RED@", 0) != 0 && name.find(".ttf") == std::string::npos)
      fs::copy_file(entry.path(), broken.Resources() / name);
  }
  // Runs after the copy so that it replaces the shipped BLUE images. All three scales are spoiled,
  // leaving no good variant to fall back on.
  for (const char* name : {"BLUE.png", "BLUE@2x.png", "BLUE@3x.png"})
    WriteText(broken.Resources() / name, "not a PNG");
  // Must be set before Open, which is when the context is made. The bundle identifier sends the
  // resource search to the temporary bundle instead of the built one.
  plug->mMakeGraphicsFunc = [&]() {
    auto* g = new IGraphicsLinux(*plug, 790, 213, 60, 1.f);
    g->SetBundleID(broken.ID().c_str());
    return g;
  };

  IGraphicsLinux& g = Open();
  ASSERT_EQ(g.NControls(), 22);
  // The comparison fixes order as well as content: the font comes first, then the images, each
  // listed once under its base name.
  EXPECT_EQ(g.GetMissingResources(), (std::vector<std::string>{"Roboto-Regular.ttf", "RED.png", "BLUE.png"}));
  // No image: a control of no size at its corner, never hit, drawing nothing.
  EXPECT_EQ(ControlFor(kTrim).GetRECT(), IRECT(72, 114, 72, 114));
  EXPECT_EQ(ControlFor(kLowFreq).GetRECT(), IRECT(118, 28, 118, 28));
  // The same drag that raises Trim by 6 dB when its image is present; here no control takes it.
  DragVertically(100, 142, -56);
  EXPECT_EQ(plug->GetParam(kTrim)->Value(), 0.0);
  EXPECT_EQ(ControlFor(kLowGain).GetRECT(), IRECT(160, 114, 216, 170)); // the others are whole

  NSView* view = g.GetView();
  NSBitmapImageRep* rep = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
  view->cacheDisplayInRect(view->bounds(), rep);
  EXPECT_EQ(rep->pixelsWide(), 790);

  // Without its font the bubble still shows its box, at the minimum size.
  Click(395, 201);
  EXPECT_STREQ(Bubble().GetText(), "Oversampling On");
  // A minimum content of 50 by 20 plus the margins makes 80 by 40. Centred on the switch's middle
  // at x = 395 it spans 355 to 435, and it rests on the switch's top edge at 191.
  EXPECT_EQ(Bubble().GetOuterRECT(), IRECT(355, 151, 435, 191));
}

// The action functions on a context of their own: two parameters (0: Gain in dB, 1: a switch
// without a label) and no font, so every text measures as nothing and the minimum box rules.
class BubbleActions : public EditorFixture
{
};

TEST_F(BubbleActions, AnchorAtTheTopOrRightEdgeWithAMinimumBoxOf50By20)
{
  IControl* gain = nullptr;
  IControl* nearRight = nullptr;
  IControl* plain = nullptr;
  Open([&](IGraphics& g) {
    g.AttachBubbleControl(DEFAULT_TEXT);
    gain = g.AttachControl(new IBKnobControl(IRECT(100, 100, 156, 156), IBitmap(), 0));
    nearRight = g.AttachControl(new IBKnobControl(IRECT(700, 100, 756, 156), IBitmap(), 0));
    plain = g.AttachControl(new IBSwitchControl(IRECT(300, 50, 328, 78), IBitmap(), 1));
  });
  struct Case
  {
    const char* what;
    IControl* control;
    ActionFunc func;
    IRECT outer; // the content box of 50 by 20, 15 points each side, 10 above and below
    EArrowDir arrow;
    const char* text;
  };
  // The boxes are 80 by 40. Above gain, the middle x of 128 gives 88 to 168, ending at its top
  // edge, 100. To its right, the middle y of 128 gives 108 to 148, starting at 156. For nearRight
  // a box on the right would reach 756 + 80 = 836, so it goes left, from 620 to 700.
  const Case cases[] = {
    {"vertical: above the top edge's middle",
     gain,
     &ShowBubbleVerticalActionFuncSTD,
     {88, 60, 168, 100},
     EArrowDir::Down,
     "0.0 dB"},
    {"horizontal: right of the right edge's middle",
     gain,
     &ShowBubbleHorizontalActionFuncSTD,
     {156, 108, 236, 148},
     EArrowDir::Left,
     "0.0 dB"},
    {"horizontal near the right edge: left of the control",
     nearRight,
     &ShowBubbleHorizontalActionFuncSTD,
     {620, 108, 700, 148},
     EArrowDir::Right,
     "0.0 dB"},
    {"a parameter without a label: the number alone",
     plain,
     &ShowBubbleVerticalActionFuncSTD,
     {274, 10, 354, 50},
     EArrowDir::Down,
     "0"},
  };
  IBubbleControl& bubble = *UI().GetBubbleControl(0);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Called directly, with no mouse input, on one shared bubble. Each call must therefore replace
    // the box, arrow, text and caller left by the case before.
    c.func(c.control);
    EXPECT_NE(bubble.GetState(), IBubbleControl::EState::Hidden);
    EXPECT_EQ(bubble.GetOuterRECT(), c.outer);
    EXPECT_EQ(bubble.GetArrowDir(), c.arrow);
    EXPECT_STREQ(bubble.GetText(), c.text);
    EXPECT_EQ(bubble.GetCaller(), c.control);
  }
}

TEST_F(BubbleActions, DoNothingWithoutAParameterOrABubble)
{
  IControl* unbound = nullptr;
  IControl* bound = nullptr;
  Open([&](IGraphics& g) {
    unbound = g.AttachControl(new IBKnobControl(IRECT(100, 100, 156, 156), IBitmap(), kNoParameter));
    bound = g.AttachControl(new IBKnobControl(IRECT(200, 100, 256, 156), IBitmap(), 0));
  });
  // Has a parameter but was never attached, so it belongs to no context; the unique_ptr deletes
  // it.
  std::unique_ptr<IControl> detached(new IBKnobControl(IRECT(0, 0, 10, 10), IBitmap(), 0));
  for (ActionFunc func : {&ShowBubbleVerticalActionFuncSTD, &ShowBubbleHorizontalActionFuncSTD})
  {
    func(nullptr);
    func(detached.get());
    func(bound); // a context without a bubble
    EXPECT_EQ(UI().NBubbleControls(), 0);
  }
  // With a bubble now present, the missing parameter is the one reason left for the calls below to
  // show nothing.
  UI().AttachBubbleControl(DEFAULT_TEXT);
  ShowBubbleVerticalActionFuncSTD(unbound);
  ShowBubbleHorizontalActionFuncSTD(unbound);
  EXPECT_EQ(UI().GetBubbleControl(0)->GetState(), IBubbleControl::EState::Hidden);
}

} // namespace

} // namespace korva::test
