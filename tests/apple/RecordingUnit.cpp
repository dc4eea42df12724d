// The recording unit behind RecordingUnit.h.
#include "RecordingUnit.h"

#include <AudioToolbox/AudioComponentBundles.h>

#include "TestPlugProbe.h"
#include "TestSupport.h"

#include <cstdlib>
#include <tuple>

namespace apple::test
{

// Hands out one process-wide Recorder that every function below writes to, so a test sets modes
// and statuses there before acting and reads the results afterwards. On the factory road,
// recordingFactory allocates a block, open and close note its lifetime, and lookup returns
// instances of the record template that log their arguments. On the entry road, recordingEntry
// copies each parameter block and answers by selector. The two component getters at the end
// register these roads once and keep the result, which a Recorder reset does not undo.
Recorder& recorder()
{
  static Recorder r;
  return r;
}

namespace
{

// The interface must stay the first member: open and close pass the self pointer straight to free,
// so it has to equal the address malloc returned.
struct Block
{
  AudioComponentPlugInInterface iface;
};

// One instance exists per selector, with Args taken from that method's own signature, so arguments
// are logged in declared order without a hand-written stub for each.
template <SInt16 Selector, class... Args>
OSStatus record(void* self, Args... args)
{
  Recorder& r = recorder();
  r.calls.push_back({Selector, self, {slot(args)...}});
  // A compile-time test is needed here: other selectors have fewer or different arguments, and
  // std::get<3> would not compile for them.
  if constexpr (Selector == kAudioUnitGetParameterSelect)
  {
    auto out = std::get<3>(std::tuple<Args...>(args...));
    // Values are keyed by parameter ID alone, ignoring scope and element. Setting ID 7 to 0.5
    // makes a read of ID 7 in any scope give 0.5; an ID never set reads 0 and is not added to the
    // map.
    auto id = std::get<0>(std::tuple<Args...>(args...));
    *out = r.parameters.count(id) ? r.parameters[id] : 0.0f;
  }
  if constexpr (Selector == kAudioUnitSetParameterSelect)
  {
    const auto values = std::tuple<Args...>(args...);
    r.parameters[std::get<0>(values)] = std::get<3>(values);
  }
  // Reached after the value is stored or written, so a failing methodStatus does not prevent
  // either.
  return r.methodStatus;
}

// The unnamed argument is a null pointer used only for its type, from which Args is deduced. The
// cast erases the signature, so a caller must cast back to the same one before calling.
template <SInt16 Selector, class... Args>
AudioComponentMethod method(OSStatus (*)(void*, Args...))
{
  return reinterpret_cast<AudioComponentMethod>(&record<Selector, Args...>);
}

AudioComponentMethod lookup(SInt16 selector)
{
  // Checked first, so a test can withdraw a method that the switch would otherwise supply.
  if (recorder().missing.count(selector))
    return nullptr;
  switch (selector)
  {
    case kAudioUnitInitializeSelect: return method<kAudioUnitInitializeSelect>(AudioUnitInitializeProc{});
    case kAudioUnitUninitializeSelect: return method<kAudioUnitUninitializeSelect>(AudioUnitUninitializeProc{});
    case kAudioUnitGetPropertyInfoSelect:
      return method<kAudioUnitGetPropertyInfoSelect>(AudioUnitGetPropertyInfoProc{});
    case kAudioUnitGetPropertySelect: return method<kAudioUnitGetPropertySelect>(AudioUnitGetPropertyProc{});
    case kAudioUnitSetPropertySelect: return method<kAudioUnitSetPropertySelect>(AudioUnitSetPropertyProc{});
    case kAudioUnitGetParameterSelect: return method<kAudioUnitGetParameterSelect>(AudioUnitGetParameterProc{});
    case kAudioUnitSetParameterSelect: return method<kAudioUnitSetParameterSelect>(AudioUnitSetParameterProc{});
    case kAudioUnitResetSelect: return method<kAudioUnitResetSelect>(AudioUnitResetProc{});
    case kAudioUnitAddPropertyListenerSelect:
      return method<kAudioUnitAddPropertyListenerSelect>(AudioUnitAddPropertyListenerProc{});
    case kAudioUnitRemovePropertyListenerSelect:
      return method<kAudioUnitRemovePropertyListenerSelect>(AudioUnitRemovePropertyListenerProc{});
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
      return method<kAudioUnitRemovePropertyListenerWithUserDataSelect>(
        AudioUnitRemovePropertyListenerWithUserDataProc{});
    case kAudioUnitAddRenderNotifySelect:
      return method<kAudioUnitAddRenderNotifySelect>(AudioUnitAddRenderNotifyProc{});
    case kAudioUnitRemoveRenderNotifySelect:
      return method<kAudioUnitRemoveRenderNotifySelect>(AudioUnitRemoveRenderNotifyProc{});
    case kAudioUnitScheduleParametersSelect:
      return method<kAudioUnitScheduleParametersSelect>(AudioUnitScheduleParametersProc{});
    case kAudioUnitRenderSelect: return method<kAudioUnitRenderSelect>(AudioUnitRenderProc{});
    default: return nullptr;
  }
}

OSStatus open(void* self, AudioComponentInstance instance)
{
  Recorder& r = recorder();
  ++r.opens;
  r.openSelf = self;
  r.openInstance = instance;
  // The block is freed here on failure, so close must not run for it afterwards.
  if (r.factoryMode == FactoryMode::kOpenFails)
  {
    std::free(self);
    return -4321;
  }
  return noErr;
}

OSStatus close(void* self)
{
  Recorder& r = recorder();
  ++r.closes;
  // Kept only for comparing addresses, since the block is gone after the next line.
  r.closeSelf = self;
  std::free(self);
  return 77; // a distinctive status the host must receive
}

} // namespace

// The description is copied before the mode is examined, so it must not be null, and even a
// refused call is counted.
AudioComponentPlugInInterface* recordingFactory(const AudioComponentDescription* desc)
{
  Recorder& r = recorder();
  ++r.factoryCalls;
  r.factoryDesc = *desc;
  if (r.factoryMode == FactoryMode::kReturnNull)
    return nullptr;
  if (r.factoryMode == FactoryMode::kNoLookup)
  {
    static AudioComponentPlugInInterface incomplete{open, close, nullptr, nullptr}; // never opened, never freed
    return &incomplete;
  }
  // Comes from malloc to match the free in close and in a failing open.
  auto* block = static_cast<Block*>(std::malloc(sizeof(Block)));
  block->iface = {open, close, lookup, nullptr};
  return &block->iface;
}

// The instance sits one slot past the parameters: a paramSize of 24 gives n = 3, so slots 0 to 3
// are copied and slot 3 is the instance.
ComponentResult recordingEntry(ComponentParameters* p, Handle storage)
{
  Recorder& r = recorder();
  const size_t n = p->paramSize / sizeof(long);
  EntryCall call{p->what, p->paramSize, {}, storage};
  const long* slots = p->params;
  for (size_t i = 0; i <= n; ++i)
    call.params.push_back(slots[i]);
  r.entryCalls.push_back(call);
  const auto instance = reinterpret_cast<ComponentInstance>(slots[n]);
  switch (p->what)
  {
    case kComponentOpenSelect:
      // A refused open returns before any storage is set on the instance.
      if (r.openStatus != noErr)
        return r.openStatus;
      SetComponentInstanceStorage(instance, r.storageToSet);
      return noErr;
    case kComponentCloseSelect: return noErr;
    case kComponentVersionSelect: return kRecordingEntryVersion;
    // Slot 0 carries the selector being asked about; only render is reported as supported.
    case kComponentCanDoSelect: return slots[0] == kAudioUnitRenderSelect ? 1 : 0;
    default: return r.methodStatus;
  }
}

AudioComponent recordingFactoryComponent()
{
  static AudioComponent c = [] {
    const AudioComponentDescription desc{kAudioUnitType_Effect, 0x72636679 /* 'rcfy' */, kRecordingManufacturer, 0, 0};
    return AudioComponentRegister(&desc, CFSTR("Recording: factory"), 0x00010000, recordingFactory);
  }();
  return c;
}

AudioComponent recordingEntryComponent()
{
  static AudioComponent c = [] {
    AudioComponent components[8] = {};
    UInt32 count = 0;
    AudioComponentRegisterBundle(fileURL(KORVA_TEST_BUNDLE, true), components, 8, &count, nullptr);
    CF<CFBundleRef> bundle(CFBundleCreate(nullptr, fileURL(KORVA_TEST_BUNDLE, true)));
    auto install = reinterpret_cast<TestPlugSetForwardedEntryFunction>(
      CFBundleGetFunctionPointerForName(bundle, CFSTR("TestPlug_SetForwardedEntry")));
    // Without the symbol the entry is not installed, yet the search below still runs.
    if (install)
      install(recordingEntry);
    // Bounded by the array as well as by count, so a count above 8 cannot read past the end.
    for (UInt32 i = 0; i < count && i < 8; ++i)
    {
      AudioComponentDescription desc{};
      AudioComponentGetDescription(components[i], &desc);
      if (desc.componentSubType == kTestPlugSubTypeForwarding)
        return components[i];
    }
    // A null result is kept in the static too, so later calls do not search again.
    return AudioComponent{};
  }();
  return c;
}

} // namespace apple::test
