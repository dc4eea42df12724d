// KORVA_View as a host uses it, and MakeGraphics, with the plug-in in this process: the
// view-factory's answers and failures, the editor's context, its remembered size and zoom,
// and the parameter traffic between the editor and the host.
#include <AudioToolbox/AudioToolbox.h>
#include <AudioToolbox/AudioUnitUtilities.h>

#include "GraphicsTestSupport.h"
#include "IBubbleControl.h"
#include "IControls.h"
#include "ICornerResizerControl.h"
#include "IPlugAUFactory.h"
#include "InProcessKORVA.h"
#include "KORVA.h"
#include "KORVAConfig.h"
#include "KORVAGraphics.h"
#include "KORVA_View.h"
#include "ParameterEvents.h"

namespace korva::test
{

using namespace iplug::igraphics::test;

namespace
{

/** KORVA_View with its instance variable in view. */
class InspectableView : public KORVA_View
{
public:
  void* Plug() const { return mPlug; }
  // Plants a value, so that a test can tell a pointer left alone from one overwritten with null.
  void SetPlug(void* plug) { mPlug = plug; }
};

// init returns a base type; the cast back is valid because the object was created as an
// InspectableView. The caller releases it.
InspectableView* MakeView() { return static_cast<InspectableView*>((new InspectableView())->init()); }

// A unit whose private instance property answers whatever the test puts here.
void* gFakeAnswer = nullptr;
// Any value but noErr makes the fake's property query fail with that status, whatever property is
// asked for.
OSStatus gFakeStatus = noErr;

// Checks the forced status first, then the property. Asked for the instance property with noErr
// set, it writes gFakeAnswer, which may be null, and still reports success; any other property
// gives kAudioUnitErr_InvalidProperty.
OSStatus FakeGetProperty(void*, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement, void* out, UInt32* size)
{
  if (id != IPlugAU::kIPlugObjectPropertyID || gFakeStatus != noErr)
    return gFakeStatus != noErr ? gFakeStatus : kAudioUnitErr_InvalidProperty;
  *static_cast<void**>(out) = gFakeAnswer;
  *size = sizeof(void*);
  return noErr;
}

// The fields are positional: open, close, lookup and a reserved pointer. Lookup answers the
// get-property selector alone and returns null for the rest. The fake keeps no state of its own,
// so all its instances share the two globals above.
AudioComponentPlugInInterface gFakeInterface = {
  [](void*, AudioComponentInstance) -> OSStatus { return noErr; },
  [](void*) -> OSStatus { return noErr; },
  [](SInt16 selector) -> AudioComponentMethod {
    return selector == kAudioUnitGetPropertySelect ? reinterpret_cast<AudioComponentMethod>(&FakeGetProperty) : nullptr;
  },
  nullptr,
};

AudioComponent FakeComponent()
{
  // The static initialiser registers the component on first use; later calls return the same one.
  static AudioComponent component = [] {
    const AudioComponentDescription desc{FourCC("aufx"), FourCC("Fake"), FourCC("Test"), 0, 0};
    return AudioComponentRegister(&desc, CFSTR("Fake"), 1,
                                  [](const AudioComponentDescription*) { return &gFakeInterface; });
  }();
  return component;
}

/** A plug-in whose configuration says it has no editor. */
class NoEditorPlug : public IPlugAU
{
public:
  // Built from a default InstanceInfo with no component behind it. A test makes it on the stack
  // and reaches it through the fake unit's answer.
  NoEditorPlug()
    : IPlugAU(InstanceInfo(), Config{1,
                                     0,
                                     "1-1",
                                     "Plain",
                                     "Plain",
                                     "Test",
                                     0x10000,
                                     int(FourCC("Plan")),
                                     int(FourCC("Test")),
                                     0,
                                     false,
                                     false,
                                     false,
                                     false,
                                     kEffect,
                                     false,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     false,
                                     "com.korva.tests.plain"})
  {
  }
};

class ViewFactory : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The built bundle holds the editor's images and font; KORVA finds it by its identifier.
    OpenInProcess(unit, plug);
  }

  void TearDown() override
  {
    // Tests may leave the window open, so disposing of the unit has to cope with an open editor.
    if (unit)
      AudioComponentInstanceDispose(unit);
    // The globals outlive the test, while gFakeAnswer may hold the address of a local that is
    // already gone.
    gFakeAnswer = nullptr;
    gFakeStatus = noErr;
  }

  /** A layout of the shipped images: the handle, the background, the bubble and its font, the
   *  Trim knob and the oversampling switch, both showing the bubble. */
  void InstallTestLayout()
  {
    // Runs when a window is opened, so it must be installed before OpenWindow; trim and over stay
    // null until then.
    plug->mLayoutFunc = [this](IGraphics* g) {
      g->AttachCornerResizer(kScale, false, COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK, 20.f);
      g->AttachBackground("BG.png");
      g->EnableMouseOver(true);
      g->EnableMultiTouch(g->PlatformSupportsMultiTouch());
      g->AttachBubbleControl(DEFAULT_TEXT);
      g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
      trim = g->AttachControl(new IBKnobControl(72.f, 114.f, g->LoadBitmap("RED.png", 101), kTrim, kVertical, 4.0));
      over = g->AttachControl(new IBSwitchControl(355.f, 191.f, g->LoadBitmap("OVER.png", 2), kOversampling));
      for (IControl* c : {trim, over})
        c->SetActionFunction([this](IControl* caller) {
          // Counting the calls lets a test prove that a change from the host runs no action, which
          // the bubble's text alone would not show.
          ++actions;
          ShowBubbleVerticalActionFunc(caller);
        });
    };
  }

  // Dereferences the plug-in's context, so it needs an open window.
  IGraphics& UI() { return *plug->GetUI(); }

  TempDir temp;
  ScopedHome home{temp.Path()};
  ManualClock clock;
  NSAutoreleasePoolScope pool;
  AudioComponentInstance unit = nullptr;
  KORVA* plug = nullptr;
  IControl* trim = nullptr;
  IControl* over = nullptr;
  int actions = 0;
};

TEST_F(ViewFactory, AnswersTheSameWhetherOrNotAViewWasMade)
{
  InspectableView* view = MakeView();
  EXPECT_EQ(view->Plug(), nullptr);
  EXPECT_STREQ(view->description()->UTF8String(), "KORVA View");
  EXPECT_EQ(view->interfaceVersion(), 0u);
  EXPECT_TRUE(view->conformsToProtocol("AUCocoaUIBase"));
  EXPECT_FALSE(view->conformsToProtocol("NSCopying"));

  ASSERT_NE(view->uiViewForAudioUnit(unit, NSMakeSize(400, 300)), nullptr);
  EXPECT_STREQ(view->description()->UTF8String(), "KORVA View");
  EXPECT_EQ(view->interfaceVersion(), 0u);
  view->release();
}

TEST_F(ViewFactory, OpensTheEditorAtItsOwnSizeAndClosesWithTheHostsView)
{
  InspectableView* factory = MakeView();
  NSView* view = factory->uiViewForAudioUnit(unit, NSMakeSize(400, 300));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(factory->Plug(), plug);
  EXPECT_EQ(view->frame().size.width, 790.0);
  EXPECT_EQ(view->frame().size.height, 213.0);
  ASSERT_NE(plug->GetUI(), nullptr);
  EXPECT_EQ(UI().GetDrawScale(), 1.f);

  NSView* host = (new NSView())->initWithFrame(NSMakeRect(0, 0, 800, 600));
  host->addSubview(view);
  // Releasing the last reference to the host view drops its subviews too, with no call to
  // CloseWindow. The size and scale read below must therefore be stored as the editor closes.
  host->release(); // its subviews leave with it: the editor closes
  EXPECT_EQ(plug->GetUI(), nullptr);
  EXPECT_EQ(plug->GetLastWidth(), 790);
  EXPECT_EQ(plug->GetLastScale(), 1.f);
  factory->release();
}

TEST_F(ViewFactory, EveryFailureGivesNil)
{
  InspectableView* factory = MakeView();
  AudioComponentInstance fake = nullptr;
  ASSERT_EQ(AudioComponentInstanceNew(FakeComponent(), &fake), noErr);

  // The query fails: nil, and what was stored stays.
  int marker = 0;
  factory->SetPlug(&marker);
  EXPECT_EQ(factory->uiViewForAudioUnit(nullptr, NSMakeSize(0, 0)), nullptr);
  gFakeStatus = kAudioUnitErr_InvalidProperty;
  EXPECT_EQ(factory->uiViewForAudioUnit(fake, NSMakeSize(0, 0)), nullptr);
  // Both failed queries, on a null unit and on a fake returning an error, must leave the planted
  // marker in place.
  EXPECT_EQ(factory->Plug(), &marker);

  // The query answers a null pointer.
  gFakeStatus = noErr;
  gFakeAnswer = nullptr;
  EXPECT_EQ(factory->uiViewForAudioUnit(fake, NSMakeSize(0, 0)), nullptr);
  // A query that succeeds with null does overwrite the marker, unlike one that fails.
  EXPECT_EQ(factory->Plug(), nullptr);

  // A plug-in without an editor.
  NoEditorPlug plain;
  gFakeAnswer = &plain;
  EXPECT_EQ(factory->uiViewForAudioUnit(fake, NSMakeSize(0, 0)), nullptr);
  // The pointer is stored before the editor is asked for, so it stays set although the result is
  // nil.
  EXPECT_EQ(factory->Plug(), &plain);
  EXPECT_EQ(plain.GetUI(), nullptr);

  // No context could be made.
  plug->mMakeGraphicsFunc = nullptr;
  EXPECT_EQ(factory->uiViewForAudioUnit(unit, NSMakeSize(0, 0)), nullptr);

  AudioComponentInstanceDispose(fake);
  factory->release();
}

TEST_F(ViewFactory, MakeGraphicsMakesTheContextTheEditorNeeds)
{
  // The caller owns a context from CreateGraphics; this one is separate from any the plug-in holds
  // for its window.
  std::unique_ptr<IEditorContext> context(plug->CreateGraphics());
  auto* g = dynamic_cast<IGraphicsLinux*>(context.get());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Width(), 790);
  EXPECT_EQ(g->Height(), 213);
  EXPECT_EQ(g->GetFPS(), 60);
  EXPECT_EQ(g->GetDrawScale(), 1.f);
  EXPECT_EQ(g->GetMinScale(), 0.5f);
  EXPECT_EQ(g->GetMaxScale(), 2.f);
  EXPECT_STREQ(g->GetBundleID(), korva::kBundleID);
  EXPECT_STREQ(g->GetSharedResourcesSubPath(), "KORVA");
  EXPECT_EQ(g->GetDelegate(), static_cast<IGEditorDelegate*>(plug));

  std::unique_ptr<IGraphics> other(MakeGraphics(*plug, 400, 100, 30, 1.5f));
  EXPECT_EQ(other->Width(), 400);
  EXPECT_EQ(other->GetFPS(), 30);
  // The zoom limits scale with the last argument: the upper one is twice it, so 1.5 gives 3 where
  // 1 gave 2.
  EXPECT_EQ(other->GetMaxScale(), 3.f);
}

TEST_F(ViewFactory, TheEditorKeepsItsSizeAndZoomAcrossOpenings)
{
  std::vector<float> madeAt;
  // Keeps a copy of the original function and wraps it, noting the zoom at the moment of creation.
  // That separates a context made at the stored zoom from one made at 1 and resized afterwards.
  auto make = plug->mMakeGraphicsFunc;
  plug->mMakeGraphicsFunc = [&]() {
    IEditorContext* c = make();
    madeAt.push_back(c->GetDrawScale());
    return c;
  };

  ASSERT_NE(plug->OpenWindow(nullptr), nullptr);
  UI().Resize(790, 213, 1.5f, true);
  plug->CloseWindow();
  ASSERT_NE(plug->OpenWindow(nullptr), nullptr);
  EXPECT_EQ(madeAt.back(), 1.f);        // made at zoom 1 ...
  EXPECT_EQ(UI().GetDrawScale(), 1.5f); // ... and resized at once
  // The view's frame carries the zoom: 790 * 1.5 = 1185.
  EXPECT_EQ(static_cast<IGraphicsLinux&>(UI()).GetView()->frame().size.width, 1185.0);
  plug->CloseWindow();

  // A restored state whose editor part is zero: the next opening keeps the default.
  IByteChunk chunk;
  const int zero = 0;
  const float zoom = 0.f;
  // The editor part is two ints for width and height, then a float for the zoom. It is read from
  // position 0 while the window is closed, so its effect shows at the next opening.
  chunk.Put(&zero);
  chunk.Put(&zero);
  chunk.Put(&zoom);
  plug->UnserializeState(chunk, 0);
  ASSERT_NE(plug->OpenWindow(nullptr), nullptr);
  EXPECT_EQ(UI().Width(), 790);
  EXPECT_EQ(UI().Height(), 213);
  EXPECT_EQ(UI().GetDrawScale(), 1.f);
}

TEST_F(ViewFactory, RestoringAStateZoomsTheOpenEditor)
{
  ASSERT_NE(plug->OpenWindow(nullptr), nullptr);
  CFPropertyListRef state = nullptr;
  UInt32 size = sizeof(state);
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size), noErr);
  // The state returned by the property is left untouched; the change is made in mutable copies of
  // the dictionary and of its data.
  auto* dict = CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(state));
  auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("data")));
  CFMutableDataRef patched = CFDataCreateMutableCopy(kCFAllocatorDefault, 0, data);
  const float zoom = 1.5f;
  // Skips the two 4-byte ints for width and height at the front of the data and overwrites just
  // the zoom.
  std::memcpy(CFDataGetMutableBytePtr(patched) + 8, &zoom, sizeof(zoom));
  CFDictionarySetValue(dict, CFSTR("data"), patched);
  // The property's value is the reference itself, so the call takes the address of this variable
  // and the size of a pointer.
  CFPropertyListRef newState = dict;
  EXPECT_EQ(
    AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &newState, sizeof(newState)),
    noErr);
  // Checked without running the clock: the zoom must be applied inside the property call.
  EXPECT_EQ(UI().GetDrawScale(), 1.5f);
  CFRelease(patched);
  CFRelease(dict);
  CFRelease(state);
}

TEST_F(ViewFactory, EditorAndHostStayInStep)
{
  // Must come before OpenWindow, or the window would open without the test's controls and leave
  // trim null.
  InstallTestLayout();
  std::vector<HeardEvent> heard;
  AUEventListenerRef listener = ListenToParameterEvents(unit, heard);
  ASSERT_NE(listener, nullptr);

  ASSERT_NE(plug->OpenWindow(nullptr), nullptr);
  ASSERT_NE(trim, nullptr);
  EXPECT_EQ(trim->GetRECT(), IRECT(72.f, 114.f, 128.f, 170.f)); // one 56-point frame of RED.png
  EXPECT_EQ(trim->GetValue(), 0.5);                             // Trim's default, 0 dB

  // A drag up by one frame height: a quarter of the travel.
  UI().OnMouseDown(100.f, 140.f, IMouseMod(true));
  for (int i = 1; i <= 56; ++i)
    UI().OnMouseDrag(100.f, 140.f - static_cast<float>(i), 0.f, -1.f, IMouseMod(true));
  UI().OnMouseUp(100.f, 84.f, IMouseMod(true));
  EXPECT_NEAR(plug->GetParam(kTrim)->Value(), 6.0, 1e-9);
  // At least a begin, one value change and an end. The gesture must enclose the changes, so the
  // begin is the first event heard and the end the last.
  ASSERT_GE(heard.size(), 3u);
  EXPECT_EQ(heard.front().type, kAudioUnitEvent_BeginParameterChangeGesture);
  EXPECT_EQ(heard.back().type, kAudioUnitEvent_EndParameterChangeGesture);
  for (const HeardEvent& h : heard)
    EXPECT_EQ(h.id, static_cast<AudioUnitParameterID>(kTrim));
  EXPECT_STREQ(UI().GetBubbleControl()->GetText(), "6.0 dB");

  // The oversampling switch shows its display text alone.
  UI().OnMouseDown(360.f, 195.f, IMouseMod(true));
  UI().OnMouseUp(360.f, 195.f, IMouseMod(true));
  EXPECT_STREQ(UI().GetBubbleControl()->GetText(), "Oversampling On");

  // The host's change reaches the knob through the queue, with no action and no echo.
  heard.clear();
  // The count already includes the drag and the switch click, so it is compared with its value
  // here and not with zero.
  const int actionsBefore = actions;
  ASSERT_EQ(AudioUnitSetParameter(unit, kTrim, kAudioUnitScope_Global, 0, -6.f, 0), noErr);
  // The knob still shows the dragged 6 dB, because the host's value waits in the queue until the
  // clock runs. Then -6 dB puts it at 0.5 - 0.25 = 0.25.
  EXPECT_NEAR(trim->GetValue(), 0.75, 1e-9);
  ManualClock::Run(25.0);
  EXPECT_NEAR(trim->GetValue(), 0.25, 1e-9);
  EXPECT_EQ(actions, actionsBefore);
  EXPECT_TRUE(heard.empty());

  // The listener writes to the local heard vector and watches the unit, so it goes before either
  // of them.
  AUListenerDispose(listener);
}

} // namespace

} // namespace korva::test
