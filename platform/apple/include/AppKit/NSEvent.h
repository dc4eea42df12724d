// Stands in for AppKit's NSEvent: mouse and scroll-wheel events as hosts and views pass them:
// their location, modifier flags, click count and vertical scroll. The event's type and
// timestamp, the horizontal scroll, keyboard, tablet, gesture and touch events, the event
// queue and monitors are left out.
#pragma once

#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

enum NSEventType : NSUInteger
{
  NSEventTypeLeftMouseDown = 1,
  NSEventTypeLeftMouseUp = 2,
  NSEventTypeRightMouseDown = 3,
  NSEventTypeRightMouseUp = 4,
  NSEventTypeMouseMoved = 5,
  NSEventTypeLeftMouseDragged = 6,
  NSEventTypeRightMouseDragged = 7,
  NSEventTypeMouseEntered = 8,
  NSEventTypeMouseExited = 9,
  NSEventTypeScrollWheel = 22,
};

enum NSEventModifierFlags : NSUInteger
{
  NSEventModifierFlagCapsLock = 1ul << 16,
  NSEventModifierFlagShift = 1ul << 17,
  NSEventModifierFlagControl = 1ul << 18,
  NSEventModifierFlagOption = 1ul << 19,
  NSEventModifierFlagCommand = 1ul << 20,
};

/** One event. Locations are in the coordinates of the view the event is sent to, with the
 *  origin at its top-left corner (the views here are flipped); hosts that drive a view send
 *  its events straight to it. [main-thread] */
class NSEvent : public NSObject
{
public:
  /** A mouse event (autoreleased); Cocoa's factory, of which the type, timestamp, window
   *  number, context, event number and pressure are accepted but not kept: the view is told
   *  the kind of event by the handler it reaches. */
  static NSEvent* mouseEventWithType(NSEventType type, NSPoint location, NSUInteger modifierFlags,
                                     NSTimeInterval timestamp, NSInteger windowNumber, void* context,
                                     NSInteger eventNumber, NSInteger clickCount, float pressure)
  {
    (void)type;
    (void)timestamp;
    (void)windowNumber;
    (void)context;
    (void)eventNumber;
    (void)pressure;
    NSEvent* e = make(location, modifierFlags);
    e->mClickCount = clickCount;
    return static_cast<NSEvent*>(e->autorelease());
  }

  /** Our own addition (Cocoa makes these from CGEvents): a scroll-wheel event, autoreleased;
   *  positive deltaY scrolls up. deltaX is accepted but not kept. */
  static NSEvent* scrollWheelEvent(NSPoint location, NSUInteger modifierFlags, CGFloat deltaX, CGFloat deltaY)
  {
    (void)deltaX;
    NSEvent* e = make(location, modifierFlags);
    e->mDeltaY = deltaY;
    return static_cast<NSEvent*>(e->autorelease());
  }

  NSPoint locationInWindow() const noexcept { return mLocation; }
  NSUInteger modifierFlags() const noexcept { return mModifierFlags; }
  /** 1 for a single click, 2 for the second press of a double-click. */
  NSInteger clickCount() const noexcept { return mClickCount; }
  CGFloat deltaY() const noexcept { return mDeltaY; }

private:
  static NSEvent* make(NSPoint location, NSUInteger modifierFlags)
  {
    NSEvent* e = new NSEvent();
    e->mLocation = location;
    e->mModifierFlags = modifierFlags;
    return e;
  }

  NSPoint mLocation = {0.0, 0.0};
  NSUInteger mModifierFlags = 0;
  NSInteger mClickCount = 0;
  CGFloat mDeltaY = 0.0;
};
