// A preset file's bytes through auhost's loader: the property-list reading behind --preset and
// `state --show`, then everything `state --show` reads from the result. Bytes that hold no
// preset must end in auhost's Error (one clear line for the user), never in a crash; what
// is read must agree with the bytes.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "core/CF.h"
#include "core/Errors.h"
#include "core/Presets.h"
#include "core/StateChunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  auhost::CFRef<CFPropertyListRef> plist;
  try
  {
    plist = auhost::parsePropertyList(data, size, "the preset");
  }
  catch (const auhost::Error&)
  {
    return 0;
  }
  if (!plist)
    std::abort();

  const std::map<UInt32, std::string> names = {{0, "Trim"}, {2, "Low Frequency"}, {21, "Oversampling"}};
  const auhost::ProductProfile& layout = auhost::korvaProfile();
  for (const auhost::ProductProfile* known : {&layout, static_cast<const auhost::ProductProfile*>(nullptr)})
    for (const auto& naming : {std::map<UInt32, std::string>{}, names})
    {
      try
      {
        if (auhost::describePreset(plist.get(), naming, "the preset", known).empty())
          std::abort();
      }
      catch (const auhost::Error&)
      {
        if (CFGetTypeID(plist.get()) == CFDictionaryGetTypeID())
          std::abort(); // a dictionary is always described
      }
    }

  if (CFGetTypeID(plist.get()) != CFDictionaryGetTypeID())
    return 0;
  auto chunkData =
    static_cast<CFDataRef>(auhost::typedValue(static_cast<CFDictionaryRef>(plist.get()), "data", CFDataGetTypeID()));
  if (!chunkData)
    return 0;
  const auto bytes = static_cast<size_t>(CFDataGetLength(chunkData));
  const auhost::StateChunk chunk = auhost::decodeStateChunk(layout, CFDataGetBytePtr(chunkData), bytes);
  const size_t values =
    bytes < layout.editorBytes ? 0 : std::min<size_t>((bytes - layout.editorBytes) / 8, layout.parameterCount);
  if (chunk.size != bytes || chunk.values.size() != values || chunk.width.has_value() != (bytes >= 4) ||
      chunk.height.has_value() != (bytes >= 8) || chunk.zoom.has_value() != (bytes >= 12))
    std::abort();
  return 0;
}
