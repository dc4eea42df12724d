// Stands in for AppKit's NSWindow: a window holding a content view, its title, visibility
// and backing scale. Its frame and style mask, orderOut, the delegate getter, window levels,
// key and main windows, sheets, the window server and frame autosaving are left out; a window here is on screen only through the views in it
// (an editor view shows itself on the X display while its window is visible).
#pragma once

#include <string>

#include <AppKit/NSView.h>
#include <Foundation/NSString.h>

enum NSWindowStyleMask : NSUInteger
{
  NSWindowStyleMaskBorderless = 0,
  NSWindowStyleMaskTitled = 1ul << 0,
  NSWindowStyleMaskClosable = 1ul << 1,
  NSWindowStyleMaskMiniaturizable = 1ul << 2,
  NSWindowStyleMaskResizable = 1ul << 3,
};

enum NSBackingStoreType : NSUInteger
{
  NSBackingStoreRetained = 0,
  NSBackingStoreNonretained = 1,
  NSBackingStoreBuffered = 2,
};

class NSWindow;

/** What a window tells the object that looks after it (the NSWindowDelegate protocol, as an
 *  abstract class; the window does not own it). [main-thread] */
class NSWindowDelegate
{
public:
  virtual ~NSWindowDelegate() = default;
  /** Asked by performClose: false keeps the window open. */
  virtual bool windowShouldClose(NSWindow* sender)
  {
    (void)sender;
    return true;
  }
  /** The window is about to close; its content view is still in it. */
  virtual void windowWillClose(NSWindow* window) { (void)window; }
};

/** Everything here is [main-thread]. */
class NSWindow : public NSResponder
{
public:
  /** A hidden window with an empty content view of `contentRect`'s size; the style, backing
   *  and defer arguments are accepted and ignored. */
  NSWindow* initWithContentRect(NSRect contentRect, NSUInteger styleMask, NSBackingStoreType backing, bool defer)
  {
    (void)styleMask;
    (void)backing;
    (void)defer;
    NSView* content =
      (new NSView())->initWithFrame(NSMakeRect(0.0, 0.0, contentRect.size.width, contentRect.size.height));
    setContentView(content);
    content->release();
    return this;
  }

  NSView* contentView() const noexcept { return mContentView; }
  /** Takes a reference to `view` (which leaves its superview) and makes it the content; the
   *  previous content view leaves the window and is released. */
  void setContentView(NSView* view)
  {
    if (view == mContentView)
      return;
    if (view)
    {
      view->retain();
      view->removeFromSuperview();
    }
    NSView* old = mContentView;
    mContentView = nullptr;
    if (old)
    {
      old->setWindow(nullptr);
      old->release();
    }
    mContentView = view;
    if (view)
      view->setWindow(this);
  }

  void setTitle(NSString* title) { mTitle = title ? title->UTF8String() : ""; }
  /** The title, autoreleased. */
  NSString* title() const { return NSString::stringWithUTF8String(mTitle.c_str()); }

  void makeKeyAndOrderFront(id sender)
  {
    (void)sender;
    mVisible = true;
  }
  bool isVisible() const noexcept { return mVisible; }

  void setDelegate(NSWindowDelegate* delegate) noexcept { mDelegate = delegate; }

  /** Tells the delegate, hides the window; its content view leaves it. */
  void close()
  {
    if (mDelegate)
      mDelegate->windowWillClose(this);
    mVisible = false;
    setContentView(nullptr);
  }
  /** The close button: closes unless the delegate objects. */
  void performClose(id sender)
  {
    (void)sender;
    if (mDelegate && !mDelegate->windowShouldClose(this))
      return;
    close();
  }

  CGFloat backingScaleFactor() const noexcept { return NSScreen::mainScreen()->backingScaleFactor(); }

protected:
  ~NSWindow() override { setContentView(nullptr); }

private:
  NSView* mContentView = nullptr;
  std::string mTitle;
  bool mVisible = false;
  NSWindowDelegate* mDelegate = nullptr;
};

inline NSBitmapImageRep* NSView::bitmapImageRepForCachingDisplayInRect(NSRect rect)
{
  const CGFloat scale = mWindow ? mWindow->backingScaleFactor() : NSScreen::mainScreen()->backingScaleFactor();
  const auto pixels = [scale](CGFloat points) {
    const double v = std::round(points * scale);
    return v > 0.0 && v < 1e6 ? static_cast<NSInteger>(v) : NSInteger{0};
  };
  NSBitmapImageRep* rep =
    (new NSBitmapImageRep())->initWithPixelsWide(pixels(rect.size.width), pixels(rect.size.height));
  return static_cast<NSBitmapImageRep*>(rep->autorelease());
}
