#include "editor/EditorWindow.h"

#include <cstring>

#include "core/Presets.h"

namespace auhost
{

CFDataRef stateChunk(CFPropertyListRef classInfo)
{
  if (!classInfo || CFGetTypeID(classInfo) != CFDictionaryGetTypeID())
    return nullptr;
  const void* data = CFDictionaryGetValue(static_cast<CFDictionaryRef>(classInfo), CFSTR("data"));
  return data && CFGetTypeID(data) == CFDataGetTypeID() ? static_cast<CFDataRef>(data) : nullptr;
}

EditorState editorState(const Instance& instance)
{
  const CFRef<CFPropertyListRef> info = instance.classInfo();
  const ProductProfile* layout = profileOf(info.get());
  const CFDataRef data = stateChunk(info.get());
  if (!data || !layout)
    return {};
  const StateChunk chunk =
    decodeStateChunk(*layout, CFDataGetBytePtr(data), static_cast<size_t>(CFDataGetLength(data)));
  return {chunk.width.value_or(0), chunk.height.value_or(0), chunk.zoom.value_or(0.f)};
}

void applyZoom(Instance& instance, float zoom)
{
  const CFRef<CFPropertyListRef> info = instance.classInfo();
  const ProductProfile* layout = profileOf(info.get());
  const CFDataRef data = stateChunk(info.get());
  if (!data || !layout || CFDataGetLength(data) < static_cast<CFIndex>(layout->editorBytes))
    throw Error("the unit's state has no editor part to carry the zoom");
  const CFRef<CFMutableDictionaryRef> patched(
    CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(info.get())));
  const CFRef<CFMutableDataRef> bytes(CFDataCreateMutableCopy(kCFAllocatorDefault, 0, data));
  UInt32 bits = 0;
  std::memcpy(&bits, &zoom, sizeof(bits));
  UInt8* zoomBytes = CFDataGetMutableBytePtr(bytes.get()) + 8; // little-endian, after width and height
  for (int i = 0; i < 4; ++i)
    zoomBytes[i] = static_cast<UInt8>(bits >> (8 * i));
  CFDictionarySetValue(patched.get(), CFSTR("data"), bytes.get());
  instance.setClassInfo(patched.get(), "the unit refused the zoomed state");
}

} // namespace auhost
