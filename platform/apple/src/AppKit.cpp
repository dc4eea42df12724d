// The main screen's scale and the PNG encoding of bitmap reps.
#include <atomic>
#include <cmath>
#include <vector>

#include <stb_image_write.h>

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSScreen.h>

namespace
{

// Relaxed order is enough, since no other data is published along with this value.
std::atomic<double> gMainBackingScaleFactor{1.0};

// Appends, because the encoder may hand over its output in several pieces; context is the vector
// passed by NSBitmapImageRepCreatePNGData.
void AppendBytes(void* context, void* data, int size)
{
  auto* out = static_cast<std::vector<UInt8>*>(context);
  const auto* bytes = static_cast<const UInt8*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

} // namespace

extern "C" {

CGFloat NSScreenGetMainBackingScaleFactor(void) { return gMainBackingScaleFactor.load(std::memory_order_relaxed); }

void NSScreenSetMainBackingScaleFactor(CGFloat scale)
{
  // Any other value is ignored and the old scale kept: after 2.0, a call with 0.5 or NaN leaves
  // 2.0.
  if (std::isfinite(scale) && scale >= 1.0)
    gMainBackingScaleFactor.store(scale, std::memory_order_relaxed);
}

CFDataRef NSBitmapImageRepCreatePNGData(const UInt8* rgba, NSInteger width, NSInteger height, NSInteger bytesPerRow)
{
  // The upper limits keep the casts to int below exact; 65535 pixels need a row of at least 262140
  // bytes.
  if (!rgba || width <= 0 || height <= 0 || width > 65535 || height > 65535 || bytesPerRow < width * 4 ||
      bytesPerRow > 0x7FFFFFFF)
    return nullptr;
  std::vector<UInt8> png;
  if (!stbi_write_png_to_func(&AppendBytes, &png, static_cast<int>(width), static_cast<int>(height), 4, rgba,
                              static_cast<int>(bytesPerRow)))
    return nullptr;
  // CFDataCreate copies the bytes, so the vector may go. The caller releases the result.
  return CFDataCreate(kCFAllocatorDefault, png.data(), static_cast<CFIndex>(png.size()));
}

} // extern "C"
