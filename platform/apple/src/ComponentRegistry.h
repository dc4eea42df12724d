// The process-wide component registry shared by the AudioComponent and Component Manager
// calls, and the instance record both roads open. Internal to libkorva_apple.
#pragma once

#include <AudioUnit/AudioComponent.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreServices/Components.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One registration: a factory, and for a bundle's component that names one, an entry point too.
// A bundle's component is registered from Info.plist with the names of its functions; they are
// looked up when it is first opened.
struct OpaqueAudioComponent
{
  AudioComponentDescription desc;
  CFStringRef name; // retained, never NULL
  UInt32 version;
  // NULL for a bundle's component until it is loaded (stored last, with release order, once
  // its entry is stored too).
  std::atomic<AudioComponentFactoryFunction> factory;
  std::atomic<ComponentRoutineUPP> entry; // NULL for a factory-only registration
  CFBundleRef bundle;                     // the bundle it came from, or NULL
  std::string factoryFunction;            // a bundle component's, as Info.plist names them;
  std::string entryFunction;              // entryFunction may be empty
};

// An open instance. Exactly one of iface (factory road) and entry (entry road) is set.
struct ComponentInstanceRecord
{
  static constexpr uint64_t kLive = 0x4B4F52564155494EULL; // checked before every dispatch
  std::atomic<uint64_t> magic{kLive};
  OpaqueAudioComponent* component = nullptr;
  AudioComponentPlugInInterface* iface = nullptr;
  ComponentRoutineUPP entry = nullptr;
  std::atomic<Handle> storage{nullptr};
};

namespace apple::detail
{

// The live record behind an instance handle, or nullptr (lock-free: checks the magic).
inline ComponentInstanceRecord* liveRecord(ComponentInstanceRecord* r) noexcept
{
  return (r && r->magic.load(std::memory_order_relaxed) == ComponentInstanceRecord::kLive) ? r : nullptr;
}

inline AudioComponent asAudioComponent(Component c) noexcept { return reinterpret_cast<AudioComponent>(c); }

// Adds a factory's registration; takes a reference on name (may be NULL).
AudioComponent registerComponent(const AudioComponentDescription& desc, CFStringRef name, UInt32 version,
                                 AudioComponentFactoryFunction factory);
// Adds a bundle's registration, with the names of its functions and nothing loaded.
AudioComponent registerBundleComponent(const AudioComponentDescription& desc, CFStringRef name, UInt32 version,
                                       CFBundleRef bundle, const std::string& factoryFunction,
                                       const std::string& entryFunction);
// True when component is registered.
bool isRegistered(AudioComponent component);
// How many registrations match desc (NULL matches all).
UInt32 count(const AudioComponentDescription* desc);

// Opens an instance through the entry (preferEntry, when the component has one) or else
// through the factory.
OSStatus openInstance(AudioComponent component, bool preferEntry, ComponentInstanceRecord** out);
// Closes and frees a live instance; kAudio_ParamError when it is not one.
OSStatus closeInstance(ComponentInstanceRecord* instance);
// True for an instance that is open (between a successful open and its close).
bool isOpenInstance(ComponentInstanceRecord* instance);

// Runs the lazy plug-in folder scan once (AudioComponentBundles.cpp).
void ensureScanned();
// Loads a bundle component's executable and looks up its functions, unless that is done;
// noErr at once for a component of no bundle. On failure, reason (may be NULL) says why
// (AudioComponentBundles.cpp).
OSStatus loadBundleComponent(AudioComponent component, std::string* reason);

} // namespace apple::detail
