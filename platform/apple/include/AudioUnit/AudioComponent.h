// Stands in for AudioToolbox's AudioComponent.h (macOS): component descriptions, the plug-in interface and factory, registering, counting and instantiating components; leaves out finding components (AudioComponentFindNext), AudioComponentInstanceCanDo, icons, tags, version-3 units, asynchronous instantiation and out-of-process loading.
#pragma once

#include <CoreAudio/CoreAudioBaseTypes.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>
#include <MacTypes.h>

CF_EXTERN_C_BEGIN

typedef UInt32 AudioComponentFlags;
CF_OPTIONS(UInt32){
  kAudioComponentFlag_Unsearchable = 1,        kAudioComponentFlag_SandboxSafe = 2,
  kAudioComponentFlag_IsV3AudioUnit = 4,       kAudioComponentFlag_RequiresAsyncInstantiation = 8,
  kAudioComponentFlag_CanLoadInProcess = 0x10,
};

// Identifies a component; when counting, zero type, subtype and manufacturer match anything
// and the flags are compared under componentFlagsMask (both normally 0). Same layout as
// ComponentDescription.
typedef struct AudioComponentDescription
{
  OSType componentType;
  OSType componentSubType;
  OSType componentManufacturer;
  UInt32 componentFlags;
  UInt32 componentFlagsMask;
} AudioComponentDescription; // 20 bytes

typedef struct OpaqueAudioComponent* AudioComponent;            // a registration
typedef struct ComponentInstanceRecord* AudioComponentInstance; // an open instance (= ComponentInstance)

// A method the interface's Lookup hands out; cast it to the selector's proc typedef
// (AUComponent.h) before calling, with the interface as self.
typedef OSStatus (*AudioComponentMethod)(void* self, ...);

// What a factory returns; the host passes the same pointer as `self` to Open, Close and
// every method.
typedef struct AudioComponentPlugInInterface
{
  OSStatus (*Open)(void* self, AudioComponentInstance mInstance);
  OSStatus (*Close)(void* self);
  AudioComponentMethod (*Lookup)(SInt16 selector);
  void* reserved;
} AudioComponentPlugInInterface; // 32 bytes

// Called once per instance with the component's description; returns a new interface.
typedef AudioComponentPlugInInterface* (*AudioComponentFactoryFunction)(const AudioComponentDescription* inDesc);

// Statuses of the component calls.
CF_ENUM(OSStatus){
  kAudioComponentErr_InstanceTimedOut = -66754,       kAudioComponentErr_DuplicateDescription = -66752,
  kAudioComponentErr_UnsupportedType = -66751,        kAudioComponentErr_TooManyInstances = -66750,
  kAudioComponentErr_InstanceInvalidated = -66749,    kAudioComponentErr_NotPermitted = -66748,
  kAudioComponentErr_InitializationTimedOut = -66747, kAudioComponentErr_InvalidFormat = -66746,
};

// The registry is process-wide and lives as long as the process; components are never
// unregistered. The plug-in folders are scanned for bundles the first time AudioComponentCount
// counts (AudioToolbox/AudioComponentBundles.h).

// Registers a factory for inDesc, in this process only; NULL for a NULL description or factory.
// inName (may be NULL) is retained.
// [any-thread]
CF_EXPORT AudioComponent AudioComponentRegister(const AudioComponentDescription* inDesc, CFStringRef inName,
                                                UInt32 inVersion, AudioComponentFactoryFunction inFactory);

// How many components match inDesc (NULL: all).
// [any-thread]
CF_EXPORT UInt32 AudioComponentCount(const AudioComponentDescription* inDesc);

// The registered name as a new string (an empty string when none was given).
// [any-thread]
CF_EXPORT OSStatus AudioComponentCopyName(AudioComponent inComponent, CFStringRef* outName);

// [any-thread]
CF_EXPORT OSStatus AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription* outDesc);

// [any-thread]
CF_EXPORT OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion);

// Opens a new instance: calls the factory with the component's description, makes the
// instance record and calls the interface's Open with it. A bundle's component first has its
// executable loaded (AudioToolbox/AudioComponentBundles.h). Errors (nothing is
// kept and *outInstance is NULL): kAudio_ParamError for NULL arguments, invalidComponentID
// for an unknown component, the bundle statuses kAudioComponentBundleErr_NotLoadable and
// _MissingSymbol, kAudioUnitErr_FailedInitialization (-10875) when the factory returns
// NULL or an interface without Open, Close or Lookup, else Open's own status. Close is not
// called after a failed Open: a failing Open releases its interface itself.
// [any-thread]
CF_EXPORT OSStatus AudioComponentInstanceNew(AudioComponent inComponent, AudioComponentInstance* outInstance);

// Closes the instance (the interface's Close, or the entry's close selector) and frees it;
// returns that status, or kAudio_ParamError when inInstance is not a live instance. No other
// call on the instance may be running or follow.
// [any-thread, one caller per object]
CF_EXPORT OSStatus AudioComponentInstanceDispose(AudioComponentInstance inInstance);

// The component the instance was opened from.
// [audio-thread]
CF_EXPORT AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance) CF_NOEXCEPT;

CF_EXTERN_C_END
