// Stands in for CoreGraphics' CGGeometry.h: CGFloat, CGPoint, CGSize and CGRect with their
// Make functions. The rectangle arithmetic and the dictionary conversions are left out.
#pragma once

#include <CoreFoundation/CFBase.h>

typedef double CGFloat; // 64-bit platforms

typedef struct CGPoint
{
  CGFloat x;
  CGFloat y;
} CGPoint;

typedef struct CGSize
{
  CGFloat width;
  CGFloat height;
} CGSize; // 16 bytes: two doubles

typedef struct CGRect
{
  CGPoint origin;
  CGSize size;
} CGRect;

CF_INLINE CGPoint CGPointMake(CGFloat x, CGFloat y)
{
  CGPoint p;
  p.x = x;
  p.y = y;
  return p;
}

CF_INLINE CGSize CGSizeMake(CGFloat width, CGFloat height)
{
  CGSize s;
  s.width = width;
  s.height = height;
  return s;
}

CF_INLINE CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height)
{
  CGRect r;
  r.origin = CGPointMake(x, y);
  r.size = CGSizeMake(width, height);
  return r;
}
