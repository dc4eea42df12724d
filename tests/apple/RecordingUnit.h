// An Audio Unit that records every call it receives, on both roads: an in-process factory
// whose methods record their arguments, and a Component Manager entry that records its
// parameter blocks, reached through the test plug-in's forwarding entry (components with an
// entry point come from bundles). Tests reset it and read what arrived.
#pragma once

#include <AudioUnit/AudioUnit.h>
#include <CoreServices/Components.h>

#include <cstring>
#include <map>
#include <set>
#include <type_traits>
#include <vector>

namespace apple::test
{

// One argument as a `long` slot, following the convention documented in Components.h.
template <class T>
long slot(T value)
{
  if constexpr (std::is_same_v<T, Float32>)
  {
    long s = 0;
    std::memcpy(&s, &value, sizeof value);
    return s;
  }
  else if constexpr (std::is_pointer_v<T>)
  {
    return reinterpret_cast<long>(value);
  }
  else
  {
    return static_cast<long>(value);
  }
}

struct MethodCall
{
  SInt16 selector;
  void* self;
  std::vector<long> args; // in the method's order
};

struct EntryCall
{
  SInt16 what;
  UInt8 paramSize;
  std::vector<long> params; // params[0 .. paramSize / sizeof(long)], the instance slot included
  Handle storage;
};

enum class FactoryMode
{
  kNormal,
  kReturnNull,
  kOpenFails,
  kNoLookup
};

struct Recorder
{
  std::vector<MethodCall> calls;
  std::vector<EntryCall> entryCalls;
  std::set<SInt16> missing; // selectors Lookup gives no method for
  OSStatus methodStatus = noErr;
  OSStatus openStatus = noErr;   // the entry's answer to the open selector
  Handle storageToSet = nullptr; // what the entry's open stores as instance storage
  FactoryMode factoryMode = FactoryMode::kNormal;
  int factoryCalls = 0;
  AudioComponentDescription factoryDesc{};
  int opens = 0, closes = 0;
  void* openSelf = nullptr;
  void* closeSelf = nullptr;
  AudioComponentInstance openInstance = nullptr;
  std::map<AudioUnitParameterID, AudioUnitParameterValue> parameters;

  void reset() { *this = Recorder(); }
};

Recorder& recorder();

AudioComponentPlugInInterface* recordingFactory(const AudioComponentDescription* desc);
ComponentResult recordingEntry(ComponentParameters* params, Handle storage);

constexpr OSType kRecordingManufacturer = 0x52637264; // 'Rcrd'
constexpr long kRecordingEntryVersion = 0x00050607;

// The recording unit, registered once per process through its factory; and the test
// plug-in's forwarding component, whose entry (opened with OpenAComponent) is recordingEntry.
AudioComponent recordingFactoryComponent();
AudioComponent recordingEntryComponent();

} // namespace apple::test
