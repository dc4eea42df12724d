// Stands in for iPlug2's IPlugAUFactory: the Audio Component factory of a plug-in class, whose
// block holds Apple's plug-in interface followed by the plug-in object itself.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "IPlugAU.h"

namespace iplug
{

/** The factory block, laid out as on x86-64: the host reads only the interface (offsets 0 to
 *  31); Open and Close reach the plug-in class only through the Construct and Destruct words. */
struct IPlugAUFactoryBlock
{
  AudioComponentPlugInInterface mInterface;                         // 0: Open, Close, Lookup, reserved
  IPlugAU* (*mConstruct)(void* memory, ComponentInstance instance); // 32
  void (*mDestruct)(void* memory);                                  // 40
  void* mReserved[2];                                               // 48, 56
};

static_assert(offsetof(IPlugAUFactoryBlock, mInterface) == 0);
static_assert(offsetof(IPlugAUFactoryBlock, mConstruct) == 32);
static_assert(offsetof(IPlugAUFactoryBlock, mDestruct) == 40);
static_assert(sizeof(IPlugAUFactoryBlock) == IPlugAU::kFactoryBlockPlugOffset);

template <class Plug, bool DoesMIDIIn>
class IPlugAUFactory
{
  static_assert(alignof(Plug) <= alignof(std::max_align_t), "the block comes from malloc");

public:
  /** One block per instance: the interface words, then raw storage for one plug-in, which
   *  Open constructs. nullptr when memory is exhausted. [host-thread] */
  static AudioComponentPlugInInterface* Factory(const AudioComponentDescription*)
  {
    void* memory = std::malloc(IPlugAU::kFactoryBlockPlugOffset + sizeof(Plug));
    if (!memory)
      return nullptr;
    auto* block = static_cast<IPlugAUFactoryBlock*>(memory);
    block->mInterface.Open = Open;
    block->mInterface.Close = Close;
    block->mInterface.Lookup = Lookup;
    block->mInterface.reserved = nullptr;
    block->mConstruct = Construct;
    block->mDestruct = Destruct;
    block->mReserved[0] = nullptr;
    block->mReserved[1] = nullptr;
    return &block->mInterface;
  }

  /** Builds the plug-in in the block. A plug-in that cannot be built releases the block and
   *  answers kAudioUnitErr_FailedInitialization; the host must then forget the block. [host-thread] */
  static OSStatus Open(void* self, AudioComponentInstance instance)
  {
    auto* block = static_cast<IPlugAUFactoryBlock*>(self);
    IPlugAU* plug = nullptr;
    try
    {
      plug = block->mConstruct(Storage(self), instance);
    }
    catch (...)
    {
      std::free(self);
      return kAudioUnitErr_FailedInitialization;
    }
    plug->mCI = instance;
    plug->PruneUninitializedPresets();
    return noErr;
  }

  /** Destroys the plug-in, then releases the whole block. [host-thread] */
  static OSStatus Close(void* self)
  {
    static_cast<IPlugAUFactoryBlock*>(self)->mDestruct(Storage(self));
    std::free(self);
    return noErr;
  }

  /** The method for an Audio Unit selector, or nullptr. Pure; touches no instance. [any-thread] */
  static AudioComponentMethod Lookup(SInt16 selector)
  {
    switch (selector)
    {
      case kAudioUnitInitializeSelect: return Method(IPlugAU::AUMethodInitialize);
      case kAudioUnitUninitializeSelect: return Method(IPlugAU::AUMethodUninitialize);
      case kAudioUnitGetPropertyInfoSelect: return Method(IPlugAU::AUMethodGetPropertyInfo);
      case kAudioUnitGetPropertySelect: return Method(IPlugAU::AUMethodGetProperty);
      case kAudioUnitSetPropertySelect: return Method(IPlugAU::AUMethodSetProperty);
      case kAudioUnitGetParameterSelect: return Method(IPlugAU::AUMethodGetParameter);
      case kAudioUnitSetParameterSelect: return Method(IPlugAU::AUMethodSetParameter);
      case kAudioUnitResetSelect: return Method(IPlugAU::AUMethodReset);
      case kAudioUnitAddPropertyListenerSelect: return Method(IPlugAU::AUMethodAddPropertyListener);
      case kAudioUnitRemovePropertyListenerSelect: return Method(IPlugAU::AUMethodRemovePropertyListener);
      case kAudioUnitRenderSelect: return Method(IPlugAU::AUMethodRender);
      case kAudioUnitAddRenderNotifySelect: return Method(IPlugAU::AUMethodAddRenderNotify);
      case kAudioUnitRemoveRenderNotifySelect: return Method(IPlugAU::AUMethodRemoveRenderNotify);
      case kAudioUnitScheduleParametersSelect: return Method(IPlugAU::AUMethodScheduleParameters);
      case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        return Method(IPlugAU::AUMethodRemovePropertyListenerWithUserData);
      default: return nullptr; // the MIDI selectors too: DoesMIDIIn plug-ins are not built here
    }
  }

  /** The plug-in from MakePlug, built in `memory`. The instance handle is not used here. */
  static IPlugAU* Construct(void* memory, ComponentInstance)
  {
    IPlugAU* plug = MakePlug(memory);
    // The method entry points find the wrapper at the start of the storage.
    if (static_cast<void*>(plug) != memory)
      std::abort();
    return plug;
  }

  /** Runs the plug-in's destructor on the object in `memory`, without freeing anything. */
  static void Destruct(void* memory) { std::launder(static_cast<Plug*>(memory))->~Plug(); }

private:
  static_assert(!DoesMIDIIn, "MIDI input is not supported by this wrapper");

  static void* Storage(void* self) { return static_cast<char*>(self) + IPlugAU::kFactoryBlockPlugOffset; }

  template <class F>
  static AudioComponentMethod Method(F f)
  {
    return reinterpret_cast<AudioComponentMethod>(f);
  }
};

} // namespace iplug
