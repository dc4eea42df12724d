#include "IX11Window.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <cairo.h>

#include <AppKit/NSEvent.h>

#include "IX11Connections.h"

namespace iplug
{
namespace igraphics
{

namespace
{

constexpr unsigned long kDoubleClickMs = 400;
constexpr double kDoubleClickSlop = 4.0;

Display* D(void* display) { return static_cast<Display*>(display); }

unsigned long ModifierFlags(unsigned int state)
{
  unsigned long flags = 0;
  if (state & ShiftMask)
    flags |= NSEventModifierFlagShift;
  if (state & ControlMask)
    flags |= NSEventModifierFlagControl;
  if (state & Mod1Mask)
    flags |= NSEventModifierFlagOption;
  if (state & Mod4Mask)
    flags |= NSEventModifierFlagCommand;
  return flags;
}

unsigned int FontCursorFor(ECursor cursor)
{
  switch (cursor)
  {
    case ECursor::IBEAM: return XC_xterm;
    case ECursor::WAIT: return XC_watch;
    case ECursor::CROSS: return XC_crosshair;
    case ECursor::UPARROW: return XC_sb_up_arrow;
    case ECursor::SIZENWSE: return XC_bottom_right_corner;
    case ECursor::SIZENESW: return XC_bottom_left_corner;
    case ECursor::SIZEWE: return XC_sb_h_double_arrow;
    case ECursor::SIZENS: return XC_sb_v_double_arrow;
    case ECursor::SIZEALL: return XC_fleur;
    case ECursor::INO: return XC_X_cursor;
    case ECursor::HAND: return XC_hand2;
    case ECursor::APPSTARTING: return XC_watch;
    case ECursor::HELP: return XC_question_arrow;
    case ECursor::ARROW: break;
  }
  return XC_left_ptr;
}

// Asks the window manager to keep the window at exactly this size.
void SetFixedSize(Display* display, Window window, int width, int height)
{
  if (XSizeHints* hints = XAllocSizeHints())
  {
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
  }
}

// Tells window managers and tools whose window it is, as X11 programs do. WM_CLASS: the
// program's name, and as its class that name with a capital first letter (as Xt and GTK
// programs make theirs: "auhost", "Auhost"). _NET_WM_PID: the process, with WM_CLIENT_MACHINE
// beside it, which the pid needs to mean anything (EWMH asks for both or neither).
void SetOwnerProperties(Display* display, Window window)
{
  std::string name = program_invocation_short_name;
  std::string className = name;
  if (!className.empty())
    className[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(className[0])));
  if (XClassHint* hint = XAllocClassHint())
  {
    hint->res_name = name.data();
    hint->res_class = className.data();
    XSetClassHint(display, window, hint);
    XFree(hint);
  }

  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) != 0 || !host[0])
    return;
  char* hosts[] = {host};
  XTextProperty machine{};
  if (!XStringListToTextProperty(hosts, 1, &machine))
    return;
  XSetWMClientMachine(display, window, &machine);
  XFree(machine.value);
  const long pid = static_cast<long>(getpid()); // format 32 is a long per item to Xlib
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
}

// The order of the bytes of a 32-bit pixel in this process's memory.
int ClientByteOrder()
{
  const uint32_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first ? LSBFirst : MSBFirst;
}

// An 8-bit colour channel in the bits of a true-colour visual's mask: its top bits, as cairo
// puts it there.
unsigned long InMask(uint32_t channel, unsigned long mask)
{
  if (!mask)
    return 0;
  const int shift = __builtin_ctzl(mask);
  const unsigned long levels = (mask >> shift) + 1;
  return ((channel * levels) >> 8) << shift;
}

} // namespace

std::unique_ptr<IX11Window> IX11Window::Open(int width, int height, const char* title)
{
  if (width <= 0 || height <= 0)
    return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return nullptr;
  std::unique_ptr<IX11Window> w(new IX11Window());
  AddConnection(display, &w->mDisconnected);
  w->mDisplay = display;
  w->mWidth = width;
  w->mHeight = height;

  TakeConnectionError();
  const int screen = DefaultScreen(display);
  const Window window =
    XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                        static_cast<unsigned>(height), 0, BlackPixel(display, screen), BlackPixel(display, screen));
  XSync(display, False);
  if (TakeConnectionError() || !window)
  {
    XCloseDisplay(display);
    RemoveConnection(display);
    w->mDisplay = nullptr;
    return nullptr;
  }
  w->mWindow = window;

  XSelectInput(display, window,
               ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                 StructureNotifyMask);
  XStoreName(display, window, title ? title : "");
  SetOwnerProperties(display, window);
  Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteAtom, 1);
  w->mDeleteAtom = deleteAtom;
  SetFixedSize(display, window, width, height);

  // A cursor of no pixels, for knob drags.
  const char empty[1] = {0};
  const Pixmap blank = XCreateBitmapFromData(display, window, empty, 1, 1);
  XColor black{};
  w->mInvisibleCursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
  XFreePixmap(display, blank);

  // The picture's pixels are written into the window's as colours: that takes a true-colour
  // visual, as every display of today has.
  Visual* visual = DefaultVisual(display, screen);
  if (visual->c_class != TrueColor)
    return nullptr;
  w->mVisual = visual;
  w->mDepth = DefaultDepth(display, screen);
  w->mSameLayout =
    w->mDepth >= 24 && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
  w->mGC = XCreateGC(display, window, 0, nullptr);
  XFlush(display);
  return w;
}

IX11Window::~IX11Window()
{
  Display* display = D(mDisplay);
  if (!display)
    return;
  if (mGC)
    XFreeGC(display, static_cast<GC>(mGC));
  if (mWindow && !mDestroyed)
    XDestroyWindow(display, mWindow);
  if (mCursor)
    XFreeCursor(display, mCursor);
  if (mInvisibleCursor)
    XFreeCursor(display, mInvisibleCursor);
  // Also after the connection broke: that frees what Xlib holds for it.
  XCloseDisplay(display);
  RemoveConnection(display);
}

bool IX11Window::IsGone() const noexcept { return mDestroyed || mDisconnected; }

void IX11Window::Resize(int width, int height)
{
  if (IsGone() || width <= 0 || height <= 0 || (width == mWidth && height == mHeight))
    return;
  mWidth = width;
  mHeight = height;
  Display* display = D(mDisplay);
  SetFixedSize(display, mWindow, width, height);
  XResizeWindow(display, mWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display);
}

bool IX11Window::Show(bool mapped)
{
  if (IsGone() || mapped == mMapped)
    return false;
  mMapped = mapped;
  if (mapped)
    XMapRaised(D(mDisplay), mWindow);
  else
    XUnmapWindow(D(mDisplay), mWindow);
  XFlush(D(mDisplay));
  return true;
}

// Plain XPutImage: nothing here waits on the server, which may be gone by then. (Cairo's Xlib
// surface waits for its shared-memory uploads to be done, and after a broken connection would
// wait for ever.)
void IX11Window::Present(cairo_surface_t* backing, const IRECTList* rects, double pixelsPerPoint)
{
  if (IsGone() || !backing || !mMapped || !mGC)
    return;
  cairo_surface_flush(backing);
  const unsigned char* pixels = cairo_image_surface_get_data(backing);
  const int stride = cairo_image_surface_get_stride(backing);
  const int width = std::min(cairo_image_surface_get_width(backing), mWidth);
  const int height = std::min(cairo_image_surface_get_height(backing), mHeight);
  if (!pixels || width <= 0 || height <= 0)
    return;
  const auto put = [&](double l, double t, double r, double b) {
    const int x = std::max(0, static_cast<int>(std::floor(l)));
    const int y = std::max(0, static_cast<int>(std::floor(t)));
    const int right = std::min(width, static_cast<int>(std::ceil(r)));
    const int bottom = std::min(height, static_cast<int>(std::ceil(b)));
    if (right > x && bottom > y)
      PutPixels(pixels, stride, width, height, x, y, right - x, bottom - y);
  };
  if (rects)
  {
    for (int i = 0; i < rects->Size(); ++i)
    {
      const IRECT r = rects->Get(i).GetScaled(static_cast<float>(pixelsPerPoint));
      put(r.L, r.T, r.R, r.B);
    }
  }
  else
    put(0.0, 0.0, width, height);
  XFlush(D(mDisplay));
}

void IX11Window::PutPixels(const unsigned char* pixels, int stride, int width, int height, int x, int y, int w, int h)
{
  Display* display = D(mDisplay);
  auto* visual = static_cast<Visual*>(mVisual);
  const GC gc = static_cast<GC>(mGC);
  if (mSameLayout)
  {
    // Cairo's ARGB32 pixels are the window's own (the alpha byte is not looked at): sent as they are.
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
    image.byte_order = ClientByteOrder();
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = mDepth;
    image.bytes_per_line = stride;
    image.bits_per_pixel = 32;
    image.red_mask = visual->red_mask;
    image.green_mask = visual->green_mask;
    image.blue_mask = visual->blue_mask;
    if (XInitImage(&image))
      XPutImage(display, mWindow, gc, &image, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    return;
  }
  // Another true-colour layout: each pixel in the visual's own.
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(mDepth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (!image)
    return;
  image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h)));
  if (image->data)
  {
    for (int j = 0; j < h; ++j)
    {
      const auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y + j) * stride) + x;
      for (int i = 0; i < w; ++i)
        XPutPixel(image, i, j,
                  InMask((row[i] >> 16) & 0xFF, visual->red_mask) | InMask((row[i] >> 8) & 0xFF, visual->green_mask) |
                    InMask(row[i] & 0xFF, visual->blue_mask));
    }
    XPutImage(display, mWindow, gc, image, 0, 0, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  }
  XDestroyImage(image); // and its pixels
}

void IX11Window::SetCursor(ECursor cursor, bool hidden)
{
  if (IsGone())
    return;
  Display* display = D(mDisplay);
  if (hidden)
  {
    XDefineCursor(display, mWindow, mInvisibleCursor);
  }
  else
  {
    const Cursor shape = XCreateFontCursor(display, FontCursorFor(cursor));
    XDefineCursor(display, mWindow, shape);
    if (mCursor)
      XFreeCursor(display, mCursor);
    mCursor = shape;
  }
  XFlush(display);
}

void IX11Window::WarpPointer(int x, int y)
{
  if (IsGone())
    return;
  Display* display = D(mDisplay);
  mWarps.push_back({NextRequest(display), x, y});
  XWarpPointer(display, None, mWindow, 0, 0, 0, 0, x, y);
  XFlush(display);
}

bool IX11Window::NextEvent(Event& event)
{
  if (mHasHeldEvent)
  {
    mHasHeldEvent = false;
    event = mHeldEvent;
    return true;
  }
  Display* display = D(mDisplay);
  while (!IsGone() && XPending(display) > 0)
  {
    XEvent xe;
    XNextEvent(display, &xe);
    switch (xe.type)
    {
      case ButtonPress:
      {
        const XButtonEvent& b = xe.xbutton;
        event = Event{};
        event.x = b.x;
        event.y = b.y;
        event.modifierFlags = ModifierFlags(b.state);
        if (b.button == Button4 || b.button == Button5)
        {
          event.type = Event::kWheel;
          event.wheelY = b.button == Button4 ? 1.0 : -1.0;
          return true;
        }
        if (b.button != Button1 && b.button != Button3)
          break;
        event.type = Event::kPress;
        event.button = b.button == Button1 ? 1 : 3;
        if (event.button == 1)
        {
          const bool quick = b.time - mLastPressTime <= kDoubleClickMs;
          const bool near =
            std::abs(b.x - mLastPressX) <= kDoubleClickSlop && std::abs(b.y - mLastPressY) <= kDoubleClickSlop;
          event.clickCount = quick && near ? 2 : 1;
          // A third press starts a new pair.
          mLastPressTime = event.clickCount == 2 ? 0 : b.time;
          mLastPressX = b.x;
          mLastPressY = b.y;
        }
        return true;
      }
      case ButtonRelease:
      {
        const XButtonEvent& b = xe.xbutton;
        if (b.button != Button1 && b.button != Button3)
          break;
        event = Event{};
        event.type = Event::kRelease;
        event.x = b.x;
        event.y = b.y;
        event.button = b.button == Button1 ? 1 : 3;
        event.modifierFlags = ModifierFlags(b.state);
        return true;
      }
      case MotionNotify:
      {
        const XMotionEvent& m = xe.xmotion;
        event = Event{};
        event.type = Event::kMotion;
        event.x = m.x;
        event.y = m.y;
        event.leftHeld = (m.state & Button1Mask) != 0;
        event.rightHeld = (m.state & Button3Mask) != 0;
        event.modifierFlags = ModifierFlags(m.state);
        // An event carries the last request the server had dealt with when it made the event.
        // From a warp's request on, the pointer had been moved before the event; the warp's own
        // event (if the pointer moved at all) is the first of those. Motion queued before a
        // warp was made still comes as it is, and may be followed by further warps.
        if (!mWarps.empty() && m.serial >= mWarps.front().serial)
        {
          Warp last = mWarps.front();
          while (!mWarps.empty() && m.serial >= mWarps.front().serial)
          {
            last = mWarps.front();
            mWarps.pop_front();
          }
          mHasHeldEvent = m.x != last.x || m.y != last.y;
          mHeldEvent = event;
          event = Event{};
          event.type = Event::kWarped;
          event.x = last.x;
          event.y = last.y;
        }
        return true;
      }
      case LeaveNotify:
        event = Event{};
        event.type = Event::kLeave;
        return true;
      case Expose:
        if (xe.xexpose.count == 0)
        {
          event = Event{};
          event.type = Event::kExpose;
          return true;
        }
        break;
      case ClientMessage:
        if (static_cast<unsigned long>(xe.xclient.data.l[0]) == mDeleteAtom && mDeleteAtom != 0)
        {
          event = Event{};
          event.type = Event::kClose;
          return true;
        }
        break;
      case DestroyNotify:
        // Another program's doing: ours is destroyed only by the destructor.
        if (xe.xdestroywindow.window == mWindow)
          mDestroyed = true;
        break;
      default: break;
    }
  }
  if (!IsGone() || mEndReported)
    return false;
  mEndReported = true;
  event = Event{};
  event.type = mDestroyed ? Event::kDestroyed : Event::kDisconnected;
  return true;
}

} // namespace igraphics
} // namespace iplug
