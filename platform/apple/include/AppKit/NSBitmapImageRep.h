// Stands in for AppKit's NSBitmapImageRep: a picture of 8-bit RGBA pixels (alpha not
// premultiplied), as views cache their display into, and its PNG form. Its size in points,
// other pixel formats, colour spaces, TIFF/JPEG forms and drawing into the rep are left out.
#pragma once

#include <vector>

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

enum NSBitmapImageFileType : NSUInteger
{
  NSBitmapImageFileTypeTIFF = 0,
  NSBitmapImageFileTypeBMP = 1,
  NSBitmapImageFileTypeGIF = 2,
  NSBitmapImageFileTypeJPEG = 3,
  NSBitmapImageFileTypePNG = 4,
  NSBitmapImageFileTypeJPEG2000 = 5,
};

CF_EXTERN_C_BEGIN

// The PNG file of `height` rows of `width` RGBA pixels, each row `bytesPerRow` bytes apart,
// as a new CFData; NULL for sizes of 0 or when encoding fails.
// [any-thread]
CF_EXPORT CFDataRef NSBitmapImageRepCreatePNGData(const UInt8* rgba, NSInteger width, NSInteger height,
                                                  NSInteger bytesPerRow);

CF_EXTERN_C_END

class NSBitmapImageRep : public NSObject
{
public:
  /** Cocoa's long initialiser cut to what this rep supports: `w` by `h` pixels, 8 bits per
   *  sample, RGBA, all zero (transparent). Sizes that are negative count as 0. */
  NSBitmapImageRep* initWithPixelsWide(NSInteger w, NSInteger h)
  {
    mWidth = w > 0 ? w : 0;
    mHeight = h > 0 ? h : 0;
    mPixels.assign(static_cast<size_t>(mWidth * mHeight * 4), 0);
    return this;
  }

  NSInteger pixelsWide() const noexcept { return mWidth; }
  NSInteger pixelsHigh() const noexcept { return mHeight; }
  NSInteger bytesPerRow() const noexcept { return mWidth * 4; }
  UInt8* bitmapData() noexcept { return mPixels.data(); }
  const UInt8* bitmapData() const noexcept { return mPixels.data(); }

  /** The picture as a file of that type: only PNG is supported (nullptr for the others).
   *  Cocoa returns an autoreleased NSData; here it is a new CFData, which the caller releases. */
  CFDataRef representationUsingType(NSBitmapImageFileType type, CFDictionaryRef properties) const
  {
    (void)properties;
    if (type != NSBitmapImageFileTypePNG)
      return nullptr;
    return NSBitmapImageRepCreatePNGData(mPixels.data(), mWidth, mHeight, bytesPerRow());
  }

private:
  NSInteger mWidth = 0;
  NSInteger mHeight = 0;
  std::vector<UInt8> mPixels;
};
