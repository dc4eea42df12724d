// .aupreset files (the class-info dictionary as an XML property list, as Mac hosts store
// presets) and the state chunk inside them.
#pragma once

#include <map>
#include <string>

#include <AudioToolbox/AudioToolbox.h>

#include "core/CF.h"
#include "core/ProductProfile.h"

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

/** What `auhost state --show` prints for a preset: each key and a description of its value,
 *  then the state chunk decoded in the layout of `layout`'s product (NULL: a line saying that
 *  auhost does not know it), its values named through `names` (id to name) when given.
 *  Throws Error, naming `what`, when the preset is not a dictionary. */
std::string describePreset(CFPropertyListRef plist, const std::map<UInt32, std::string>& names, const std::string& what,
                           const ProductProfile* layout);

/** "this preset is for aufx:Abcd:Wxyz, the unit is aufx:Xmpl:Acme" when the preset's "type",
 *  "subtype" and "manufacturer" name another component than `unit`; empty when they name
 *  `unit`, or when the preset is no dictionary or lacks one of the three numbers. */
std::string foreignPresetText(CFPropertyListRef preset, const AudioComponentDescription& unit);

} // namespace auhost
