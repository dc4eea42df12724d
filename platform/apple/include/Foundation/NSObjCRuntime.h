// Stands in for Foundation's NSObjCRuntime.h: the integer types of the Cocoa interfaces.
// NSLog, the string conversions of classes and selectors and the comparison results are left out.
#pragma once

#include <objc/objc.h>

typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double NSTimeInterval;
