// The Component Manager calls, on the shared component registry (AudioComponent.cpp).
#include <CoreServices/Components.h>

#include "ComponentRegistry.h"
#include "Dispatch.h"

#include <climits>
#include <cstring>

using namespace apple::detail;

namespace
{

// Answers Component Manager calls by checking the instance and then following the road it was
// opened on. Opening and closing go to the shared registry, and their status is narrowed here to
// 16 bits; one out of range becomes paramErr, since 65536 would otherwise narrow to 0 and read as
// success. Queries use the record or its Lookup for a factory instance and call the entry point
// for the others.
OSErr toOSErr(OSStatus status)
{
  return (status >= SHRT_MIN && status <= SHRT_MAX) ? static_cast<OSErr>(status) : static_cast<OSErr>(paramErr);
}

} // namespace

extern "C" {

OSErr OpenAComponent(Component aComponent, ComponentInstance* ci)
{
  if (!aComponent || !ci)
    return paramErr;
  return toOSErr(openInstance(asAudioComponent(aComponent), true, ci));
}

OSErr CloseComponent(ComponentInstance ci) { return toOSErr(closeInstance(ci)); }

void SetComponentInstanceStorage(ComponentInstance aComponentInstance, Handle theStorage)
{
  if (ComponentInstanceRecord* record = liveRecord(aComponentInstance))
    record->storage.store(theStorage, std::memory_order_relaxed);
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
  // paramSize covers the arguments only, and the instance sits in the slot after them, as
  // callEntry lays it out. With 8-byte longs, two arguments give paramSize 16 and slot 2.
  const size_t slot = cp->paramSize / sizeof(long);
  long instanceSlot;
  std::memcpy(&instanceSlot, reinterpret_cast<const char*>(cp->params) + slot * sizeof(long), sizeof instanceSlot);
  ComponentInstanceRecord* record = reinterpret_cast<ComponentInstanceRecord*>(instanceSlot);
  // An instance opened through its factory has no entry to call, so it is refused as well.
  if (!isOpenInstance(record) || !record->entry)
    return badComponentInstance;
  return record->entry(cp, record->storage.load(std::memory_order_relaxed));
}

} // extern "C"
