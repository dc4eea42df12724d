// Stands in for AppKit's NSView: a rectangle in a tree of views inside a window, the hooks a
// view is told through when it moves, the caching of its picture into a bitmap, and the
// mouse handlers of NSResponder. isFlipped (views here are always flipped), setFrameOrigin:,
// the subviews getter, layout, drawing through NSGraphicsContext, layers, tracking areas,
// cursor rects and coordinate conversion are left out.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSResponder.h>
#include <AppKit/NSScreen.h>
#include <CoreFoundation/CFArray.h>
#include <Foundation/NSGeometry.h>

class NSWindow;

/** Our own: how a view's picture left the display when neither the host nor the user closed its
 *  window (NSView::displayLoss). */
enum NSViewDisplayLoss : NSInteger
{
  NSViewDisplayLossNone = 0,
  NSViewDisplayLossWindowDestroyed = 1, // another program destroyed its window on the display
  NSViewDisplayLossConnection = 2,      // the connection to the display broke
};

/** Views are flipped (origin at the top-left, y downwards) and sized in points. A superview
 *  holds one reference to each of its subviews. Everything here is [main-thread]. */
class NSView : public NSResponder
{
public:
  virtual NSView* initWithFrame(NSRect frame)
  {
    mFrame = frame;
    return this;
  }

  NSRect frame() const noexcept { return mFrame; }
  NSRect bounds() const noexcept { return NSMakeRect(0.0, 0.0, mFrame.size.width, mFrame.size.height); }
  virtual void setFrameSize(NSSize size) { mFrame.size = size; }

  NSView* superview() const noexcept { return mSuperview; }
  NSWindow* window() const noexcept { return mWindow; }

  /** Adds `view` above the other subviews, taking a reference; a view that has a superview
   *  leaves it first. Adding a view to itself or to one of its own subviews is ignored. */
  void addSubview(NSView* view)
  {
    if (!view || view->isAncestorOf(this))
      return;
    view->retain();
    view->viewWillMoveToSuperview(this);
    if (NSView* old = view->mSuperview)
    {
      old->mSubviews.erase(std::remove(old->mSubviews.begin(), old->mSubviews.end(), view), old->mSubviews.end());
      view->release(); // the old superview's reference
    }
    mSubviews.push_back(view);
    view->mSuperview = this;
    if (view->mWindow != mWindow)
      view->setWindow(mWindow);
    view->viewDidMoveToSuperview();
  }

  /** Leaves the superview, which drops its reference; the view and its subviews leave the
   *  window. Nothing happens for a view without a superview. */
  void removeFromSuperview()
  {
    NSView* super = mSuperview;
    if (!super)
      return;
    retain();
    viewWillMoveToSuperview(nullptr);
    super->mSubviews.erase(std::remove(super->mSubviews.begin(), super->mSubviews.end(), this), super->mSubviews.end());
    mSuperview = nullptr;
    if (mWindow)
      setWindow(nullptr);
    viewDidMoveToSuperview();
    release(); // the superview's reference
    release();
  }

  // ---- hooks, told after (or before) the move; they do nothing here

  virtual void viewWillMoveToSuperview(NSView* newSuperview) { (void)newSuperview; }
  virtual void viewDidMoveToSuperview() {}
  virtual void viewWillMoveToWindow(NSWindow* newWindow) { (void)newWindow; }
  virtual void viewDidMoveToWindow() {}

  // ---- caching the view's picture

  /** A new rep (autoreleased) for `rect`, in pixels of the window's backing scale (the main
   *  screen's without a window). */
  virtual NSBitmapImageRep* bitmapImageRepForCachingDisplayInRect(NSRect rect);
  /** Draws the view's picture of `rect` into `rep`, scaled to the rep's pixels. A plain view
   *  has no picture of its own and leaves the rep as it is. */
  virtual void cacheDisplayInRect(NSRect rect, NSBitmapImageRep* rep)
  {
    (void)rect;
    (void)rep;
  }

  // ---- our own addition

  /** The names of files the view's content asked for and could not load (an editor's images
   *  and fonts, say), as a new array of CFStrings for the caller to release; nullptr when
   *  nothing is missing or the view does not tell. Lets a host warn about a broken install. */
  virtual CFArrayRef copyMissingResourceNames() const { return nullptr; }
  /** Why the display took the view's window away, if it did: the view then closed the window
   *  (as close, which nothing can refuse), and says so here until it shows on a display again.
   *  NSViewDisplayLossNone otherwise. Lets a host tell its user why the window went. */
  virtual NSViewDisplayLoss displayLoss() const { return NSViewDisplayLossNone; }

protected:
  /** The subviews leave with it: each is told, then released. */
  ~NSView() override
  {
    std::vector<NSView*> subviews;
    subviews.swap(mSubviews);
    for (NSView* view : subviews)
    {
      view->viewWillMoveToSuperview(nullptr);
      view->mSuperview = nullptr;
      if (view->mWindow)
        view->setWindow(nullptr);
      view->viewDidMoveToSuperview();
      view->release();
    }
  }

private:
  friend class NSWindow;

  bool isAncestorOf(const NSView* view) const noexcept
  {
    for (const NSView* v = view; v; v = v->mSuperview)
      if (v == this)
        return true;
    return false;
  }

  void setWindow(NSWindow* window)
  {
    retain();
    viewWillMoveToWindow(window);
    mWindow = window;
    std::vector<NSView*> subviews = mSubviews;
    for (NSView* view : subviews)
      view->retain();
    for (NSView* view : subviews)
    {
      if (view->mSuperview == this)
        view->setWindow(window);
      view->release();
    }
    viewDidMoveToWindow();
    release();
  }

  NSRect mFrame = NSZeroRect;
  NSView* mSuperview = nullptr;
  NSWindow* mWindow = nullptr;
  std::vector<NSView*> mSubviews;
};

#include <AppKit/NSWindow.h>
