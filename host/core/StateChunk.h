// The state chunk of a product whose layout auhost knows (see ProductProfile), read and written
// here alone: the editor's width and height (int32) and zoom (float32), then one 64-bit value
// per parameter by id, little-endian, with no header.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>

#include "core/ProductProfile.h"

namespace auhost
{

/** The fields of a state chunk as far as its bytes go. */
struct StateChunk
{
  size_t size = 0;
  std::optional<SInt32> width, height;
  std::optional<Float32> zoom;
  std::vector<double> values; // only those present in full, at most one per parameter
};

/** [any-thread] */
StateChunk decodeStateChunk(const ProductProfile& layout, const UInt8* bytes, size_t size);

/** A complete chunk: the editor part, then one value per parameter (`values` holds
 *  layout.parameterCount). [any-thread] */
std::vector<UInt8> encodeStateChunk(const ProductProfile& layout, SInt32 width, SInt32 height, Float32 zoom,
                                    std::span<const double> values);

/** Writes `zoom` over the zoom of the chunk in `bytes`, leaving every other byte as it is; false,
 *  with nothing written, when the chunk is shorter than its editor part. [any-thread] */
bool setStateChunkZoom(const ProductProfile& layout, std::span<UInt8> bytes, Float32 zoom);

} // namespace auhost
