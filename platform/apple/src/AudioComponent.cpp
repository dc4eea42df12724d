// The component registry and instance lifecycle, and the AudioComponent calls on them.
#include <AudioUnit/AUComponent.h>
#include <AudioUnit/AudioComponent.h>

#include "CFObject.h"
#include "ComponentRegistry.h"
#include "Dispatch.h"
#include "Lock.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace apple::detail
{

namespace
{

// The lock guards both containers and is held just for access to them. Factories, Open, Close and
// entry functions run with it released, as they may come back into these calls.
struct Registry
{
  Lock lock;
  std::vector<OpaqueAudioComponent*> components; // registration order; never removed
  // Instances that opened successfully and are not yet being closed. Membership is what entitles
  // closeInstance to go on.
  std::unordered_set<ComponentInstanceRecord*> instances;
};

Registry& registry()
{
  static Registry* r = new Registry; // lives as long as the process
  return *r;
}

// A zero type, subtype or manufacturer matches anything, and flags are compared under the mask
// alone. With type 'aufx' and the rest zero, every 'aufx' component matches; flags 1 with mask 1
// further demands that bit 0 be set.
bool matches(const AudioComponentDescription& c, const AudioComponentDescription* want)
{
  if (!want)
    return true;
  return (!want->componentType || want->componentType == c.componentType) &&
         (!want->componentSubType || want->componentSubType == c.componentSubType) &&
         (!want->componentManufacturer || want->componentManufacturer == c.componentManufacturer) &&
         (c.componentFlags & want->componentFlagsMask) == (want->componentFlags & want->componentFlagsMask);
}

void discard(ComponentInstanceRecord* record)
{
  record->magic.store(0, std::memory_order_relaxed);
  delete record;
}

// From here on other threads can find the component, so its plain fields must be complete before
// this call.
AudioComponent add(OpaqueAudioComponent* c)
{
  Registry& r = registry();
  Guard<Lock> g(r.lock);
  r.components.push_back(c);
  return c;
}

// Takes its own reference to the name. A null name becomes an empty string, so that
// AudioComponentCopyName has something to retain.
OpaqueAudioComponent* make(const AudioComponentDescription& desc, CFStringRef name, UInt32 version)
{
  auto* c = new OpaqueAudioComponent{};
  c->desc = desc;
  c->name =
    name ? static_cast<CFStringRef>(CFRetain(name)) : CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
  c->version = version;
  return c;
}

} // namespace

AudioComponent registerComponent(const AudioComponentDescription& desc, CFStringRef name, UInt32 version,
                                 AudioComponentFactoryFunction factory)
{
  OpaqueAudioComponent* c = make(desc, name, version);
  c->factory.store(factory);
  return add(c);
}

// Records the function names and leaves the factory unset; loadBundleComponent fills it in when
// the component is first opened or explicitly loaded.
AudioComponent registerBundleComponent(const AudioComponentDescription& desc, CFStringRef name, UInt32 version,
                                       CFBundleRef bundle, const std::string& factoryFunction,
                                       const std::string& entryFunction)
{
  OpaqueAudioComponent* c = make(desc, name, version);
  c->bundle = bundle;
  c->factoryFunction = factoryFunction;
  c->entryFunction = entryFunction;
  return add(c);
}

// Compares addresses without reading through the pointer, so callers use it to check a handle
// before touching its fields.
bool isRegistered(AudioComponent component)
{
  if (!component)
    return false;
  Registry& r = registry();
  Guard<Lock> g(r.lock);
  return std::find(r.components.begin(), r.components.end(), component) != r.components.end();
}

UInt32 count(const AudioComponentDescription* desc)
{
  Registry& r = registry();
  Guard<Lock> g(r.lock);
  return static_cast<UInt32>(
    std::count_if(r.components.begin(), r.components.end(), [&](auto* c) { return matches(c->desc, desc); }));
}

// Opens an instance by one of two roads, the entry function or the factory's interface. The record
// is set up before the component's code sees it and joins the registry after a successful open.
OSStatus openInstance(AudioComponent component, bool preferEntry, ComponentInstanceRecord** out)
{
  if (!component || !out)
    return kAudio_ParamError;
  *out = nullptr;
  if (!isRegistered(component))
    return invalidComponentID;
  // Must come before the two loads below, as this is where a bundle component gets its function
  // addresses.
  if (const OSStatus loaded = loadBundleComponent(component, nullptr); loaded != noErr)
    return loaded;
  // Pairs with the release store in loadBundleComponent. Entry is stored before factory there, so
  // a thread that sees the factory also sees the entry.
  const AudioComponentFactoryFunction factory = component->factory.load(std::memory_order_acquire);
  const ComponentRoutineUPP entry = component->entry.load();
  auto* record = new ComponentInstanceRecord;
  record->component = component;
  OSStatus status;
  // The entry road needs both an entry function and a caller that prefers it; otherwise the
  // factory is used.
  if (entry && preferEntry)
  {
    record->entry = entry;
    status = callEntry(entry, record, kComponentOpenSelect, nullptr);
  }
  else
  {
    AudioComponentPlugInInterface* iface = factory(&component->desc);
    // Open is called just below and Close in closeInstance with no further test, so an interface
    // lacking either is refused here.
    if (!iface || !iface->Open || !iface->Close || !iface->Lookup)
    {
      discard(record);
      return kAudioUnitErr_FailedInitialization;
    }
    // Set before Open, which receives the record as its instance and may already use it.
    record->iface = iface;
    status = iface->Open(iface, record);
  }
  // A failed open gets no matching close; the record was not yet in the registry and can simply
  // go.
  if (status != noErr)
  {
    discard(record);
    return status;
  }
  Registry& r = registry();
  {
    Guard<Lock> g(r.lock);
    r.instances.insert(record);
  }
  *out = record;
  return noErr;
}

OSStatus closeInstance(ComponentInstanceRecord* instance)
{
  Registry& r = registry();
  {
    Guard<Lock> g(r.lock);
    // The erase is both check and claim. If two threads close the same instance, one erases it and
    // goes on, while the other gets kAudio_ParamError without reading the record.
    if (!instance || r.instances.erase(instance) == 0)
      return kAudio_ParamError;
  }
  // Runs outside the lock, so a component may close instances it holds itself. The record is
  // discarded afterwards even when this reports an error, so a failed close cannot be repeated.
  const OSStatus status = instance->iface ? instance->iface->Close(instance->iface)
                                          : callEntry(instance->entry, instance, kComponentCloseSelect,
                                                      instance->storage.load(std::memory_order_relaxed));
  discard(instance);
  return status;
}

bool isOpenInstance(ComponentInstanceRecord* instance)
{
  Registry& r = registry();
  Guard<Lock> g(r.lock);
  return r.instances.count(instance) != 0;
}

} // namespace apple::detail

using namespace apple::detail;

extern "C" {

AudioComponent AudioComponentRegister(const AudioComponentDescription* inDesc, CFStringRef inName, UInt32 inVersion,
                                      AudioComponentFactoryFunction inFactory)
{
  if (!inDesc || !inFactory)
    return nullptr;
  // A name that is not a string is dropped, and the component is still registered, with an empty
  // name.
  if (inName && CFGetTypeID(inName) != CFStringGetTypeID())
    inName = nullptr;
  return registerComponent(*inDesc, inName, inVersion, inFactory);
}

UInt32 AudioComponentCount(const AudioComponentDescription* inDesc)
{
  // Scans the plug-in folders first, so that their components are included in the count.
  ensureScanned();
  return count(inDesc);
}

OSStatus AudioComponentCopyName(AudioComponent inComponent, CFStringRef* outName)
{
  if (!outName)
    return kAudio_ParamError;
  *outName = nullptr;
  // The output is already null at this point, so a failure leaves no stale name. On success the
  // caller owns a reference.
  if (!isRegistered(inComponent))
    return kAudio_ParamError;
  *outName = static_cast<CFStringRef>(CFRetain(inComponent->name));
  return noErr;
}

OSStatus AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription* outDesc)
{
  if (!outDesc || !isRegistered(inComponent))
    return kAudio_ParamError;
  *outDesc = inComponent->desc;
  return noErr;
}

OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion)
{
  if (!outVersion || !isRegistered(inComponent))
    return kAudio_ParamError;
  *outVersion = inComponent->version;
  return noErr;
}

OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance)
{
  // Passing false makes instances created here use the factory, even for a component that also has
  // an entry function.
  return openInstance(inComponent, false, outInstance);
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance) { return closeInstance(inInstance); }

AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance) noexcept
{
  ComponentInstanceRecord* record = liveRecord(inInstance);
  return record ? record->component : nullptr;
}

} // extern "C"
