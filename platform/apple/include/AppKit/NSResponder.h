// Stands in for AppKit's NSResponder: the mouse-event methods of views and windows. mouseEntered,
// the responder chain, the keyboard and the action messages are left out.
#pragma once

#include <AppKit/NSEvent.h>

/** Every handler does nothing unless a subclass overrides it. [main-thread] */
class NSResponder : public NSObject
{
public:
  virtual void mouseDown(NSEvent* event) { (void)event; }
  virtual void mouseUp(NSEvent* event) { (void)event; }
  virtual void mouseDragged(NSEvent* event) { (void)event; }
  virtual void rightMouseDown(NSEvent* event) { (void)event; }
  virtual void rightMouseUp(NSEvent* event) { (void)event; }
  virtual void rightMouseDragged(NSEvent* event) { (void)event; }
  virtual void mouseMoved(NSEvent* event) { (void)event; }
  virtual void mouseExited(NSEvent* event) { (void)event; }
  virtual void scrollWheel(NSEvent* event) { (void)event; }
};
