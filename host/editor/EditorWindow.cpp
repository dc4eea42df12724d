/*
 * Reads and changes the editor's fields inside a unit's saved state. Both directions fetch the
 * class-info dictionary, find the product's layout from it and take its data block; changing the
 * zoom then sends a patched copy back to the unit.
 */
#include "editor/EditorWindow.h"

#include "core/StateChunk.h"

namespace auhost
{

// The result is borrowed from the dictionary: it must not be released, and is valid only while the
// dictionary holds it.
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
  // The bytes of a CFData are read-only, so the zoom is written into a mutable copy; a capacity of
  // 0 sets no limit on its size.
  const CFRef<CFMutableDataRef> bytes(data ? CFDataCreateMutableCopy(kCFAllocatorDefault, 0, data) : nullptr);
  const size_t size = bytes ? static_cast<size_t>(CFDataGetLength(bytes.get())) : 0;
  if (!layout || !bytes || !setStateChunkZoom(*layout, {CFDataGetMutableBytePtr(bytes.get()), size}, zoom))
    throw Error("the unit's state has no editor part to carry the zoom");
  // A data block was found, so info is known to be a dictionary and the cast holds. Its other
  // entries are carried over unchanged.
  const CFRef<CFMutableDictionaryRef> patched(
    CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(info.get())));
  CFDictionarySetValue(patched.get(), CFSTR("data"), bytes.get());
  instance.setClassInfo(patched.get(), "the unit refused the zoomed state");
}

} // namespace auhost
