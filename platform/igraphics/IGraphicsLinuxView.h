// Our editor view in place of iPlug2's IGraphicsView (an NSView backed by a Metal layer): an
// NSView of the AppKit stand-in whose picture is kept in an offscreen image and, while the
// view is in a visible window and an X display is reachable, shown in an X11 window of its own
// (top-level, or a child of the window's native parent).
#pragma once

#include <memory>

#include <AppKit/NSView.h>
#include <CoreFoundation/CFRunLoop.h>

#include "IGraphicsStructs.h"

typedef struct _cairo_surface cairo_surface_t;

namespace iplug
{
namespace igraphics
{

class IGraphicsLinux;
class IX11Window;

/** Everything here is [main-thread]. */
class IGraphicsLinuxView final : public NSView
{
public:
  explicit IGraphicsLinuxView(IGraphicsLinux& graphics);

  // ---- the context's side

  /** Cuts the view loose: the timer stops, the X window and the picture go, and from then on
   *  the view draws nothing and passes no input on. */
  void Detach();
  bool IsAttached() const noexcept { return mGraphics != nullptr; }
  /** A repeating timer of 1/fps seconds on the main run loop, in its common modes. */
  void StartTimer(int fps);
  bool IsTimerRunning() const noexcept;
  /** Follows the context's zoom and screen scale: frame, picture and X window. */
  void UpdateSize();
  /** Shows the context's cursor, or none while it is hidden. */
  void ApplyCursor();
  /** Puts the pointer at (x, y) design points. During an event from the display the pointer on
   *  the display is warped there, and the motion it causes is not passed on. A host that sends
   *  its own events keeps its pointer where it is: its drags go on moving by what they move,
   *  and the positions passed on (up to the release) are shifted to start from (x, y). */
  void MovePointer(float x, float y);
  /** Copies the redrawn regions to the X window, if there is one. */
  void Present(const IRECTList& rects);
  /** The offscreen picture, in pixels of the window size times the screen scale. */
  cairo_surface_t* GetBackingSurface() const noexcept { return mBacking; }
  /** True while an X11 window shows the view. */
  bool IsOnDisplay() const noexcept { return mX11 != nullptr; }
  /** The X11 window's id, 0 without one. */
  unsigned long GetX11Window() const noexcept;

  // ---- NSView

  /** The editor decides its own size: a host's request is ignored. */
  void setFrameSize(NSSize size) override { (void)size; }
  /** Leaving both superview and window (after having been in one) closes the editor. */
  void viewDidMoveToSuperview() override;
  void viewDidMoveToWindow() override;
  /** Draws the editor afresh into `rep`, scaled to its pixels. */
  void cacheDisplayInRect(NSRect rect, NSBitmapImageRep* rep) override;
  /** The context's missing images and fonts. */
  CFArrayRef copyMissingResourceNames() const override;
  /** The X window destroyed by another program, or the connection to its display broken. */
  NSViewDisplayLoss displayLoss() const override { return mDisplayLoss; }

  void mouseDown(NSEvent* event) override;
  void mouseUp(NSEvent* event) override;
  void mouseDragged(NSEvent* event) override;
  void rightMouseDown(NSEvent* event) override;
  void rightMouseUp(NSEvent* event) override;
  void rightMouseDragged(NSEvent* event) override;
  void mouseMoved(NSEvent* event) override;
  void mouseExited(NSEvent* event) override;
  void scrollWheel(NSEvent* event) override;

  /** One frame: X events, then the context's frame. */
  void Tick();

protected:
  ~IGraphicsLinuxView() override;

private:
  static void TimerCallback(CFRunLoopTimerRef timer, void* info);
  static const void* RetainInfo(const void* info);
  static void ReleaseInfo(const void* info);

  void StopTimer();
  void CheckPlacement();
  /** Opens, maps or drops the X window as the view's window says. */
  void SyncDisplay();
  void ProcessDisplayEvents();
  /** The event's location in design points, and its modifiers. */
  void ToDesign(const NSEvent* event, float& x, float& y) const;
  IMouseMod ToMod(const NSEvent* event, bool left, bool right) const;
  /** A press, release or drag of the left button (else the right one), in design points. */
  void Press(const NSEvent* event, bool left);
  void Release(const NSEvent* event, bool left);
  void Drag(const NSEvent* event, bool left);

  IGraphicsLinux* mGraphics;
  CFRunLoopTimerRef mTimer = nullptr;
  cairo_surface_t* mBacking = nullptr;
  std::unique_ptr<IX11Window> mX11;
  bool mPlaced = false;
  bool mDisplayFailed = false;
  float mLastX = 0.f; // where the pointer was at the last press, drag or warp, as events give it
  float mLastY = 0.f;
  float mPointerShiftX = 0.f; // from a host's drag to where the pointer was put (MovePointer)
  float mPointerShiftY = 0.f;
  bool mInDisplayEvent = false;
  NSViewDisplayLoss mDisplayLoss = NSViewDisplayLossNone;
};

} // namespace igraphics
} // namespace iplug
