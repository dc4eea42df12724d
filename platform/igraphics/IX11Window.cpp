#include "IX11Window.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <AppKit/NSEvent.h>

namespace iplug
{
namespace igraphics
{

namespace
{

constexpr unsigned long kDoubleClickMs = 400;
constexpr double kDoubleClickSlop = 4.0;

// Xlib has one error handler per process. Errors on the editor's own connections (a host
// window that does not exist, or was destroyed before the editor closed) must not end the
// process, as Xlib's default handler would; errors on anyone else's connections go to the
// handler that was there before.
struct ErrorRouting
{
  std::mutex mutex;
  std::set<Display*> ours;
  XErrorHandler previous = nullptr;
};

ErrorRouting& Routing()
{
  static ErrorRouting* routing = new ErrorRouting();
  return *routing;
}

std::atomic<bool> gXError{false};

int OnXError(Display* display, XErrorEvent* event)
{
  ErrorRouting& r = Routing();
  XErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.ours.count(display))
    {
      gXError.store(true);
      return 0;
    }
    previous = r.previous;
  }
  return previous ? previous(display, event) : 0;
}

void AddConnection(Display* display)
{
  ErrorRouting& r = Routing();
  static std::once_flag once;
  std::call_once(once, [&r] { r.previous = XSetErrorHandler(&OnXError); });
  std::lock_guard<std::mutex> lock(r.mutex);
  r.ours.insert(display);
}

void RemoveConnection(Display* display)
{
  ErrorRouting& r = Routing();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.ours.erase(display);
}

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

} // namespace

std::unique_ptr<IX11Window> IX11Window::Open(int width, int height, const char* title)
{
  if (width <= 0 || height <= 0)
    return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return nullptr;
  AddConnection(display);

  std::unique_ptr<IX11Window> w(new IX11Window());
  w->mDisplay = display;
  w->mWidth = width;
  w->mHeight = height;

  gXError.store(false);
  const int screen = DefaultScreen(display);
  const Window window =
    XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                        static_cast<unsigned>(height), 0, BlackPixel(display, screen), BlackPixel(display, screen));
  XSync(display, False);
  if (gXError.load() || !window)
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

  w->mSurface = cairo_xlib_surface_create(display, window, DefaultVisual(display, screen), width, height);
  if (cairo_surface_status(w->mSurface) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  XFlush(display);
  return w;
}

IX11Window::~IX11Window()
{
  if (mSurface)
    cairo_surface_destroy(mSurface);
  Display* display = D(mDisplay);
  if (!display)
    return;
  if (mWindow)
    XDestroyWindow(display, mWindow);
  if (mCursor)
    XFreeCursor(display, mCursor);
  if (mInvisibleCursor)
    XFreeCursor(display, mInvisibleCursor);
  XCloseDisplay(display);
  RemoveConnection(display);
}

void IX11Window::Resize(int width, int height)
{
  if (width <= 0 || height <= 0 || (width == mWidth && height == mHeight))
    return;
  mWidth = width;
  mHeight = height;
  Display* display = D(mDisplay);
  SetFixedSize(display, mWindow, width, height);
  XResizeWindow(display, mWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
  cairo_xlib_surface_set_size(mSurface, width, height);
  XFlush(display);
}

bool IX11Window::Show(bool mapped)
{
  if (mapped == mMapped)
    return false;
  mMapped = mapped;
  if (mapped)
    XMapRaised(D(mDisplay), mWindow);
  else
    XUnmapWindow(D(mDisplay), mWindow);
  XFlush(D(mDisplay));
  return true;
}

void IX11Window::Present(cairo_surface_t* backing, const IRECTList* rects, double pixelsPerPoint)
{
  if (!backing || !mMapped)
    return;
  cairo_t* cr = cairo_create(mSurface);
  if (rects)
  {
    for (int i = 0; i < rects->Size(); ++i)
    {
      const IRECT r = rects->Get(i).GetScaled(static_cast<float>(pixelsPerPoint));
      const double l = std::floor(r.L), t = std::floor(r.T);
      cairo_rectangle(cr, l, t, std::ceil(r.R) - l, std::ceil(r.B) - t);
    }
    cairo_clip(cr);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, backing, 0.0, 0.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mSurface);
  XFlush(D(mDisplay));
}

void IX11Window::SetCursor(ECursor cursor, bool hidden)
{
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
  while (XPending(display) > 0)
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
      default: break;
    }
  }
  return false;
}

} // namespace igraphics
} // namespace iplug
