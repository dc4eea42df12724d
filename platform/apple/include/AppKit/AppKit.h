// Stands in for the AppKit umbrella header: the parts of AppKit this platform has.
#pragma once

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSResponder.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <Foundation/Foundation.h>
