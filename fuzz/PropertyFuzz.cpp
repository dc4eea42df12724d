// Property info, get and set with fuzzed IDs, scopes, elements, sizes and bytes: answered
// with a status, never a crash, and the instance stays consistent. Fields that the Audio Unit
// interface defines as pointers (a property list, a source unit, a callback, a string) are
// given valid pointers or null: a host passing a wild pointer is outside any contract.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <CoreFoundation/CoreFoundation.h>

#include "FuzzPlug.h"

namespace korva::fuzz
{

namespace
{

// Half of the inputs take their ID from here, since a random 32-bit ID would hardly ever hit a
// real property. An ID whose get returns owned objects also needs a case in ReleaseResult, or each
// such input leaks.
const AudioUnitPropertyID kKnown[] = {
  kAudioUnitProperty_ClassInfo,
  kAudioUnitProperty_MakeConnection,
  kAudioUnitProperty_SampleRate,
  kAudioUnitProperty_ParameterList,
  kAudioUnitProperty_ParameterInfo,
  kAudioUnitProperty_StreamFormat,
  kAudioUnitProperty_ElementCount,
  kAudioUnitProperty_Latency,
  kAudioUnitProperty_SupportedNumChannels,
  kAudioUnitProperty_MaximumFramesPerSlice,
  kAudioUnitProperty_ParameterValueStrings,
  kAudioUnitProperty_TailTime,
  kAudioUnitProperty_BypassEffect,
  kAudioUnitProperty_LastRenderError,
  kAudioUnitProperty_SetRenderCallback,
  kAudioUnitProperty_FactoryPresets,
  kAudioUnitProperty_CocoaUI,
  kAudioUnitProperty_ParameterStringFromValue,
  kAudioUnitProperty_PresentPreset,
  kAudioUnitProperty_ParameterValueFromString,
  iplug::IPlugAU::kIPlugObjectPropertyID,
};

/** Releases what a successful get handed over. */
void ReleaseResult(AudioUnitPropertyID id, void* data)
{
  // The ID decides how the bytes are read, so this may run only after a get that returned noErr.
  // IDs in the default case, such as the plug-in object's, hand over nothing that is released
  // here.
  switch (id)
  {
    case kAudioUnitProperty_ClassInfo:
    case kAudioUnitProperty_FactoryPresets:
    case kAudioUnitProperty_ParameterValueStrings: CFRelease(*static_cast<CFTypeRef*>(data)); break;
    case kAudioUnitProperty_ParameterInfo:
    {
      auto* info = static_cast<AudioUnitParameterInfo*>(data);
      // The flag tells whether the caller owns the strings; without it they stay the unit's and
      // must not be released.
      if (info->flags & kAudioUnitParameterFlag_CFNameRelease)
      {
        if (info->cfNameString)
          CFRelease(info->cfNameString);
        if (info->unitName)
          CFRelease(info->unitName);
      }
      break;
    }
    case kAudioUnitProperty_PresentPreset: CFRelease(static_cast<AUPreset*>(data)->presetName); break;
    case kAudioUnitProperty_CocoaUI:
    {
      auto* view = static_cast<AudioUnitCocoaViewInfo*>(data);
      // Both the bundle location and the class name come with a reference for the caller. Only the
      // first class entry is released.
      CFRelease(view->mCocoaAUViewBundleLocation);
      CFRelease(view->mCocoaAUViewClass[0]);
      break;
    }
    case kAudioUnitProperty_ParameterStringFromValue:
      CFRelease(static_cast<AudioUnitParameterStringFromValue*>(data)->outString);
      break;
    default: break;
  }
}

} // namespace

} // namespace korva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  using namespace korva::fuzz;
  iplug::IPlugAU& plug = Plug();
  FuzzedDataProvider in(bytes, size);

  const AudioUnitPropertyID id =
    in.ConsumeBool() ? in.PickValueInArray(kKnown) : in.ConsumeIntegral<AudioUnitPropertyID>();
  // Scopes 0 to 3 and elements 0 to 23 are the favoured small ranges; the other half of the draws
  // covers the full 32 bits.
  const AudioUnitScope scope =
    in.ConsumeBool() ? in.ConsumeIntegralInRange<AudioUnitScope>(0, 3) : in.ConsumeIntegral<AudioUnitScope>();
  const AudioUnitElement elem =
    in.ConsumeBool() ? in.ConsumeIntegralInRange<AudioUnitElement>(0, 23) : in.ConsumeIntegral<AudioUnitElement>();
  const int action = in.ConsumeIntegralInRange<int>(0, 2);
  // The claimed size goes up to 256 while the buffer has 320 bytes, so the size told to the
  // plug-in never exceeds the memory behind it. Raise both together.
  const UInt32 claimed = in.ConsumeIntegralInRange<UInt32>(0, 256);
  std::vector<uint8_t> buffer(256 + 64, 0);
  // Takes all that is left, so every other choice has to be drawn before this line. A short
  // payload leaves the rest of the buffer zero, a long one is cut at 320 bytes.
  const std::vector<uint8_t> payload = in.ConsumeRemainingBytes<uint8_t>();
  if (!payload.empty())
    std::memcpy(buffer.data(), payload.data(), std::min(payload.size(), buffer.size()));

  if (action == 0)
  {
    UInt32 outSize = 0;
    Boolean writable = false;
    plug.GetPropertyInfo(id, scope, elem, &outSize, &writable);
    // Both out pointers are optional in this call, so the same query runs again without them.
    plug.GetPropertyInfo(id, scope, elem, nullptr, nullptr);
  }
  else if (action == 1)
  {
    AudioUnitParameterValue value = 0.5f;
    CFStringRef text = CFSTR("Oversampling On");
    // The random bytes must not act as a pointer, so the field is overwritten. Byte 0 is the low
    // byte of the parameter ID on a little-endian machine: odd IDs get a value, even IDs get null.
    if (id == kAudioUnitProperty_ParameterStringFromValue)
      reinterpret_cast<AudioUnitParameterStringFromValue*>(buffer.data())->inValue = buffer[0] & 1 ? &value : nullptr;
    if (id == kAudioUnitProperty_ParameterValueFromString)
      reinterpret_cast<AudioUnitParameterValueFromString*>(buffer.data())->inString = buffer[0] & 1 ? text : nullptr;
    UInt32 ioSize = claimed;
    // Only a successful get with a non-zero size has filled the buffer with something to release.
    if (plug.GetProperty(id, scope, elem, buffer.data(), &ioSize) == noErr && ioSize > 0)
      ReleaseResult(id, buffer.data());
    UInt32 sizeOnly = 0;
    plug.GetProperty(id, scope, elem, nullptr, &sizeOnly);
  }
  else
  {
    // A valid but empty dictionary for the class-info case. The buffer holds just the pointer, so
    // the release waits until both sets are done.
    CFDictionaryRef empty = CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                               &kCFTypeDictionaryValueCallBacks);
    switch (id)
    {
      case kAudioUnitProperty_ClassInfo: std::memcpy(buffer.data(), &empty, sizeof(empty)); break;
      case kAudioUnitProperty_MakeConnection:
        reinterpret_cast<AudioUnitConnection*>(buffer.data())->sourceAudioUnit = nullptr;
        break;
      case kAudioUnitProperty_SetRenderCallback:
        *reinterpret_cast<AURenderCallbackStruct*>(buffer.data()) = {nullptr, nullptr};
        break;
      case kAudioUnitProperty_PresentPreset:
        // With 64-bit pointers, byte 4 is padding between the preset number and the name, so the
        // choice of name does not depend on the number.
        reinterpret_cast<AUPreset*>(buffer.data())->presetName = buffer[4] & 1 ? CFSTR("User") : nullptr;
        break;
      default: break;
    }
    plug.SetProperty(id, scope, elem, buffer.data(), claimed);
    // No data but a claimed size that may be non-zero: the plug-in has to answer this with a
    // status as well.
    plug.SetProperty(id, scope, elem, nullptr, claimed);
    CFRelease(empty);
  }

  CheckParameters(plug);
  // Written as a negated comparison so that a NaN sample rate fails too; NaN <= 0.0 would be false
  // and pass.
  if (plug.GetBlockSize() < 1 || plug.GetBlockSize() > 65536 || !(plug.GetSampleRate() > 0.0))
    std::abort();
  return 0;
}
