// Our own: the X11 window that shows an editor view on a display, with its picture, its
// cursor, pointer warps and its input events. Keyboard input, drag and drop, the clipboard,
// displays without a true-colour visual, and window manager integration beyond the close
// button, a fixed size, the program's class and its process are left out.
#pragma once

#include <deque>
#include <memory>

#include "IGraphicsStructs.h"

typedef struct _cairo_surface cairo_surface_t;

namespace iplug
{
namespace igraphics
{

/** One window on its own display connection. Everything here is [main-thread]. */
class IX11Window
{
public:
  struct Event
  {
    enum EType
    {
      kPress,
      kRelease,
      kMotion,
      kLeave,
      kWheel,
      kExpose,
      kClose,
      kWarped,      // the pointer is where WarpPointer put it (x, y): later motion starts there
      kDestroyed,   // another program destroyed the window; nothing more comes
      kDisconnected // the connection to the display broke; nothing more comes
    };
    EType type = kMotion;
    double x = 0.0; // pixels from the window's top-left corner
    double y = 0.0;
    int button = 0;        // 1 left, 3 right
    bool leftHeld = false; // during motion
    bool rightHeld = false;
    unsigned long modifierFlags = 0; // NSEventModifierFlags
    int clickCount = 1;
    double wheelY = 0.0; // +1 up, -1 down
  };

  /** A top-level window of `width` by `height` pixels, with `title` and a close button, on the
   *  display $DISPLAY names, named as the program's (WM_CLASS, _NET_WM_PID, WM_CLIENT_MACHINE);
   *  nullptr when no display can be opened, its visual is not true colour or the window cannot
   *  be made. */
  static std::unique_ptr<IX11Window> Open(int width, int height, const char* title);
  ~IX11Window();

  IX11Window(const IX11Window&) = delete;
  IX11Window& operator=(const IX11Window&) = delete;

  unsigned long GetWindow() const noexcept { return mWindow; }
  void Resize(int width, int height);
  /** Maps or unmaps the window; true when that changed anything. */
  bool Show(bool mapped);
  /** Copies `backing` (the view's picture) to the window: the regions of `rects` (design
   *  points, `pixelsPerPoint` pixels each), or all of it for nullptr. */
  void Present(cairo_surface_t* backing, const IRECTList* rects, double pixelsPerPoint);
  void SetCursor(ECursor cursor, bool hidden);
  /** Moves the pointer to (x, y) pixels of the window. The first motion event the server
   *  reports after one or more moves comes as kWarped at the last one's place, then as itself
   *  unless it is that move's own event (at its place); motion the server reported before a
   *  move was made comes as it is. */
  void WarpPointer(int x, int y);
  /** The next input event waiting, if any. Never blocks. Once the window is destroyed or the
   *  connection broken, that comes once and nothing after it; the window's other calls then do
   *  nothing. */
  bool NextEvent(Event& event);

private:
  IX11Window() = default;
  /** Destroyed by another program, or the connection broken. */
  bool IsGone() const noexcept;
  /** The rectangle (x, y, w, h) of the ARGB32 `pixels` (`width` by `height`) to the same place
   *  in the window. */
  void PutPixels(const unsigned char* pixels, int stride, int width, int height, int x, int y, int w, int h);

  void* mDisplay = nullptr;
  unsigned long mWindow = 0;
  unsigned long mDeleteAtom = 0;
  unsigned long mCursor = 0;
  unsigned long mInvisibleCursor = 0;
  bool mMapped = false;
  bool mDestroyed = false;    // by another program: the id is no longer ours
  bool mDisconnected = false; // Xlib then turns every call on the display into nothing
  bool mEndReported = false;  // kDestroyed or kDisconnected has been given
  int mWidth = 0;
  int mHeight = 0;
  void* mVisual = nullptr; // the screen's default Visual, true colour
  int mDepth = 0;
  bool mSameLayout = false; // its pixels are laid out as cairo's ARGB32
  void* mGC = nullptr;
  unsigned long mLastPressTime = 0;
  double mLastPressX = -1000.0;
  double mLastPressY = -1000.0;
  struct Warp
  {
    unsigned long serial; // its request: the events the server reports from then on follow it
    int x, y;
  };
  std::deque<Warp> mWarps;    // made and not yet followed by a motion event, oldest first
  bool mHasHeldEvent = false; // the motion after a kWarped, given at the next call
  Event mHeldEvent;
};

} // namespace igraphics
} // namespace iplug
