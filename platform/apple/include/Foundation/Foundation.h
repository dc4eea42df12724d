// Stands in for the Foundation umbrella header: the parts of Foundation this platform has.
#pragma once

#include <Foundation/NSGeometry.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>
