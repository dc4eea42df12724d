/*
 * Keeps the editor's picture in a cairo image surface, shows it in an X11 window while the view
 * sits in a visible window, and turns pointer events into calls on the drawing context. A run-loop
 * timer drives it: each tick first matches the X window to the view's window, then handles queued
 * display events, then lets the context draw and present. Events from the display are rebuilt as
 * NSEvents and go through the same mouse handlers that a host calls. UpdateSize has to run before
 * anything can be shown, because it creates the picture. After Detach the context pointer is null,
 * and the methods that need it return early.
 */
#include "IGraphicsLinuxView.h"

#include <cmath>
#include <cstdint>

#include <AppKit/NSWindow.h>
#include <cairo.h>

#include "IGEditorDelegate.h"
#include "IGraphicsLinux.h"
#include "IX11Window.h"

namespace iplug
{
namespace igraphics
{

namespace
{

// Rounds a length to whole pixels, with 1 for anything outside 1 to kMaxBitmapSide: 0.3 and 40000
// both give 1, and so does a NaN, which fails both comparisons. Testing before the cast matters
// because casting an out-of-range double to int is undefined.
int ToPixels(double points)
{
  const double v = std::round(points);
  return v >= 1.0 && v <= kMaxBitmapSide ? static_cast<int>(v) : 1;
}

} // namespace

IGraphicsLinuxView::IGraphicsLinuxView(IGraphicsLinux& graphics)
  : mGraphics(&graphics)
{
  initWithFrame(NSMakeRect(0.0, 0.0, graphics.Width() * static_cast<double>(graphics.GetDrawScale()),
                           graphics.Height() * static_cast<double>(graphics.GetDrawScale())));
}

IGraphicsLinuxView::~IGraphicsLinuxView()
{
  StopTimer();
  mX11.reset();
  if (mBacking)
    cairo_surface_destroy(mBacking);
}

// ---- the context's side

void IGraphicsLinuxView::Detach()
{
  // Cleared before the rest, so that when the context next takes the view out of its superview,
  // CheckPlacement finds no context and does not ask the delegate to close a second time.
  mGraphics = nullptr;
  StopTimer();
  mX11.reset();
  if (mBacking)
  {
    cairo_surface_destroy(mBacking);
    mBacking = nullptr;
  }
}

void IGraphicsLinuxView::StartTimer(int fps)
{
  StopTimer();
  if (!mGraphics)
    return;
  // An fps of zero or less falls back to DEFAULT_FPS, so 0 gives 1/60 s, about 16.7 ms. The first
  // tick comes one interval from now, not at once.
  const CFTimeInterval interval = 1.0 / static_cast<double>(fps > 0 ? fps : DEFAULT_FPS);
  // The retain and release callbacks make the timer own a reference to the view, so the raw
  // pointer handed to TimerCallback stays valid for as long as the timer can fire.
  CFRunLoopTimerContext context = {0, this, &IGraphicsLinuxView::RetainInfo, &IGraphicsLinuxView::ReleaseInfo, nullptr};
  mTimer = CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + interval, interval, 0, 0,
                                &IGraphicsLinuxView::TimerCallback, &context);
  if (mTimer)
    CFRunLoopAddTimer(CFRunLoopGetMain(), mTimer, kCFRunLoopCommonModes);
}

bool IGraphicsLinuxView::IsTimerRunning() const noexcept { return mTimer && CFRunLoopTimerIsValid(mTimer); }

void IGraphicsLinuxView::StopTimer()
{
  if (!mTimer)
    return;
  // The member is cleared before invalidating, so a nested call to StopTimer returns at once and
  // the timer is not released twice.
  CFRunLoopTimerRef timer = mTimer;
  mTimer = nullptr;
  // Invalidating drops the timer's reference to the view: hold one until we are done.
  retain();
  CFRunLoopTimerInvalidate(timer);
  CFRelease(timer);
  release();
}

const void* IGraphicsLinuxView::RetainInfo(const void* info)
{
  const_cast<IGraphicsLinuxView*>(static_cast<const IGraphicsLinuxView*>(info))->retain();
  return info;
}

void IGraphicsLinuxView::ReleaseInfo(const void* info)
{
  const_cast<IGraphicsLinuxView*>(static_cast<const IGraphicsLinuxView*>(info))->release();
}

void IGraphicsLinuxView::TimerCallback(CFRunLoopTimerRef, void* info)
{
  static_cast<IGraphicsLinuxView*>(info)->Tick();
}

void IGraphicsLinuxView::Tick()
{
  NSAutoreleasePoolScope pool;
  // An event or the frame itself can close the editor, which drops the context's reference; this
  // one keeps the view alive to the end of the tick. For the same reason mGraphics is tested again
  // after the events. Handling events before OnViewTick lets their effects appear in the same
  // frame.
  retain();
  SyncDisplay();
  ProcessDisplayEvents();
  if (mGraphics)
    mGraphics->OnViewTick();
  release();
}

void IGraphicsLinuxView::UpdateSize()
{
  if (!mGraphics)
    return;
  const double zoom = mGraphics->GetDrawScale();
  const NSSize points = NSMakeSize(mGraphics->Width() * zoom, mGraphics->Height() * zoom);
  // Calls the base class by name because this class's own setFrameSize ignores every request.
  NSView::setFrameSize(points);
  const double screen = mGraphics->GetScreenScale();
  // View points are design points times zoom, and pixels are view points times screen scale: a
  // width of 400 at zoom 1.5 and screen scale 2 gives 600 points and 1200 pixels.
  const int w = ToPixels(points.width * screen);
  const int h = ToPixels(points.height * screen);
  // The surface is replaced only when its pixel size changes. Replacing it destroys the old one,
  // so the context must fetch GetBackingSurface again afterwards, as PlatformResize does. If
  // creation fails the picture is null, and SyncDisplay then keeps the X window hidden.
  if (!mBacking || cairo_image_surface_get_width(mBacking) != w || cairo_image_surface_get_height(mBacking) != h)
  {
    if (mBacking)
      cairo_surface_destroy(mBacking);
    mBacking = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(mBacking) != CAIRO_STATUS_SUCCESS)
    {
      cairo_surface_destroy(mBacking);
      mBacking = nullptr;
    }
  }
  if (mX11)
    mX11->Resize(w, h);
}

void IGraphicsLinuxView::ApplyCursor()
{
  if (mGraphics && mX11)
    mX11->SetCursor(mGraphics->GetMouseCursor(), mGraphics->IsMouseCursorHidden());
}

void IGraphicsLinuxView::MovePointer(float x, float y)
{
  if (!mGraphics)
    return;
  if (mInDisplayEvent && mX11)
  {
    const double pixels = static_cast<double>(mGraphics->GetDrawScale()) * mGraphics->GetScreenScale();
    mX11->WarpPointer(static_cast<int>(std::lround(x * pixels)), static_cast<int>(std::lround(y * pixels)));
    return;
  }
  // With the last event at x = 100, moving the pointer to 80 stores a shift of -20. A following
  // drag event at 105 is then passed on as position 85 with a movement of 5.
  mPointerShiftX = x - mLastX;
  mPointerShiftY = y - mLastY;
}

void IGraphicsLinuxView::Present(const IRECTList& rects)
{
  if (mGraphics && mX11)
    mX11->Present(mBacking, &rects, mGraphics->GetTotalScale());
}

unsigned long IGraphicsLinuxView::GetX11Window() const noexcept { return mX11 ? mX11->GetWindow() : 0; }

// ---- placement

void IGraphicsLinuxView::CheckPlacement()
{
  // Only a view that has been placed before can count as removed, so a new view that is not yet in
  // any tree does not close the editor.
  if (superview() || window())
  {
    mPlaced = true;
    return;
  }
  if (!mPlaced || !mGraphics)
    return;
  // Taken out of the host's view tree: the host is closing the editor.
  mPlaced = false;
  IGEditorDelegate* delegate = mGraphics->GetDelegate();
  // CloseWindow can lead to the context releasing this view, so a reference is held across the
  // call. Since mPlaced is already false, a nested placement change does not close again.
  retain();
  delegate->CloseWindow();
  release();
}

void IGraphicsLinuxView::viewDidMoveToSuperview() { CheckPlacement(); }

void IGraphicsLinuxView::viewDidMoveToWindow()
{
  CheckPlacement();
  // An X window is tied to the window it was opened for, so a move drops it. Clearing the failure
  // flag gives the new window its own attempt at the display.
  mX11.reset();
  mDisplayFailed = false;
  SyncDisplay();
}

void IGraphicsLinuxView::SyncDisplay()
{
  NSWindow* w = window();
  // A window that is merely invisible hides the X window but keeps it for later; losing the window
  // altogether destroys it.
  const bool wanted = mGraphics && mBacking && w && w->isVisible();
  if (!wanted)
  {
    if (mX11)
      mX11->Show(false);
    if (!w)
      mX11.reset();
    return;
  }
  if (!mX11 && !mDisplayFailed)
  {
    NSString* title = w->title();
    mX11 = IX11Window::Open(cairo_image_surface_get_width(mBacking), cairo_image_surface_get_height(mBacking),
                            title ? title->UTF8String() : "");
    // Without a display the view stays offscreen; one try per window is enough.
    mDisplayFailed = !mX11;
    if (mX11)
    {
      mDisplayLoss = NSViewDisplayLossNone;
      // The cursor may have been set while there was no X window to show it, so the context's
      // current one is applied now.
      ApplyCursor();
    }
  }
  if (mX11 && mX11->Show(true))
    mX11->Present(mBacking, nullptr, 1.0);
}

void IGraphicsLinuxView::ProcessDisplayEvents()
{
  IX11Window::Event e;
  // Both pointers are tested again for each event, since handling the previous one may have
  // detached the context or dropped the X window.
  while (mGraphics && mX11 && mX11->NextEvent(e))
  {
    const double screen = mGraphics->GetScreenScale();
    // Display events come in pixels, and dividing by the screen scale gives view points; ToDesign
    // later removes the zoom. Pixel 300 at screen scale 2 and zoom 1.5 is view point 150 and
    // design point 100.
    const NSPoint p = NSMakePoint(e.x / screen, e.y / screen);
    // Tells MovePointer that a call made while this event is handled should warp the real pointer
    // instead of storing a shift.
    mInDisplayEvent = true;
    switch (e.type)
    {
      case IX11Window::Event::kPress:
      case IX11Window::Event::kRelease:
      {
        const bool press = e.type == IX11Window::Event::kPress;
        NSEventType type;
        if (e.button == 1)
          type = press ? NSEventTypeLeftMouseDown : NSEventTypeLeftMouseUp;
        else
          type = press ? NSEventTypeRightMouseDown : NSEventTypeRightMouseUp;
        NSEvent* ev = NSEvent::mouseEventWithType(type, p, e.modifierFlags, 0.0, 0, nullptr, 0, e.clickCount, 1.f);
        if (press)
          e.button == 1 ? mouseDown(ev) : rightMouseDown(ev);
        else
          e.button == 1 ? mouseUp(ev) : rightMouseUp(ev);
        break;
      }
      case IX11Window::Event::kMotion:
      {
        // With both buttons held, the movement counts as a left drag.
        const NSEventType type = e.leftHeld    ? NSEventTypeLeftMouseDragged
                                 : e.rightHeld ? NSEventTypeRightMouseDragged
                                               : NSEventTypeMouseMoved;
        NSEvent* ev = NSEvent::mouseEventWithType(type, p, e.modifierFlags, 0.0, 0, nullptr, 0, 0, 0.f);
        if (e.leftHeld)
          mouseDragged(ev);
        else if (e.rightHeld)
          rightMouseDragged(ev);
        else
          mouseMoved(ev);
        break;
      }
      case IX11Window::Event::kWarped:
      {
        // The pointer is back where a drag holds it; the next movement starts from there.
        const double zoom = mGraphics->GetDrawScale();
        mLastX = static_cast<float>(p.x / zoom);
        mLastY = static_cast<float>(p.y / zoom);
        break;
      }
      case IX11Window::Event::kLeave:
        mouseExited(NSEvent::mouseEventWithType(NSEventTypeMouseExited, p, 0, 0.0, 0, nullptr, 0, 0, 0.f));
        break;
      case IX11Window::Event::kWheel: scrollWheel(NSEvent::scrollWheelEvent(p, e.modifierFlags, 0.0, e.wheelY)); break;
      case IX11Window::Event::kExpose: mX11->Present(mBacking, nullptr, 1.0); break;
      case IX11Window::Event::kClose:
        if (NSWindow* w = window())
          w->performClose(nullptr);
        break;
      case IX11Window::Event::kDestroyed:
      // The kind of loss is recorded before the window closes, so code that runs during the close
      // can already read it through displayLoss.
      case IX11Window::Event::kDisconnected:
        // The window is gone from the display, so it closes, with no say for its delegate;
        // closing the editor ends a press it was holding.
        mDisplayLoss =
          e.type == IX11Window::Event::kDestroyed ? NSViewDisplayLossWindowDestroyed : NSViewDisplayLossConnection;
        if (NSWindow* w = window())
          w->close();
        break;
    }
    mInDisplayEvent = false;
  }
}

// ---- picture

void IGraphicsLinuxView::cacheDisplayInRect(NSRect rect, NSBitmapImageRep* rep)
{
  // Writing the width test as a negation also turns away a NaN width.
  if (!mGraphics || !rep || rep->pixelsWide() <= 0 || rep->pixelsHigh() <= 0 || !(rect.size.width > 0.0))
    return;
  const int w = static_cast<int>(rep->pixelsWide());
  const int h = static_cast<int>(rep->pixelsHigh());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
  {
    cairo_surface_destroy(surface);
    return;
  }
  // The scale comes from the widths alone and serves both axes. An 800-pixel image of a 400-point
  // rect has 2 pixels per view point; at zoom 1.25 that is 2.5 per design point, and an origin of
  // 50 becomes 40.
  const double pixelsPerViewPoint = static_cast<double>(w) / rect.size.width;
  const double zoom = mGraphics->GetDrawScale();
  if (mGraphics->RenderTo(surface, pixelsPerViewPoint * zoom, rect.origin.x / zoom, rect.origin.y / zoom))
  {
    const unsigned char* src = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    UInt8* dst = rep->bitmapData();
    for (int y = 0; y < h; ++y)
    {
      const auto* s = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * static_cast<size_t>(stride));
      UInt8* d = dst + static_cast<size_t>(y) * static_cast<size_t>(rep->bytesPerRow());
      for (int x = 0; x < w; ++x, d += 4)
      {
        const uint32_t px = s[x];
        const uint32_t a = px >> 24;
        // Cairo's ARGB32 colours are premultiplied by alpha, so this divides it out with rounding:
        // c = 64 at a = 128 gives (16320 + 64) / 128 = 128. Zero alpha gives 0 and avoids a
        // division by zero. The output is written as four bytes per pixel in the order red, green,
        // blue, alpha.
        const auto un = [a](uint32_t c) {
          return a ? static_cast<UInt8>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : UInt8{0};
        };
        d[0] = un((px >> 16) & 0xFF);
        d[1] = un((px >> 8) & 0xFF);
        d[2] = un(px & 0xFF);
        d[3] = static_cast<UInt8>(a);
      }
    }
  }
  cairo_surface_destroy(surface);
}

// Returns null when nothing is missing; otherwise the caller owns the array and must release it. A
// name that cannot be made into a string is skipped.
CFArrayRef IGraphicsLinuxView::copyMissingResourceNames() const
{
  if (!mGraphics || mGraphics->GetMissingResources().empty())
    return nullptr;
  CFMutableArrayRef names = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
  for (const std::string& name : mGraphics->GetMissingResources())
  {
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, name.c_str(), kCFStringEncodingUTF8);
    if (s)
    {
      CFArrayAppendValue(names, s);
      // The array retains what is appended, so the local reference is given up here.
      CFRelease(s);
    }
  }
  return names;
}

// ---- input

void IGraphicsLinuxView::ToDesign(const NSEvent* event, float& x, float& y) const
{
  // Reads the zoom through mGraphics without a test, so callers must have checked that it is set.
  const NSPoint p = event->locationInWindow();
  const double zoom = mGraphics->GetDrawScale();
  x = static_cast<float>(p.x / zoom);
  y = static_cast<float>(p.y / zoom);
}

IMouseMod IGraphicsLinuxView::ToMod(const NSEvent* event, bool left, bool right) const
{
  const NSUInteger flags = event->modifierFlags();
  return IMouseMod(left, right, (flags & NSEventModifierFlagShift) != 0, (flags & NSEventModifierFlagControl) != 0,
                   (flags & NSEventModifierFlagOption) != 0, (flags & NSEventModifierFlagCommand) != 0);
}

void IGraphicsLinuxView::Press(const NSEvent* event, bool left)
{
  if (!mGraphics || !event)
    return;
  float x, y;
  ToDesign(event, x, y);
  // Stored before the context is called, because a control may move the pointer from its handler
  // and MovePointer measures the shift from this position. Any shift left from an earlier press is
  // dropped too.
  mLastX = x;
  mLastY = y;
  mPointerShiftX = 0.f;
  mPointerShiftY = 0.f;
  const IMouseMod mod = ToMod(event, left, !left);
  // From the second click on, a left press is sent as a double click in place of a mouse down;
  // right presses are sent as mouse downs whatever their count.
  if (left && event->clickCount() >= 2)
    mGraphics->OnMouseDblClick(x, y, mod);
  else
    mGraphics->OnMouseDown(x, y, mod);
}

void IGraphicsLinuxView::Release(const NSEvent* event, bool left)
{
  if (!mGraphics || !event)
    return;
  float x, y;
  ToDesign(event, x, y);
  // The release lands where the shifted drag had reached, and the shift ends with it.
  x += mPointerShiftX;
  y += mPointerShiftY;
  mPointerShiftX = 0.f;
  mPointerShiftY = 0.f;
  mGraphics->OnMouseUp(x, y, ToMod(event, left, !left));
}

void IGraphicsLinuxView::Drag(const NSEvent* event, bool left)
{
  if (!mGraphics || !event)
    return;
  float x, y;
  ToDesign(event, x, y);
  // Movement is taken between raw event positions, so a shift changes the position passed on but
  // not the distance. The last position is updated before the call because the handler may call
  // MovePointer.
  const float dX = x - mLastX;
  const float dY = y - mLastY;
  mLastX = x;
  mLastY = y;
  mGraphics->OnMouseDrag(x + mPointerShiftX, y + mPointerShiftY, dX, dY, ToMod(event, left, !left));
  // The zoom may have changed under the pointer: remember where it is in the new design points.
  ToDesign(event, mLastX, mLastY);
}

void IGraphicsLinuxView::mouseDown(NSEvent* event) { Press(event, true); }
void IGraphicsLinuxView::mouseUp(NSEvent* event) { Release(event, true); }
void IGraphicsLinuxView::mouseDragged(NSEvent* event) { Drag(event, true); }
void IGraphicsLinuxView::rightMouseDown(NSEvent* event) { Press(event, false); }
void IGraphicsLinuxView::rightMouseUp(NSEvent* event) { Release(event, false); }
void IGraphicsLinuxView::rightMouseDragged(NSEvent* event) { Drag(event, false); }

void IGraphicsLinuxView::mouseMoved(NSEvent* event)
{
  if (!mGraphics || !event)
    return;
  float x, y;
  ToDesign(event, x, y);
  mGraphics->OnMouseOver(x, y, ToMod(event, false, false));
}

void IGraphicsLinuxView::mouseExited(NSEvent* event)
{
  (void)event;
  if (mGraphics)
    mGraphics->OnMouseOut();
}

void IGraphicsLinuxView::scrollWheel(NSEvent* event)
{
  if (!mGraphics || !event)
    return;
  float x, y;
  ToDesign(event, x, y);
  mGraphics->OnMouseWheel(x, y, ToMod(event, false, false), static_cast<float>(event->deltaY()));
}

} // namespace igraphics
} // namespace iplug
