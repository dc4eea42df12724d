// The view on a real X display: a private Xvfb server started by the test (skipped when Xvfb
// is not installed). The window shows the picture, takes the pointer, and closing it closes
// the editor.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <AppKit/AppKit.h>

#include "GraphicsTestSupport.h"
#include "IControls.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace iplug::igraphics::test;

namespace
{

/** An Xvfb server of the test's own, on a display number it picks itself. */
class Xvfb
{
public:
  bool Start()
  {
    int fds[2];
    if (::pipe(fds) != 0)
      return false;
    mPid = ::fork();
    if (mPid == 0)
    {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes its display number and a newline once it accepts connections, not always in
    // one write: read up to the newline (closing early would fail Xvfb's next write). EOF means
    // it did not start.
    std::string number;
    char c = 0;
    while (mPid > 0 && number.size() < 16 && ::read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    ::close(fds[0]);
    if (c != '\n' || number.empty())
    {
      Stop();
      return false;
    }
    mDisplay = ":" + number;
    return true;
  }

  void Stop()
  {
    if (mPid > 0)
    {
      ::kill(mPid, SIGTERM);
      ::waitpid(mPid, nullptr, 0);
    }
    mPid = -1;
  }

  ~Xvfb() { Stop(); }
  const std::string& Display() const { return mDisplay; }

private:
  pid_t mPid = -1;
  std::string mDisplay;
};

class OnDisplay : public EditorFixture
{
protected:
  void SetUp() override
  {
    if (!server.Start())
      GTEST_SKIP() << "Xvfb is not available";
    const char* previous = std::getenv("DISPLAY");
    mPreviousDisplay = previous ? previous : "";
    ::setenv("DISPLAY", server.Display().c_str(), 1);
    probe = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(probe, nullptr);

    EditorFixture::SetUp();
    WriteStrip(bundle.Resources() / "BG.png", 790, 213, 1, 1, [](int) { return 0xFF336699u; });
    WriteStrip(bundle.Resources() / "KNOB.png", 20, 10, 101, 1, &KnobFrameColour);
    Open([this](IGraphics& g) {
      g.AttachBackground("BG.png");
      knob = g.AttachControl(new IBKnobControl(100.f, 100.f, g.LoadBitmap("KNOB.png", 101), 0));
    });
    window =
      (new NSWindow())
        ->initWithContentRect(NSMakeRect(0, 0, 790, 213), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
  }

  /** Puts the editor's view in the window and shows it. */
  void Show()
  {
    window->contentView()->addSubview(UI().GetView());
    window->makeKeyAndOrderFront(nullptr);
  }

  void TearDown() override
  {
    if (!probe)
      return;
    EditorFixture::TearDown();
    if (window)
      window->release();
    XCloseDisplay(probe);
    if (mPreviousDisplay.empty())
      ::unsetenv("DISPLAY");
    else
      ::setenv("DISPLAY", mPreviousDisplay.c_str(), 1);
  }

  /** Runs frames until `done` holds, at most 200 of them; the server answers in between. */
  bool RunUntil(const std::function<bool()>& done)
  {
    for (int i = 0; i < 200; ++i)
    {
      ManualClock::Run(1000.0 / 60.0);
      XSync(probe, False);
      if (done())
        return true;
    }
    return false;
  }

  bool Viewable(Window w)
  {
    XWindowAttributes a;
    return XGetWindowAttributes(probe, w, &a) && a.map_state == IsViewable;
  }

  unsigned long PixelOnScreen(Window w, int x, int y)
  {
    XImage* image = XGetImage(probe, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
      return 0;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return p & 0xFFFFFF;
  }

  void Send(Window w, int type, unsigned int button, unsigned int state, int x, int y)
  {
    // Motion and button events share their leading fields.
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.display = probe;
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow(probe);
    e.xbutton.x = e.xbutton.x_root = x;
    e.xbutton.y = e.xbutton.y_root = y;
    e.xbutton.state = state;
    e.xbutton.same_screen = True;
    if (type != MotionNotify)
      e.xbutton.button = button;
    const long mask = type == MotionNotify  ? PointerMotionMask
                      : type == ButtonPress ? ButtonPressMask
                                            : ButtonReleaseMask;
    XSendEvent(probe, w, False, mask, &e);
    XFlush(probe);
  }

  Xvfb server;
  Display* probe = nullptr;
  NSWindow* window = nullptr;
  IControl* knob = nullptr;
  std::string mPreviousDisplay;
};

TEST_F(OnDisplay, TheWindowShowsTheEditorTakesThePointerAndClosesIt)
{
  Show();
  IGraphicsLinuxView* view = UI().GetView();
  ASSERT_TRUE(RunUntil([&] { return view->IsOnDisplay() && Viewable(view->GetX11Window()); }));
  const Window w = view->GetX11Window();
  ASSERT_TRUE(RunUntil([&] { return PixelOnScreen(w, 5, 5) == 0x336699u; }));

  // Press the knob and drag it up by one frame height.
  const double before = knob->GetValue();
  Send(w, ButtonPress, Button1, 0, 110, 105);
  Send(w, MotionNotify, 0, Button1Mask, 110, 95);
  Send(w, ButtonRelease, Button1, Button1Mask, 110, 95);
  ASSERT_TRUE(RunUntil([&] { return knob->GetValue() != before; }));
  EXPECT_NEAR(knob->GetValue(), before + 0.25, 1e-9);
  ASSERT_TRUE(RunUntil([&] { return PixelOnScreen(w, 110, 105) == (KnobFrameColour(75) & 0xFFFFFF); }));

  // The window manager's close button.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = w;
  close.xclient.message_type = XInternAtom(probe, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(probe, "WM_DELETE_WINDOW", False));
  XSendEvent(probe, w, False, NoEventMask, &close);
  XFlush(probe);
  view->retain();
  ASSERT_TRUE(RunUntil([&] { return delegate.GetUI() == nullptr; }));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(view->displayLoss(), NSViewDisplayLossNone);
  view->release();
}

TEST_F(OnDisplay, AWindowDestroyedOrADisplayLostClosesTheEditorAndEndsThePress)
{
  struct Case
  {
    const char* what;
    void (*end)(Display* probe, Window w);
    NSViewDisplayLoss loss;
  } cases[] = {
    {"destroyed by another program", [](Display* d, Window w) { XDestroyWindow(d, w); },
     NSViewDisplayLossWindowDestroyed},
    // The server drops the editor's connection, as when it goes away.
    {"its client killed", [](Display* d, Window w) { XKillClient(d, w); }, NSViewDisplayLossConnection},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    if (!window) // the first case's went with it: the editor and a window again
    {
      ASSERT_NE(delegate.OpenWindow(nullptr), nullptr);
      window =
        (new NSWindow())
          ->initWithContentRect(NSMakeRect(0, 0, 790, 213), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
    }
    Show();
    IGraphicsLinuxView* view = UI().GetView();
    ASSERT_TRUE(RunUntil([&] { return view->IsOnDisplay() && Viewable(view->GetX11Window()); }));
    const Window w = view->GetX11Window();
    delegate.calls.clear();
    Send(w, ButtonPress, Button1, 0, 110, 105);
    ASSERT_TRUE(RunUntil([&] { return UI().IsMouseCursorHidden(); }));

    view->retain();
    c.end(probe, w);
    XSync(probe, False);
    ASSERT_TRUE(RunUntil([&] { return delegate.GetUI() == nullptr; }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(view->displayLoss(), c.loss);
    EXPECT_EQ(delegate.Count(TestDelegate::kBegin), 1);
    EXPECT_EQ(delegate.Count(TestDelegate::kEnd), 1);
    view->release();
    window->release();
    window = nullptr;
  }
}

TEST_F(OnDisplay, TheWindowNamesItsProgramItsProcessAndItsMachine)
{
  Show();
  IGraphicsLinuxView* view = UI().GetView();
  ASSERT_TRUE(RunUntil([&] { return view->IsOnDisplay() && Viewable(view->GetX11Window()); }));
  const Window w = view->GetX11Window();

  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(probe, w, &hint));
  EXPECT_EQ(std::string(hint.res_name), "korva_igraphics_tests"); // the program's name
  EXPECT_EQ(std::string(hint.res_class), "Korva_igraphics_tests");
  XFree(hint.res_name);
  XFree(hint.res_class);

  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* pid = nullptr;
  ASSERT_EQ(XGetWindowProperty(probe, w, XInternAtom(probe, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &pid),
            Success);
  ASSERT_EQ(items, 1u);
  EXPECT_EQ(format, 32);
  EXPECT_EQ(*reinterpret_cast<long*>(pid), static_cast<long>(::getpid()));
  XFree(pid);

  XTextProperty machine{};
  ASSERT_TRUE(XGetWMClientMachine(probe, w, &machine));
  char host[256] = {};
  ::gethostname(host, sizeof(host) - 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), host);
  XFree(machine.value);
}

TEST_F(OnDisplay, AKnobDragGoesOnPastTheScreensTopEdgeWithThePointerHeldWherePressed)
{
  Show();
  IGraphicsLinuxView* view = UI().GetView();
  ASSERT_TRUE(RunUntil([&] { return view->IsOnDisplay() && Viewable(view->GetX11Window()); }));
  const Window w = view->GetX11Window(); // at the screen's top-left corner
  const auto pointerAt = [&](int x, int y) {
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    return XQueryPointer(probe, w, &root, &child, &rootX, &rootY, &winX, &winY, &mask) && winX == x && winY == y;
  };

  // Pressed 105 pixels below the top edge, with Shift: each move to the edge is 105 / 400 of
  // the travel. The pointer is moved back after each, so the next one goes as far again, and
  // the move back is no movement of the knob.
  knob->SetValueFromDelegate(0.0);
  Send(w, ButtonPress, Button1, ShiftMask, 110, 105);
  for (int i = 1; i <= 4; ++i)
  {
    SCOPED_TRACE(i);
    Send(w, MotionNotify, 0, Button1Mask | ShiftMask, 110, 0);
    const double expected = std::min(1.0, i * 105.0 / 400.0);
    ASSERT_TRUE(RunUntil([&] { return pointerAt(110, 105) && std::abs(knob->GetValue() - expected) < 1e-9; }))
      << knob->GetValue();
  }
  Send(w, ButtonRelease, Button1, Button1Mask | ShiftMask, 110, 105);
  ASSERT_TRUE(RunUntil([&] { return !UI().IsMouseCursorHidden(); }));
  EXPECT_EQ(knob->GetValue(), 1.0);
  EXPECT_TRUE(pointerAt(110, 105));
}

} // namespace
