// .aupreset files (the class-info dictionary as an XML property list, as Mac hosts store
// presets) and the state chunk inside them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>

#include "core/CF.h"

namespace auhost
{

/** Reads a property-list file (XML or binary). Throws Error for a missing, unreadable or
 *  malformed file; the result may be any property list, not only a dictionary. */
CFRef<CFPropertyListRef> readPropertyList(const std::string& path);

/** The property list in `size` bytes (XML or binary), never NULL. Throws Error, naming
 *  `what`, for bytes that hold none. */
CFRef<CFPropertyListRef> parsePropertyList(const UInt8* bytes, size_t size, const std::string& what);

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

/** What `auhost state --show` prints for a preset: each key and a description of its value,
 *  then the state chunk decoded, its values named through `names` (id to name) when given.
 *  Throws Error, naming `what`, when the preset is not a dictionary. */
std::string describePreset(CFPropertyListRef plist, const std::map<UInt32, std::string>& names,
                           const std::string& what);

/** "this preset is for aufx:Abcd:Wxyz, the unit is aufx:Krz2:Vrnh" when the preset's "type",
 *  "subtype" and "manufacturer" name another component than `unit`; empty when they name
 *  `unit`, or when the preset is no dictionary or lacks one of the three numbers. */
std::string foreignPresetText(CFPropertyListRef preset, const AudioComponentDescription& unit);

} // namespace auhost
