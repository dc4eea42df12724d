// Stands in for CarbonCore's Components.h (the Component Manager, LP64): component descriptions, opening and closing components through their entry point, setting instance storage, the version and can-do queries and dispatch; leaves out registering (RegisterComponent), finding and counting (FindNextComponent, CountComponents), OpenComponent, GetComponentInstanceStorage, resource-based registration, component aliases, capture and the Handle-based info calls.
#pragma once

#include <CoreFoundation/CFAvailability.h>
#include <MacTypes.h>

CF_EXTERN_C_BEGIN

// A Component and an AudioComponent (AudioComponent.h) are the same kind of object: there is
// one process-wide registry, and a Component and an AudioComponent of the same registration
// may be cast into each other. A ComponentInstance and an AudioComponentInstance are the same
// type.

typedef struct ComponentDescription
{
  OSType componentType;         // 0 matches any type when searching
  OSType componentSubType;      // 0 matches any
  OSType componentManufacturer; // 0 matches any
  UInt32 componentFlags;        // compared under componentFlagsMask
  UInt32 componentFlagsMask;
} ComponentDescription; // 20 bytes

typedef struct ComponentRecord* Component;
typedef struct ComponentInstanceRecord* ComponentInstance;
typedef SInt32 ComponentResult; // 32 bits on LP64

// The block an entry point receives for one call (LP64 layout: params at offset 8).
//
// Argument passing, as the dispatch of this platform does it and as an entry must read it:
//   - every argument takes one `long` slot; with n arguments paramSize = n * sizeof(long);
//   - the arguments are those of the selector's method (the proc typedef without its leading
//     self/instance argument), stored in REVERSE order: the last argument in params[0], the
//     first in params[n - 1];
//   - the ComponentInstance itself follows them, in params[n]: it is always at
//     params[paramSize / sizeof(long)];
//   - an integer argument is converted to long (signed types sign-extended, unsigned ones
//     zero-extended), so both `(UInt32)params[i]` and `*(UInt32*)&params[i]` read it;
//   - a pointer (data or function) is stored as its address;
//   - a Float32 occupies the first four bytes of its slot, the other four are zero: read it
//     with memcpy or `*(Float32*)&params[i]`, never with a cast of the long.
//
// The Component Manager's own selectors:
//   kComponentOpenSelect     n = 0: params[0] = the new instance (paramSize 0)
//   kComponentCloseSelect    n = 0: params[0] = the instance
//   kComponentCanDoSelect    n = 1: params[0] = the selector asked about (SInt16), params[1] = the instance;
//                            the entry answers 1 (can do) or 0
//   kComponentVersionSelect  n = 0: params[0] = the instance; the entry answers the version
//
// For example AudioUnitGetProperty(unit, inID, inScope, inElement, outData, ioDataSize)
// reaches the entry with what = kAudioUnitGetPropertySelect, paramSize = 40 and
//   params[0] = ioDataSize, params[1] = outData, params[2] = inElement,
//   params[3] = inScope, params[4] = inID, params[5] = unit.
// AUComponent.h lists the arguments of every Audio Unit selector.
typedef struct ComponentParameters
{
  UInt8 flags;     // 0
  UInt8 paramSize; // bytes of arguments in params, the instance slot not counted
  SInt16 what;     // the selector
  UInt32 padding;  // LP64
  long params[1];  // paramSize / sizeof(long) argument slots, then the instance
} ComponentParameters;

// An entry point. componentStorage is what SetComponentInstanceStorage last stored for the
// instance (NULL when the open selector arrives).
typedef ComponentResult (*ComponentRoutineProcPtr)(ComponentParameters* cp, Handle componentStorage);
typedef ComponentRoutineProcPtr ComponentRoutineUPP;

// The Component Manager's selectors.
CF_ENUM(SInt16){
  kComponentOpenSelect = -1,
  kComponentCloseSelect = -2,
  kComponentCanDoSelect = -3,
  kComponentVersionSelect = -4,
  kComponentRegisterSelect = -5,
  kComponentTargetSelect = -6,
  kComponentUnregisterSelect = -7,
  kComponentGetMPWorkFunctionSelect = -8,
  kComponentExecuteWiredActionSelect = -9,
  kComponentGetPublicResourceSelect = -10,
};

// Statuses.
CF_ENUM(OSStatus){
  invalidComponentID = -3000, // not a registered component
  validInstancesExist = -3001,
  componentNotCaptured = -3002,
  componentDontRegister = -3003,
  unresolvedComponentDLLErr = -3004,
  retryComponentRegistrationErr = -3005,
  badComponentInstance = (OSStatus)0x80008001, // not a live instance
  badComponentSelector = (OSStatus)0x80008002, // the component does not serve the selector
};

CF_ENUM(UInt32){
  defaultComponentIdentical = 0,
  defaultComponentAnyFlags = 1,
  defaultComponentAnyManufacturer = 2,
  defaultComponentAnySubType = 4,
};

// Opens an instance through the component's entry point (kComponentOpenSelect, storage
// NULL); a component without an entry point is opened through its factory as by
// AudioComponentInstanceNew, and a bundle's component first has its executable loaded as
// there. On failure the instance is freed, *ci is NULL and the entry's status is returned
// (paramErr when it does not fit OSErr's 16 bits, as the bundle statuses do not);
// invalidComponentID for an unknown component, paramErr for NULL arguments.
// [any-thread]
CF_EXPORT OSErr OpenAComponent(Component aComponent, ComponentInstance* ci);

// Closes an instance of either road (kComponentCloseSelect or the factory's Close), then
// frees it; paramErr when ci is not a live instance. No other call on the instance may be
// running or follow.
// [any-thread, one caller per object]
CF_EXPORT OSErr CloseComponent(ComponentInstance ci);

// Sets the storage passed to the entry point on every later call for the instance.
// [any-thread]
CF_EXPORT void SetComponentInstanceStorage(ComponentInstance aComponentInstance, Handle theStorage);

// The entry's answer to kComponentVersionSelect (for a factory-road instance, the
// registered version).
// [any-thread]
CF_EXPORT long GetComponentVersion(ComponentInstance ci);

// The entry's answer to kComponentCanDoSelect for ftnNumber (for a factory-road instance,
// 1 when the factory's Lookup gives a method).
// [any-thread]
CF_EXPORT long ComponentFunctionImplemented(ComponentInstance ci, SInt16 ftnNumber);

// Passes a caller-built block to the entry of the instance found at
// params[paramSize / sizeof(long)], with that instance's storage; returns the entry's result.
// badComponentInstance when that slot holds no live entry-road instance, paramErr for NULL.
// [any-thread]
CF_EXPORT ComponentResult CallComponentDispatch(ComponentParameters* cp);

CF_EXTERN_C_END
