// auhost editor BUNDLE [--screenshot FILE.png] [--zoom Z] [--scale S] [--set P=V]... [--preset FILE]
//                      [--events FILE] [--exit-screenshot FILE.png]
//
// Opens the unit's editor as a Mac host does: the Cocoa view property gives the bundle and the
// class name, the class is found by name, made, and asked for the view. Then either renders
// it offscreen on the manual clock, or shows it in a window on the X display until closed.
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include <AppKit/AppKit.h>
#include <AudioToolbox/AudioToolbox.h>
#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AUCocoaUIView.h>
#include <CoreFoundation/CFRunLoopManualClock.h>
#include <CoreFoundation/CoreFoundation.h>
#include <objc/runtime.h>

#include "commands/Commands.h"
#include "core/AtomicFile.h"
#include "core/Component.h"
#include "core/Errors.h"
#include "core/Instance.h"
#include "core/Options.h"
#include "core/Presets.h"
#include "core/ProductProfile.h"
#include "core/Settings.h"
#include "editor/EditorWindow.h"
#include "editor/EventScript.h"

namespace auhost
{

namespace
{

// Enough manual time after opening (or after the script) for the first frames, the
// parameter queue and a bubble's fade-in to settle; a bubble a click showed is still up.
constexpr double kSettleSeconds = 0.25;
// How often the window's size and a stop request are looked at.
constexpr double kWatchInterval = 0.05;

volatile std::sig_atomic_t gStopRequested = 0;

void requestStop(int) { gStopRequested = 1; }

/** Prints every parameter gesture and change the host hears, one line each, as they come. */
class ChangePrinter
{
public:
  ChangePrinter(AudioUnit unit, const std::vector<ParameterInfo>& params)
  {
    for (const ParameterInfo& p : params)
      names_[p.id] = p.name;
    check(AUEventListenerCreate(&ChangePrinter::heard, this, CFRunLoopGetMain(), kCFRunLoopDefaultMode, 0.f, 0.f,
                                &listener_),
          "creating the parameter listener");
    for (AudioUnitEventType type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
                                    kAudioUnitEvent_EndParameterChangeGesture})
    {
      AudioUnitEvent event{};
      event.mEventType = type;
      event.mArgument.mParameter = {unit, kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
      check(AUEventListenerAddEventType(listener_, nullptr, &event), "listening to the unit's parameters");
    }
  }
  ~ChangePrinter() { AUListenerDispose(listener_); }
  ChangePrinter(const ChangePrinter&) = delete;
  ChangePrinter& operator=(const ChangePrinter&) = delete;

private:
  static void heard(void* refCon, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue value)
  {
    const auto* self = static_cast<const ChangePrinter*>(refCon);
    const char* what = event->mEventType == kAudioUnitEvent_BeginParameterChangeGesture ? "begin"
                       : event->mEventType == kAudioUnitEvent_EndParameterChangeGesture ? "end"
                                                                                        : "change";
    const AudioUnitParameterID id = event->mArgument.mParameter.mParameterID;
    const auto it = self->names_.find(id);
    std::printf("%s %u \"%s\" %g\n", what, static_cast<unsigned>(id),
                it != self->names_.end() ? it->second.c_str() : "", static_cast<double>(value));
    std::fflush(stdout);
  }

  std::map<AudioUnitParameterID, std::string> names_;
  AUEventListenerRef listener_ = nullptr;
};

/** Sends a script's actions to the view as the window would, at design points times the zoom. */
class ScriptPlayer
{
public:
  ScriptPlayer(NSView* view, double designWidth)
    : view_(view)
    , designWidth_(designWidth > 0 ? designWidth : 1.0)
  {
  }

  void play(const MouseAction& a)
  {
    NSAutoreleasePoolScope pool;
    using Kind = MouseAction::Kind;
    const double zoom = view_->frame().size.width / designWidth_;
    const NSUInteger flags = modifierFlags(a);
    switch (a.kind)
    {
      case Kind::kPress:
        moveTo(a.x * zoom, a.y * zoom);
        right_ = a.right;
        buttonDown(flags, 1);
        break;
      case Kind::kDrag: dragTo(x_ + a.x * zoom, y_ + a.y * zoom, flags); break;
      case Kind::kRelease: buttonUp(flags); break;
      case Kind::kDoubleClick:
      case Kind::kDoublePress:
        moveTo(a.x * zoom, a.y * zoom);
        right_ = a.right;
        buttonDown(flags, 1);
        buttonUp(flags);
        buttonDown(flags, 2);
        if (a.kind == Kind::kDoubleClick)
          buttonUp(flags);
        break;
      case Kind::kWheel:
        moveTo(a.x * zoom, a.y * zoom);
        view_->scrollWheel(NSEvent::scrollWheelEvent(NSMakePoint(x_, y_), flags, 0.0, a.amount));
        break;
      case Kind::kMove:
        if (held_)
          dragTo(a.x * zoom, a.y * zoom, flags);
        else
        {
          moveTo(a.x * zoom, a.y * zoom);
          view_->mouseMoved(event(NSEventTypeMouseMoved, flags, 0));
        }
        break;
      case Kind::kWait: CFRunLoopRunInMode(kCFRunLoopDefaultMode, a.amount / 1000.0, false); break;
    }
  }

private:
  static NSUInteger modifierFlags(const MouseAction& a)
  {
    NSUInteger flags = 0;
    if (a.shift)
      flags |= NSEventModifierFlagShift;
    if (a.ctrl)
      flags |= NSEventModifierFlagControl;
    if (a.alt)
      flags |= NSEventModifierFlagOption;
    if (a.cmd)
      flags |= NSEventModifierFlagCommand;
    return flags;
  }

  NSEvent* event(NSEventType type, NSUInteger flags, NSInteger clicks) const
  {
    return NSEvent::mouseEventWithType(type, NSMakePoint(x_, y_), flags, CFAbsoluteTimeGetCurrent(), 0, nullptr, 0,
                                       clicks, clicks > 0 ? 1.f : 0.f);
  }

  void moveTo(double x, double y)
  {
    x_ = x;
    y_ = y;
  }

  void buttonDown(NSUInteger flags, NSInteger clicks)
  {
    held_ = true;
    if (right_)
      view_->rightMouseDown(event(NSEventTypeRightMouseDown, flags, clicks));
    else
      view_->mouseDown(event(NSEventTypeLeftMouseDown, flags, clicks));
  }

  void buttonUp(NSUInteger flags)
  {
    held_ = false;
    if (right_)
      view_->rightMouseUp(event(NSEventTypeRightMouseUp, flags, 1));
    else
      view_->mouseUp(event(NSEventTypeLeftMouseUp, flags, 1));
  }

  /** In steps of at most one window point (at most 1000 steps), as a pointer moves. */
  void dragTo(double x, double y, NSUInteger flags)
  {
    const double x0 = x_, y0 = y_;
    const double distance = std::max(std::fabs(x - x0), std::fabs(y - y0));
    const int steps = static_cast<int>(std::clamp(std::ceil(distance), 1.0, 1000.0));
    for (int i = 1; i <= steps; ++i)
    {
      moveTo(x0 + (x - x0) * i / steps, y0 + (y - y0) * i / steps);
      if (right_)
        view_->rightMouseDragged(event(NSEventTypeRightMouseDragged, flags, 0));
      else
        view_->mouseDragged(event(NSEventTypeLeftMouseDragged, flags, 0));
    }
  }

  NSView* view_;
  double designWidth_;
  double x_ = 0, y_ = 0;
  bool held_ = false;
  bool right_ = false;
};

double rangedNumber(const Options& options, const char* name, double fallback, double min, double max)
{
  const auto text = options.value(name);
  if (!text)
    return fallback;
  const auto v = parseNumber(*text);
  if (!v || *v < min || *v > max)
  {
    char range[64];
    std::snprintf(range, sizeof(range), "%g to %g", min, max);
    throw UsageError(std::string("--") + name + " takes a number from " + range + ", not '" + *text + "'");
  }
  return *v;
}

/** The X display named by $DISPLAY can be reached; throws Error naming it otherwise. */
void checkDisplay()
{
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name)
    throw Error("no X display: DISPLAY is not set (give --screenshot FILE.png to render without one)");
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    throw Error(std::string("cannot open the X display '") + name +
                "' (give --screenshot FILE.png to render without one)");
  XCloseDisplay(display);
}

struct WindowWatch
{
  Editor* editor;
  std::pair<long, long> shown{-1, -1};
};

/** Prints the window's size when it changes and turns a stop request into a close. */
void watchWindow(CFRunLoopTimerRef, void* info)
{
  auto* watch = static_cast<WindowWatch*>(info);
  if (!watch->editor->isOpen())
    return;
  const auto size = watch->editor->pixelSize();
  if (size != watch->shown)
  {
    watch->shown = size;
    std::printf("window %ldx%ld\n", size.first, size.second);
    std::fflush(stdout);
  }
  if (gStopRequested)
    watch->editor->close();
}

/** Shows the editor on the display and runs the main run loop until its window closes (its
 *  close button, SIGINT or SIGTERM, or the display taking it away). */
void runWindow(Editor& editor)
{
  struct sigaction action
  {
  };
  action.sa_handler = &requestStop;
  sigemptyset(&action.sa_mask);
  struct sigaction oldInt
  {
  }, oldTerm{};
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);

  editor.show();
  WindowWatch watch{&editor};
  CFRunLoopTimerContext context{0, &watch, nullptr, nullptr, nullptr};
  CFRunLoopTimerRef watcher =
    CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent(), kWatchInterval, 0, 0, &watchWindow, &context);
  CFRunLoopAddTimer(CFRunLoopGetMain(), watcher, kCFRunLoopCommonModes);
  editor.setStopsRunLoop(true);
  while (editor.isOpen())
    CFRunLoopRun();
  editor.setStopsRunLoop(false);
  CFRunLoopTimerInvalidate(watcher);
  CFRelease(watcher);

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
}

/** The manual clock from now on, for as long as the scope lasts. */
class ManualTime
{
public:
  explicit ManualTime(bool on)
    : on_(on)
  {
    if (on_)
      CFRunLoopManualClockEnable(CFAbsoluteTimeGetCurrent());
  }
  ~ManualTime() { stop(); }
  ManualTime(const ManualTime&) = delete;
  ManualTime& operator=(const ManualTime&) = delete;
  void stop()
  {
    if (on_)
      CFRunLoopManualClockDisable();
    on_ = false;
  }

private:
  bool on_;
};

} // namespace

int runEditor(const Args& args)
{
  const Options options(
    "editor", args,
    {{"screenshot"}, {"zoom"}, {"scale"}, {"set", true, true}, {"preset"}, {"events"}, {"exit-screenshot"}});
  options.expectPositional(1, 1, "a BUNDLE");
  const bool offscreen = options.has("screenshot");
  if (offscreen && options.has("exit-screenshot"))
    throw UsageError("--exit-screenshot goes with a window, not with --screenshot");
  const double zoom = rangedNumber(options, "zoom", 1.0, 0.5, 2.0);
  const double scale = rangedNumber(options, "scale", 1.0, 1.0, 3.0);

  // Everything that can be wrong with the command line is found before the editor opens.
  std::vector<MouseAction> script;
  if (const auto events = options.value("events"))
    script = readEventScript(*events);
  CFRef<CFPropertyListRef> preset;
  if (const auto file = options.value("preset"))
    preset = readPropertyList(*file);
  if (!offscreen)
    checkDisplay();

  const ComponentEntry component = findComponent(options.positional()[0]);
  Instance instance(component, EntryPoint::kFactory);
  const std::vector<ParameterInfo> params = instance.parameters();
  const std::vector<ParameterSetting> settings = parseSettings(options, params);
  applyPresetAndSettings(instance, preset.get(), options, settings);
  instance.initialize();

  NSAutoreleasePoolScope pool;
  if (options.has("scale"))
    NSScreenSetMainBackingScaleFactor(scale);
  // Offscreen, every timer runs on the manual clock; in a window only the script does.
  ManualTime manual(offscreen || !script.empty());
  Editor editor(instance.unit(), component.name.empty() ? "auhost editor" : component.name);
  editor.warnAboutMissingFiles();
  if (options.has("zoom"))
    applyZoom(instance, static_cast<float>(zoom));

  // The values a restored state queued for the editor arrive before the script's first action.
  if (!script.empty())
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, kSettleSeconds, false);

  ChangePrinter printer(instance.unit(), params);
  // Script points are design points: the state's design width where auhost knows the state's
  // layout, else the width the view opened at.
  const double designWidth = profileOf(instance) ? editorState(instance).width : editor.view()->frame().size.width;
  ScriptPlayer player(editor.view(), designWidth);
  for (const MouseAction& action : script)
    player.play(action);

  if (offscreen)
  {
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, kSettleSeconds, false);
    editor.writeScreenshot(*options.value("screenshot"));
    editor.close();
    return 0;
  }

  manual.stop();
  if (const auto file = options.value("exit-screenshot"))
    editor.setExitScreenshot(*file);
  runWindow(editor);
  // The window has closed, and the editor with it, which ended any press it was holding (the
  // host heard its end). A window closed by another program ends the session as the user's
  // closing does (status 0); a display lost under it is a failure (status 1).
  switch (editor.view()->displayLoss())
  {
    case NSViewDisplayLossWindowDestroyed:
      std::fprintf(stderr, "auhost: the editor window was closed by another program\n");
      break;
    case NSViewDisplayLossConnection:
    {
      const char* display = std::getenv("DISPLAY");
      throw Error(std::string("lost the connection to the X display '") + (display ? display : "") + "'");
    }
    case NSViewDisplayLossNone: break;
  }
  return 0;
}

} // namespace auhost
