/*
 * Converts between the raw bytes of a saved state and typed fields, with the offsets of the values
 * and their number taken from the product's profile. Decoding accepts a chunk of any length,
 * encoding builds a full one, and the zoom can be changed in place.
 */
#include "core/StateChunk.h"

#include <cstring>

namespace auhost
{

namespace
{

// Where the editor fields lie; the values follow the editor part (layout.editorBytes).
constexpr size_t kWidthAt = 0, kHeightAt = 4, kZoomAt = 8;

// Copied rather than read through a cast pointer, as the values need not be aligned: after an
// editor part of 12 bytes the first double starts at byte 12. The caller checks that sizeof(T)
// bytes are there.
template <class T>
T readLE(const UInt8* p)
{
  T value;
  std::memcpy(&value, p, sizeof(T)); // x86-64 is little-endian, as the chunk is
  return value;
}

// T comes from the argument, so its type sets how many bytes are written: a double passed as the
// zoom would take 8 instead of 4.
template <class T>
void writeLE(UInt8* p, T value)
{
  std::memcpy(p, &value, sizeof(T));
}

} // namespace

StateChunk decodeStateChunk(const ProductProfile& layout, const UInt8* bytes, size_t size)
{
  StateChunk chunk;
  chunk.size = size;
  if (size >= kWidthAt + 4)
    chunk.width = readLE<SInt32>(bytes + kWidthAt);
  if (size >= kHeightAt + 4)
    chunk.height = readLE<SInt32>(bytes + kHeightAt);
  if (size >= kZoomAt + 4)
    chunk.zoom = readLE<Float32>(bytes + kZoomAt);
  for (size_t i = 0; i < layout.parameterCount; ++i)
  {
    const size_t at = layout.editorBytes + 8 * i;
    // With 12 editor bytes, a chunk of 30 yields two values, at 12 and 20; the third would end at
    // 36, so the last two bytes are left out.
    if (at + 8 > size)
      break;
    chunk.values.push_back(readLE<double>(bytes + at));
  }
  return chunk;
}

std::vector<UInt8> encodeStateChunk(const ProductProfile& layout, SInt32 width, SInt32 height, Float32 zoom,
                                    std::span<const double> values)
{
  // The bytes start as zeros, so a parameter without a given value is stored as 0.0.
  std::vector<UInt8> bytes(layout.chunkBytes());
  writeLE(bytes.data() + kWidthAt, width);
  writeLE(bytes.data() + kHeightAt, height);
  writeLE(bytes.data() + kZoomAt, zoom);
  for (size_t i = 0; i < layout.parameterCount && i < values.size(); ++i)
    writeLE(bytes.data() + layout.editorBytes + 8 * i, values[i]);
  return bytes;
}

bool setStateChunkZoom(const ProductProfile& layout, std::span<UInt8> bytes, Float32 zoom)
{
  if (bytes.size() < layout.editorBytes)
    return false;
  writeLE(bytes.data() + kZoomAt, zoom);
  return true;
}

} // namespace auhost
