// Stands in for AppKit's NSScreen: the main screen's backing scale factor. Screen frames,
// colour spaces and the list of screens are left out.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <Foundation/NSObject.h>

CF_EXTERN_C_BEGIN

// Pixels per point of the main screen; 1 until a host sets another.
// [any-thread]
CF_EXPORT CGFloat NSScreenGetMainBackingScaleFactor(void);

// Our own addition: the scale the main screen reports, for hosts that run without a display
// or on one whose density the system does not tell. Values that are not finite numbers of
// at least 1 are ignored.
// [any-thread]
CF_EXPORT void NSScreenSetMainBackingScaleFactor(CGFloat scale);

CF_EXTERN_C_END

class NSScreen : public NSObject
{
public:
  static NSScreen* mainScreen()
  {
    static NSScreen* screen = new NSScreen();
    return screen;
  }
  CGFloat backingScaleFactor() const noexcept { return NSScreenGetMainBackingScaleFactor(); }
};
