// .aupreset files (the class-info dictionary as an XML property list, as Mac hosts store
// presets) and the state chunk inside them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CF.h"

namespace auhost
{

/** Reads a property-list file (XML or binary). Throws Error for a missing, unreadable or
 *  malformed file; the result may be any property list, not only a dictionary. */
CFRef<CFPropertyListRef> readPropertyList(const std::string& path);

/** Writes the property list as XML through an AtomicFile. Throws Error. */
void writePropertyListXml(const std::string& path, CFPropertyListRef plist);

/** The fields of a state chunk, as far as its bytes go: editor width, height (int32) and
 *  zoom (float32), then 64-bit parameter values, little-endian. */
struct StateChunk
{
  static constexpr size_t kEditorBytes = 12;
  static constexpr size_t kValueCount = 22;
  static constexpr size_t kBytes = kEditorBytes + 8 * kValueCount; // 188

  size_t size = 0;
  std::optional<SInt32> width, height;
  std::optional<Float32> zoom;
  std::vector<double> values; // only those present in full
};

StateChunk decodeStateChunk(const UInt8* bytes, size_t size);

} // namespace auhost
