// Our own: Xlib's error handler and I/O error handler (one each per process) routed for the
// editor's own X connections, so that a protocol error or a broken connection on one of them
// neither ends the process nor reaches the handlers that were there before, which still get
// everyone else's.
#pragma once

typedef struct _XDisplay Display;

namespace iplug
{
namespace igraphics
{

/** Makes `display` one of ours, just after it was opened: its protocol errors are noted (see
 *  TakeConnectionError), and when the connection breaks `*disconnected` becomes true and Xlib
 *  turns every later call on it into nothing. `disconnected` lives as long as the connection.
 *  [main-thread] */
void AddConnection(Display* display, bool* disconnected);
/** `display` is ours no more (it has been closed). [main-thread] */
void RemoveConnection(Display* display);
/** Whether one of our connections has had a protocol error since the last call. [main-thread] */
bool TakeConnectionError();

} // namespace igraphics
} // namespace iplug
