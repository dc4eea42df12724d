// The editor as a host shows it: the view from the unit's Cocoa view factory, in a window of
// the host's, and the editor part of the unit's saved state.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <AppKit/AppKit.h>
#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AUCocoaUIView.h>
#include <CoreFoundation/CoreFoundation.h>
#include <objc/runtime.h>

#include "core/AtomicFile.h"
#include "core/CF.h"
#include "core/Errors.h"
#include "core/Instance.h"

namespace auhost
{

/** The editor's view as the unit's Cocoa view factory gives it, in a window of the host's
 *  (shown only on request). Closing the window closes the editor. */
class Editor : public NSWindowDelegate
{
public:
  Editor(AudioUnit unit, const std::string& title)
  {
    try
    {
      open(unit, title);
    }
    catch (...)
    {
      release();
      throw;
    }
  }

  ~Editor() override
  {
    close();
    release();
  }

  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  NSView* view() const { return view_; }

  bool isOpen() const { return window_ && window_->contentView() == view_; }

  /** The window's size in pixels: the view's points at the screen's scale. */
  std::pair<long, long> pixelSize() const
  {
    const NSSize s = view_->frame().size;
    const double scale = NSScreen::mainScreen()->backingScaleFactor();
    return {std::lround(s.width * scale), std::lround(s.height * scale)};
  }

  void show() { window_->makeKeyAndOrderFront(nullptr); }
  void close()
  {
    if (isOpen())
      window_->close();
  }

  /** Closing the window ends CFRunLoopRun. */
  void setStopsRunLoop(bool stops) { stopsRunLoop_ = stops; }
  /** Written when the window is about to close. */
  void setExitScreenshot(std::string path) { exitScreenshot_ = std::move(path); }

  /** The view's picture as a PNG file of its size in pixels. Throws Error. */
  void writeScreenshot(const std::string& path) const
  {
    NSAutoreleasePoolScope pool;
    NSBitmapImageRep* rep = view_->bitmapImageRepForCachingDisplayInRect(view_->bounds());
    if (!rep || rep->pixelsWide() <= 0 || rep->pixelsHigh() <= 0)
      throw Error("the editor's view has no picture to write");
    view_->cacheDisplayInRect(view_->bounds(), rep);
    const CFRef<CFDataRef> png(rep->representationUsingType(NSBitmapImageFileTypePNG, nullptr));
    if (!png)
      throw Error("cannot encode the editor's picture as PNG");
    writeFileAtomically(path, std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(png.get())),
                                          static_cast<size_t>(CFDataGetLength(png.get()))));
  }

  /** The names of the images and fonts the editor could not load, as its view tells them. */
  std::vector<std::string> missingFiles() const
  {
    std::vector<std::string> names;
    const CFRef<CFArrayRef> missing(view_->copyMissingResourceNames());
    for (CFIndex i = 0; missing && i < CFArrayGetCount(missing.get()); ++i)
    {
      CFTypeRef name = CFArrayGetValueAtIndex(missing.get(), i);
      names.push_back(CFGetTypeID(name) == CFStringGetTypeID() ? toString(static_cast<CFStringRef>(name)) : "");
    }
    return names;
  }

  /** A warning line naming the images and fonts the editor could not load, if any. */
  void warnAboutMissingFiles() const
  {
    const std::vector<std::string> missing = missingFiles();
    if (missing.empty())
      return;
    std::string list;
    for (const std::string& name : missing)
      list += (list.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "auhost: warning: the editor could not load %s; it opens without %s\n", list.c_str(),
                 missing.size() == 1 ? "it" : "them");
  }

  // ---- NSWindowDelegate

  void windowWillClose(NSWindow*) override
  {
    if (!exitScreenshot_.empty())
    {
      try
      {
        writeScreenshot(exitScreenshot_);
      }
      catch (const Error& e)
      {
        std::fprintf(stderr, "auhost: %s\n", e.what());
      }
    }
    if (stopsRunLoop_)
      CFRunLoopStop(CFRunLoopGetMain());
  }

private:
  /** Through the Cocoa view property to the factory class and its view; throws Error. */
  void open(AudioUnit unit, const std::string& title)
  {
    AudioUnitCocoaViewInfo info{};
    UInt32 size = sizeof(info);
    const OSStatus status =
      AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size);
    if (status != noErr)
      throw Error("the unit has no Cocoa view: " + statusText(status));
    const CFRef<CFURLRef> location(info.mCocoaAUViewBundleLocation);
    const CFRef<CFStringRef> className(info.mCocoaAUViewClass[0]);
    const std::string name = toString(className.get());

    bundle_ = CFBundleCreate(kCFAllocatorDefault, location.get());
    if (!bundle_ || !CFBundleLoadExecutable(bundle_))
      throw Error("cannot load the bundle of the view class " + name);
    Class cls = objc_getClass(name.c_str());
    if (!cls)
      throw Error("the view's bundle holds no class named '" + name + "'");
    id object = class_createInstance(cls, 0);
    factory_ = object ? object->init() : nullptr;
    if (!factory_ || !factory_->conformsToProtocol(AUCocoaUIBase::kProtocolName))
      throw Error("the class " + name + " is no Audio Unit view factory");

    NSAutoreleasePoolScope pool;
    view_ = static_cast<AUCocoaUIBase*>(factory_)->uiViewForAudioUnit(unit, NSMakeSize(0, 0));
    if (!view_)
      throw Error("the view factory " + name + " gave no view");
    view_->retain();

    const NSSize points = view_->frame().size;
    window_ =
      (new NSWindow())
        ->initWithContentRect(NSMakeRect(0, 0, points.width, points.height),
                              NSWindowStyleMaskTitled | NSWindowStyleMaskClosable, NSBackingStoreBuffered, false);
    window_->setTitle(NSString::stringWithUTF8String(title.c_str()));
    window_->setContentView(view_);
    window_->setDelegate(this);
  }

  void release()
  {
    if (window_)
    {
      window_->setDelegate(nullptr);
      window_->release();
      window_ = nullptr;
    }
    if (view_)
      view_->release();
    view_ = nullptr;
    if (factory_)
      factory_->release();
    factory_ = nullptr;
    if (bundle_)
      CFRelease(bundle_);
    bundle_ = nullptr;
  }

  CFBundleRef bundle_ = nullptr;
  NSObject* factory_ = nullptr;
  NSView* view_ = nullptr;
  NSWindow* window_ = nullptr;
  std::string exitScreenshot_;
  bool stopsRunLoop_ = false;
};

/** The editor part of the unit's state: design width, height and zoom. */
struct EditorState
{
  SInt32 width = 0, height = 0;
  Float32 zoom = 0;
};

/** The class-info dictionary's data block, or nullptr. */
CFDataRef stateChunk(CFPropertyListRef classInfo);

/** The editor part of the unit's saved state (zeros where missing, and for a unit whose state's
 *  layout auhost does not know: see ProductProfile). */
EditorState editorState(const Instance& instance);

/** Zooms the open editor the way a restored state does: the same state with another zoom.
 *  Throws Error, also for a unit whose state's layout auhost does not know. */
void applyZoom(Instance& instance, float zoom);

} // namespace auhost
