#include "IX11Connections.h"

#include <atomic>
#include <mutex>
#include <set>

#include <X11/Xlib.h>
// For LockDisplay (see OnXIOErrorExit).
#include <X11/Xlibint.h>

namespace iplug
{
namespace igraphics
{

namespace
{

struct ErrorRouting
{
  std::mutex mutex;
  std::set<Display*> ours;
  XErrorHandler previous = nullptr;
  XIOErrorHandler previousIO = nullptr;
};

ErrorRouting& Routing()
{
  static ErrorRouting* routing = new ErrorRouting();
  return *routing;
}

std::atomic<bool> gXError{false};

// Errors on our connections (a host window that does not exist, or was destroyed before the
// editor closed) must not end the process, as Xlib's default handler would.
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

// A broken connection of ours says nothing (Xlib's default handler prints); the connection's
// exit handler then notes it.
int OnXIOError(Display* display)
{
  ErrorRouting& r = Routing();
  XIOErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.ours.count(display))
      return 0;
    previous = r.previousIO;
  }
  return previous ? previous(display) : 0;
}

// In place of Xlib's exit (libX11 1.7 and later): the call that met the broken connection
// returns, and every later call on it does nothing. Xlib gave up the display's lock and took
// its user lock before the handlers, expecting the process to end, and the call it returns to
// gives up the display's lock again: the user lock goes back and the display's lock is taken
// once more, so that the two balance.
void OnXIOErrorExit(Display* display, void* disconnected)
{
  *static_cast<bool*>(disconnected) = true;
  XUnlockDisplay(display);
  LockDisplay(display);
}

} // namespace

void AddConnection(Display* display, bool* disconnected)
{
  ErrorRouting& r = Routing();
  static std::once_flag once;
  std::call_once(once, [&r] {
    r.previous = XSetErrorHandler(&OnXError);
    r.previousIO = XSetIOErrorHandler(&OnXIOError);
  });
  XSetIOErrorExitHandler(display, &OnXIOErrorExit, disconnected);
  std::lock_guard<std::mutex> lock(r.mutex);
  r.ours.insert(display);
}

void RemoveConnection(Display* display)
{
  ErrorRouting& r = Routing();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.ours.erase(display);
}

bool TakeConnectionError() { return gXError.exchange(false); }

} // namespace igraphics
} // namespace iplug
