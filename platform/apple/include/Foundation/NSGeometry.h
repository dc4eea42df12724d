// Stands in for Foundation's NSGeometry.h: points, sizes and rectangles as their CoreGraphics
// counterparts. NSWidth, NSHeight, insets, edge and conversion functions are left out.
#pragma once

#include <CoreGraphics/CGGeometry.h>

typedef CGPoint NSPoint;
typedef CGSize NSSize;
typedef CGRect NSRect;

inline NSPoint NSMakePoint(CGFloat x, CGFloat y) { return CGPointMake(x, y); }
inline NSSize NSMakeSize(CGFloat w, CGFloat h) { return CGSizeMake(w, h); }
inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return CGRectMake(x, y, w, h); }
inline constexpr NSRect NSZeroRect = {{0.0, 0.0}, {0.0, 0.0}};
