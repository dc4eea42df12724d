// The Component Manager calls, on the shared component registry (AudioComponent.cpp).
#include <CoreFoundation/CFString.h>
#include <CoreServices/Components.h>

#include "ComponentRegistry.h"
#include "Dispatch.h"

#include <climits>
#include <string>

using namespace apple::detail;

namespace
{

CFStringRef nameFromPascalHandle(Handle h)
{
  if (!h || !*h)
    return nullptr;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(*h);
  return CFStringCreateWithBytes(nullptr, p + 1, p[0], kCFStringEncodingUTF8, false);
}

AudioComponentDescription toAudio(const ComponentDescription& cd)
{
  return {cd.componentType, cd.componentSubType, cd.componentManufacturer, cd.componentFlags, cd.componentFlagsMask};
}

OSErr toOSErr(OSStatus status)
{
  return (status >= SHRT_MIN && status <= SHRT_MAX) ? static_cast<OSErr>(status) : static_cast<OSErr>(paramErr);
}

} // namespace

extern "C" {

Component RegisterComponent(ComponentDescription* cd, ComponentRoutineUPP componentEntryPoint, SInt16,
                            Handle componentName, Handle, Handle)
{
  if (!cd || !componentEntryPoint)
    return nullptr;
  CFStringRef name = nameFromPascalHandle(componentName);
  AudioComponent c = registerComponent(toAudio(*cd), name, 0, nullptr, componentEntryPoint);
  if (name)
    CFRelease(name);
  return asComponent(c);
}

Component FindNextComponent(Component aComponent, ComponentDescription* looking)
{
  ensureScanned();
  if (!looking)
    return asComponent(findNext(asAudioComponent(aComponent), nullptr));
  const AudioComponentDescription desc = toAudio(*looking);
  return asComponent(findNext(asAudioComponent(aComponent), &desc));
}

long CountComponents(ComponentDescription* looking)
{
  ensureScanned();
  if (!looking)
    return count(nullptr);
  const AudioComponentDescription desc = toAudio(*looking);
  return count(&desc);
}

OSErr OpenAComponent(Component aComponent, ComponentInstance* ci)
{
  if (!aComponent || !ci)
    return paramErr;
  return toOSErr(openInstance(asAudioComponent(aComponent), true, ci));
}

ComponentInstance OpenComponent(Component aComponent)
{
  ComponentInstance ci = nullptr;
  return OpenAComponent(aComponent, &ci) == noErr ? ci : nullptr;
}

OSErr CloseComponent(ComponentInstance ci) { return toOSErr(closeInstance(ci)); }

void SetComponentInstanceStorage(ComponentInstance aComponentInstance, Handle theStorage)
{
  if (ComponentInstanceRecord* record = liveRecord(aComponentInstance))
    record->storage.store(theStorage, std::memory_order_relaxed);
}

Handle GetComponentInstanceStorage(ComponentInstance aComponentInstance) noexcept
{
  ComponentInstanceRecord* record = liveRecord(aComponentInstance);
  return record ? record->storage.load(std::memory_order_relaxed) : nullptr;
}

long GetComponentVersion(ComponentInstance ci)
{
  ComponentInstanceRecord* record = liveRecord(ci);
  if (!record)
    return badComponentInstance;
  if (record->iface)
    return static_cast<long>(record->component->version);
  return callEntry(record->entry, record, kComponentVersionSelect, record->storage.load(std::memory_order_relaxed));
}

long ComponentFunctionImplemented(ComponentInstance ci, SInt16 ftnNumber)
{
  ComponentInstanceRecord* record = liveRecord(ci);
  if (!record)
    return 0;
  if (record->iface)
    return record->iface->Lookup(ftnNumber) != nullptr;
  return callEntry(record->entry, record, kComponentCanDoSelect, record->storage.load(std::memory_order_relaxed),
                   ftnNumber);
}

ComponentResult CallComponentDispatch(ComponentParameters* cp)
{
  if (!cp)
    return paramErr;
  const size_t slot = cp->paramSize / sizeof(long);
  long instanceSlot;
  std::memcpy(&instanceSlot, reinterpret_cast<const char*>(cp->params) + slot * sizeof(long), sizeof instanceSlot);
  ComponentInstanceRecord* record = reinterpret_cast<ComponentInstanceRecord*>(instanceSlot);
  if (!isOpenInstance(record) || !record->entry)
    return badComponentInstance;
  return record->entry(cp, record->storage.load(std::memory_order_relaxed));
}

} // extern "C"
