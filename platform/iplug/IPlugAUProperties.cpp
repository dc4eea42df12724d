// The Audio Unit wrapper's properties and its class-info state.
#include "IPlugAU.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <CoreFoundation/CFPlatformLockObserver.h>
#include <CoreFoundation/CoreFoundation.h>

namespace iplug
{

namespace
{

// The largest slice SetProperty accepts, inclusive: 65536 frames pass and 65537 are refused before
// any buffer is resized.
constexpr UInt32 kMaxFramesPerSliceLimit = 1u << 16;
constexpr size_t kPresetNameBytes = 64; // the restored name's field, terminator included

// GetState writes this code under the type key and SetState compares against it, so changing the
// mapping for a plug-in type makes that plug-in reject state it saved earlier.
UInt32 AUComponentType(EIPlugPluginType type)
{
  switch (type)
  {
    case kInstrument: return kAudioUnitType_MusicDevice;
    case kMIDIEffect: return kAudioUnitType_MIDIProcessor;
    default: return kAudioUnitType_Effect;
  }
}

// Follows the Core Foundation Create rule: the caller owns the string and must release it or hand
// that ownership on, as GetProperty does with the strings it returns. A null pointer becomes an
// empty string.
CFStringRef MakeCFString(const char* str)
{
  return CFStringCreateWithCString(kCFAllocatorDefault, str ? str : "", kCFStringEncodingUTF8);
}

// The dictionary must have been created with the CFType callbacks, as in GetState. They retain the
// key and the number, which is why both local references are released straight after the
// insertion.
void AddSInt32(CFMutableDictionaryRef dict, const char* key, SInt32 value)
{
  CFStringRef k = MakeCFString(key);
  CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
  CFDictionarySetValue(dict, k, n);
  CFRelease(n);
  CFRelease(k);
}

/** The value under `key` when it is of type `typeID`, else nullptr. */
CFTypeRef GetTyped(CFDictionaryRef dict, const char* key, CFTypeID typeID)
{
  // The value found is borrowed, because CFDictionaryGetValue adds no reference. It must not be
  // released by the caller and is usable only while the dictionary holds it. Only the temporary
  // key is owned here.
  CFStringRef k = MakeCFString(key);
  CFTypeRef value = CFDictionaryGetValue(dict, k);
  CFRelease(k);
  return value && CFGetTypeID(value) == typeID ? value : nullptr;
}

// False covers a missing key, a value of another type and a number that does not fit 32 bits:
// 5000000000 is refused, not wrapped. CFNumberGetValue may still write an approximation in that
// last case, so callers must test the result before using `out`.
bool GetSInt32(CFDictionaryRef dict, const char* key, SInt32& out)
{
  auto number = static_cast<CFNumberRef>(GetTyped(dict, key, CFNumberGetTypeID()));
  return number && CFNumberGetValue(number, kCFNumberSInt32Type, &out);
}

/** UTF-8 text cut to fit `maxBytes` with its terminator, never inside a character. */
std::string FitUTF8(std::string text, size_t maxBytes)
{
  if (text.size() < maxBytes)
    return text;
  // The byte at `end` is the first one dropped, so the cut is clean when that byte starts a
  // character. With a limit of 64 and a three-byte character at bytes 61 to 63, `end` starts at
  // 63, steps back over two continuation bytes to 61, and 61 bytes remain.
  size_t end = maxBytes - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  text.resize(end);
  return text;
}

std::string ToUTF8(CFStringRef str)
{
  // The maximum is a worst case for the string's UTF-16 length, plus one for the terminator, so
  // the buffer is usually too long. The later resize to strlen trims it, which also ends the text
  // at an embedded NUL. A failed conversion yields an empty string.
  const CFIndex max = CFStringGetMaximumSizeForEncoding(CFStringGetLength(str), kCFStringEncodingUTF8) + 1;
  std::string buf(static_cast<size_t>(max > 0 ? max : 1), '\0');
  if (!CFStringGetCString(str, buf.data(), max, kCFStringEncodingUTF8))
    return {};
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

// The parameter's type decides first, and only a double reaches the switch on its unit. An enum
// labelled as a frequency is therefore reported as Indexed, not Hertz.
AudioUnitParameterUnit AUUnit(const IParam& p)
{
  switch (p.Type())
  {
    case IParam::kTypeNone: return kAudioUnitParameterUnit_Generic;
    case IParam::kTypeBool: return kAudioUnitParameterUnit_Boolean;
    case IParam::kTypeInt:
    case IParam::kTypeEnum: return kAudioUnitParameterUnit_Indexed;
    case IParam::kTypeDouble: break;
  }
  switch (p.Unit())
  {
    case IParam::kUnitPercentage: return kAudioUnitParameterUnit_Percent;
    case IParam::kUnitSeconds: return kAudioUnitParameterUnit_Seconds;
    case IParam::kUnitMilliseconds: return kAudioUnitParameterUnit_Milliseconds;
    case IParam::kUnitSamples: return kAudioUnitParameterUnit_SampleFrames;
    case IParam::kUnitDB: return kAudioUnitParameterUnit_Decibels;
    case IParam::kUnitLinearGain: return kAudioUnitParameterUnit_LinearGain;
    case IParam::kUnitFrequency: return kAudioUnitParameterUnit_Hertz;
    case IParam::kUnitOctaves: return kAudioUnitParameterUnit_Octaves;
    // GetProperty fills unitName only when it sees CustomUnit, so a custom unit with an empty
    // label is reported as Generic rather than as a custom unit with a blank name.
    case IParam::kUnitCustom:
      return p.GetLabelForHost()[0] ? kAudioUnitParameterUnit_CustomUnit : kAudioUnitParameterUnit_Generic;
    default: return kAudioUnitParameterUnit_Generic;
  }
}

bool IsIOScope(AudioUnitScope scope) { return scope == kAudioUnitScope_Input || scope == kAudioUnitScope_Output; }

} // namespace

// Scope and element rules, then the size and writability of each property; with a buffer,
// its value. Properties that create an object give the caller ownership of it.
OSStatus IPlugAU::GetPropertyInfo(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem,
                                  UInt32* outDataSize, Boolean* outWritable)
{
  // Both results are gathered in locals and copied out only after the switch has succeeded, so a
  // failing query leaves the caller's variables untouched. Writable stays false unless a case
  // passes true through `accept`.
  UInt32 size = 0;
  Boolean writable = false;

  // The scope is tested before the element, so a request wrong in both gets InvalidScope. Only
  // element 0 exists for the properties that pass through here, which agrees with the element
  // count of 1 that GetProperty reports.
  auto accept = [&](bool scopeFits, UInt32 s, bool w) -> OSStatus {
    if (!scopeFits)
      return kAudioUnitErr_InvalidScope;
    if (elem != 0)
      return kAudioUnitErr_InvalidElement;
    size = s;
    writable = w;
    return noErr;
  };
  auto global = [&](UInt32 s, bool w) { return accept(scope == kAudioUnitScope_Global, s, w); };
  auto io = [&](UInt32 s, bool w, bool globalToo) {
    return accept(IsIOScope(scope) || (globalToo && scope == kAudioUnitScope_Global), s, w);
  };

  // Global scope, the element naming a parameter.
  auto ofParameter = [&](UInt32 s) -> OSStatus {
    if (scope != kAudioUnitScope_Global)
      return kAudioUnitErr_InvalidScope;
    // The element is a parameter index here, so the element 0 rule of `accept` cannot apply.
    // GetProperty dereferences GetParam for these properties without a test of its own and depends
    // on this check having passed.
    if (!GetParam(static_cast<int>(elem)))
      return kAudioUnitErr_InvalidParameter;
    size = s;
    return noErr;
  };

  OSStatus status = noErr;
  switch (prop)
  {
    case kIPlugObjectPropertyID: size = sizeof(void*); break; // any scope, any element
    case kAudioUnitProperty_ClassInfo: status = global(sizeof(CFPropertyListRef), true); break;
    case kAudioUnitProperty_MakeConnection:
      // The scope is tested here first because `io` alone would also let the output scope through,
      // and a source can be attached only to the input.
      status =
        scope == kAudioUnitScope_Input ? io(sizeof(AudioUnitConnection), true, false) : kAudioUnitErr_InvalidScope;
      break;
    case kAudioUnitProperty_SetRenderCallback:
      status =
        scope == kAudioUnitScope_Input ? io(sizeof(AURenderCallbackStruct), true, false) : kAudioUnitErr_InvalidScope;
      break;
    case kAudioUnitProperty_SampleRate: status = io(sizeof(Float64), true, true); break;
    case kAudioUnitProperty_StreamFormat: status = io(sizeof(AudioStreamBasicDescription), true, false); break;
    case kAudioUnitProperty_ParameterList:
      // Parameters exist in the global scope only. The input and output scopes are still valid
      // questions and succeed with a size of 0, meaning an empty list, while other scopes are an
      // error.
      if (scope == kAudioUnitScope_Global)
        size = static_cast<UInt32>(NParams() * sizeof(AudioUnitParameterID));
      else if (!IsIOScope(scope))
        status = kAudioUnitErr_InvalidScope;
      break;
    case kAudioUnitProperty_ParameterInfo: status = ofParameter(sizeof(AudioUnitParameterInfo)); break;
    case kAudioUnitProperty_ParameterValueStrings:
      status = ofParameter(sizeof(CFArrayRef));
      // The status must be tested first, since GetParam returns null for an element that
      // `ofParameter` has just refused. A parameter without display texts has no list to offer, so
      // the property counts as unsupported for it.
      if (status == noErr && GetParam(static_cast<int>(elem))->NDisplayTexts() == 0)
        status = kAudioUnitErr_InvalidProperty;
      break;
    case kAudioUnitProperty_ElementCount:
      if (scope != kAudioUnitScope_Global && !IsIOScope(scope))
        status = kAudioUnitErr_InvalidScope;
      size = sizeof(UInt32);
      break;
    case kAudioUnitProperty_Latency: status = global(sizeof(Float64), false); break;
    case kAudioUnitProperty_TailTime: status = global(sizeof(Float64), false); break;
    case kAudioUnitProperty_SupportedNumChannels:
      status = global(static_cast<UInt32>(NIOConfigs() * sizeof(AUChannelInfo)), false);
      break;
    case kAudioUnitProperty_MaximumFramesPerSlice: status = global(sizeof(UInt32), true); break;
    case kAudioUnitProperty_BypassEffect: status = global(sizeof(UInt32), true); break;
    case kAudioUnitProperty_LastRenderError: status = global(sizeof(OSStatus), false); break;
    case kAudioUnitProperty_FactoryPresets: status = global(sizeof(CFArrayRef), false); break;
    case kAudioUnitProperty_PresentPreset: status = global(sizeof(AUPreset), true); break;
    case kAudioUnitProperty_ParameterStringFromValue:
      status = global(sizeof(AudioUnitParameterStringFromValue), false);
      break;
    case kAudioUnitProperty_ParameterValueFromString:
      status = global(sizeof(AudioUnitParameterValueFromString), false);
      break;
    case kAudioUnitProperty_CocoaUI:
      status = HasUI() ? global(sizeof(AudioUnitCocoaViewInfo), false) : kAudioUnitErr_InvalidProperty;
      break;
    default: status = kAudioUnitErr_InvalidProperty; break;
  }

  if (status != noErr)
    return status;
  if (outDataSize)
    *outDataSize = size;
  if (outWritable)
    *outWritable = writable;
  return noErr;
}

OSStatus IPlugAU::GetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem, void* outData,
                              UInt32* ioDataSize)
{
  if (!ioDataSize)
    return kAudio_ParamError;

  UInt32 size = 0;
  // This call applies all scope, element and parameter rules, so the cases below can use `scope`
  // and `elem` without repeating them. It also gives the exact byte count that the array cases
  // rely on to stay within the buffer.
  if (const OSStatus status = GetPropertyInfo(prop, scope, elem, &size, nullptr); status != noErr)
    return status;
  // A null buffer is a size query: the caller gets the byte count and success, and can then
  // allocate and ask again.
  if (!outData)
  {
    *ioDataSize = size;
    return noErr;
  }
  // A larger buffer is accepted and the size is then lowered to the bytes really used. SetProperty
  // is stricter and wants an exact match.
  if (*ioDataSize < size)
    return kAudioUnitErr_InvalidPropertyValue;
  *ioDataSize = size;

  switch (prop)
  {
    case kIPlugObjectPropertyID: *static_cast<void**>(outData) = this; break;
    case kAudioUnitProperty_ClassInfo: *static_cast<CFPropertyListRef*>(outData) = GetState(); break;
    case kAudioUnitProperty_MakeConnection:
      *static_cast<AudioUnitConnection*>(outData) = mInput.Read().connection;
      break;
    case kAudioUnitProperty_SetRenderCallback:
      *static_cast<AURenderCallbackStruct*>(outData) = mInput.Read().callback;
      break;
    case kAudioUnitProperty_SampleRate: *static_cast<Float64*>(outData) = GetSampleRate(); break;
    case kAudioUnitProperty_StreamFormat:
      StreamFormat(scope, *static_cast<AudioStreamBasicDescription*>(outData));
      break;
    case kAudioUnitProperty_ParameterList:
    {
      // Parameter IDs are simply the indices 0 to NParams() - 1, which is why other cases can cast
      // an ID or an element straight to an index. In the input and output scopes `size` is 0 and
      // the loop writes nothing.
      auto* ids = static_cast<AudioUnitParameterID*>(outData);
      for (UInt32 i = 0; i < size / sizeof(AudioUnitParameterID); ++i)
        ids[i] = i;
      break;
    }
    case kAudioUnitProperty_ParameterInfo:
    {
      const IParam& p = *GetParam(static_cast<int>(elem));
      AudioUnitParameterInfo info;
      // Clearing the whole structure leaves the fields that are not set below, such as unitName
      // for a standard unit, as null or zero instead of stack contents.
      std::memset(&info, 0, sizeof(info));
      std::snprintf(info.name, sizeof(info.name), "%s", p.GetName());
      info.cfNameString = MakeCFString(p.GetName());
      info.unit = AUUnit(p);
      if (info.unit == kAudioUnitParameterUnit_CustomUnit)
        info.unitName = MakeCFString(p.GetLabelForHost());
      info.minValue = static_cast<AudioUnitParameterValue>(p.GetMin());
      info.maxValue = static_cast<AudioUnitParameterValue>(p.GetMax());
      info.defaultValue = static_cast<AudioUnitParameterValue>(p.GetDefault());
      // CFNameRelease tells the host that it must release the name string created above. Without
      // that flag each query would leak one string.
      info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                   kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
      if (p.NDisplayTexts() > 0)
        info.flags |= kAudioUnitParameterFlag_ValuesHaveStrings;
      *static_cast<AudioUnitParameterInfo*>(outData) = info;
      break;
    }
    case kAudioUnitProperty_ParameterValueStrings:
    {
      const IParam& p = *GetParam(static_cast<int>(elem));
      CFMutableArrayRef strings = CFArrayCreateMutable(kCFAllocatorDefault, p.NDisplayTexts(), &kCFTypeArrayCallBacks);
      for (int i = 0; i < p.NDisplayTexts(); ++i)
      {
        CFStringRef s = MakeCFString(p.GetDisplayTextAtIdx(i));
        // The array's callbacks retain each string, so the local reference has to be dropped. The
        // array itself goes to the caller, who releases it and the strings with it.
        CFArrayAppendValue(strings, s);
        CFRelease(s);
      }
      *static_cast<CFArrayRef*>(outData) = strings;
      break;
    }
    case kAudioUnitProperty_ElementCount: *static_cast<UInt32*>(outData) = 1; break;
    case kAudioUnitProperty_Latency:
      *static_cast<Float64*>(outData) = static_cast<Float64>(GetLatency()) / GetSampleRate();
      break;
    case kAudioUnitProperty_TailTime: *static_cast<Float64*>(outData) = 0.0; break;
    case kAudioUnitProperty_SupportedNumChannels:
    {
      auto* info = static_cast<AUChannelInfo*>(outData);
      // One pair of 16-bit counts is written per configuration, at four bytes each: configurations
      // 1 in, 1 out and 2 in, 2 out fill 8 bytes, the size GetPropertyInfo computed from the same
      // NIOConfigs().
      for (int i = 0; i < NIOConfigs(); ++i)
        info[i] = AUChannelInfo{static_cast<SInt16>(GetIOConfig(i).nIn), static_cast<SInt16>(GetIOConfig(i).nOut)};
      break;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
      *static_cast<UInt32*>(outData) = static_cast<UInt32>(GetBlockSize());
      break;
    case kAudioUnitProperty_BypassEffect: *static_cast<UInt32*>(outData) = mBypassProperty ? 1 : 0; break;
    case kAudioUnitProperty_LastRenderError:
      *static_cast<OSStatus*>(outData) = mLastRenderError.load(std::memory_order_relaxed);
      break;
    case kAudioUnitProperty_FactoryPresets:
      // No factory presets: the slots nothing filled are pruned when the instance opens.
      *static_cast<CFArrayRef*>(outData) = CFArrayCreate(kCFAllocatorDefault, nullptr, 0, nullptr);
      break;
    case kAudioUnitProperty_PresentPreset:
    {
      // The name is the caller's to release.
      AUPreset preset{};
      // A stored user preset takes priority, and Get has already retained its name for the caller.
      // If none is stored, the current preset is reported with a newly created name, so the caller
      // releases the name in either case. The number is -1 when there are no presets at all.
      if (!mUserPreset.Get(preset.presetNumber, preset.presetName))
      {
        const int idx = GetCurrentPresetIdx();
        preset = AUPreset{NPresets() > 0 ? idx : -1, MakeCFString(GetPresetName(idx))};
      }
      *static_cast<AUPreset*>(outData) = preset;
      break;
    }
    case kAudioUnitProperty_ParameterStringFromValue:
    {
      // The buffer is input as well as output here: the caller fills in the parameter ID and an
      // optional value pointer, and the answer goes into the same structure. A null inValue asks
      // for the text of the parameter's current value.
      auto& request = *static_cast<AudioUnitParameterStringFromValue*>(outData);
      const IParam* p = GetParam(static_cast<int>(request.inParamID));
      if (!p)
        return kAudioUnitErr_InvalidParameter;
      WDL_String display;
      p->GetDisplay(request.inValue ? static_cast<double>(*request.inValue) : p->Value(), false, display);
      request.outString = MakeCFString(display.Get());
      break;
    }
    case kAudioUnitProperty_ParameterValueFromString:
    {
      auto& request = *static_cast<AudioUnitParameterValueFromString*>(outData);
      const IParam* p = GetParam(static_cast<int>(request.inParamID));
      if (!p || !request.inString)
        return kAudioUnitErr_InvalidParameter;
      const std::string text = ToUTF8(request.inString);
      double value = 0.0;
      // Display texts are tried before numbers, so a label that looks like a number maps to its
      // assigned value. Otherwise strtod reads the leading number and ignores what follows: "12.5
      // dB" gives 12.5, while "abc" consumes nothing and is refused. Constrain then fits the value
      // to the parameter.
      if (!p->MapDisplayText(text.c_str(), &value))
      {
        char* end = nullptr;
        value = std::strtod(text.c_str(), &end);
        // "inf" (or a number too big for a double) is fitted like any other out-of-range value.
        if (end == text.c_str() || std::isnan(value))
          return kAudioUnitErr_InvalidPropertyValue;
      }
      request.outValue = static_cast<AudioUnitParameterValue>(p->Constrain(value));
      break;
    }
    case kAudioUnitProperty_CocoaUI:
    {
      CFStringRef bundleID = MakeCFString(GetBundleID());
      // The bundle reference is borrowed and must not be released. The URL copied from it and the
      // class name string below are new objects that pass to the caller.
      CFBundleRef bundle = CFBundleGetBundleWithIdentifier(bundleID);
      CFRelease(bundleID);
      if (!bundle)
        return kAudioUnitErr_InvalidProperty;
      auto& view = *static_cast<AudioUnitCocoaViewInfo*>(outData);
      view.mCocoaAUViewBundleLocation = CFBundleCopyBundleURL(bundle);
      view.mCocoaAUViewClass[0] = MakeCFString(GetCocoaViewFactoryClassName());
      break;
    }
    default: return kAudioUnitErr_InvalidProperty;
  }
  return noErr;
}

void IPlugAU::StreamFormat(AudioUnitScope scope, AudioStreamBasicDescription& asbd) const noexcept
{
  // Non-interleaved 32-bit float in native little-endian order, the same layout SetProperty
  // demands, so a format read from here can be written back. Only the channel count depends on the
  // scope.
  const UInt32 nChannels = scope == kAudioUnitScope_Input ? mIn.Channels() : mOut.Channels();
  FillOutASBDForLPCM(asbd, GetSampleRate(), nChannels, 32, 32, true, false, true);
}

OSStatus IPlugAU::SetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem, const void* inData,
                              UInt32 inDataSize)
{
  UInt32 size = 0;
  Boolean writable = false;
  // Checks run from the property's own rules to the caller's data, so a read-only property is
  // reported as not writable even when the data pointer is null. After them each case may cast
  // `inData`, which is known to be present and of the exact size.
  if (const OSStatus status = GetPropertyInfo(prop, scope, elem, &size, &writable); status != noErr)
    return status;
  if (!writable)
    return kAudioUnitErr_PropertyNotWritable;
  if (!inData)
    return kAudio_ParamError;
  if (inDataSize != size)
    return kAudioUnitErr_InvalidPropertyValue;
  // A reconfiguration from inside this unit's own render would wait for itself.
  if (mGate.IsRendering())
    return kAudioUnitErr_CannotDoInCurrentContext;

  switch (prop)
  {
    case kAudioUnitProperty_ClassInfo:
    {
      if (const OSStatus status = SetState(*static_cast<const CFPropertyListRef*>(inData)); status != noErr)
        return status;
      break;
    }
    // The input has one source: a connection or a callback replaces the other, and either set
    // to null leaves the input unconnected.
    case kAudioUnitProperty_MakeConnection:
    {
      const auto& connection = *static_cast<const AudioUnitConnection*>(inData);
      // A unit pulling its own output would render itself from inside its own render.
      if (connection.sourceAudioUnit && connection.sourceAudioUnit == mCI)
        return kAudioUnitErr_InvalidPropertyValue;
      // The hold lasts until the end of this case's block, so it is already released when the
      // listeners are notified after the switch. The other cases that take one follow the same
      // order.
      RenderGate::Reconfigure hold(mGate);
      mInput.Set({{nullptr, nullptr}, connection});
      break;
    }
    case kAudioUnitProperty_SetRenderCallback:
    {
      RenderGate::Reconfigure hold(mGate);
      mInput.Set({*static_cast<const AURenderCallbackStruct*>(inData), {nullptr, 0, 0}});
      break;
    }
    case kAudioUnitProperty_SampleRate:
    {
      const Float64 rate = *static_cast<const Float64*>(inData);
      // Written as a negated comparison so that NaN, for which every comparison is false, is
      // refused along with zero and negative rates. Infinity passes that test and needs isfinite.
      if (!(rate > 0.0) || !std::isfinite(rate))
        return kAudioUnitErr_InvalidPropertyValue;
      RenderGate::Reconfigure hold(mGate);
      SetSampleRate(rate);
      OnReset();
      break;
    }
    case kAudioUnitProperty_StreamFormat:
    {
      const auto& asbd = *static_cast<const AudioStreamBasicDescription*>(inData);
      const UInt32 needed = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
      // In a non-interleaved format the bytes per frame describe a single channel, so the value is
      // 4 even for stereo. The channel count must lie between 1 and the most channels the plug-in
      // has in that direction.
      if (asbd.mFormatID != kAudioFormatLinearPCM || (asbd.mFormatFlags & needed) != needed ||
          (asbd.mFormatFlags & kAudioFormatFlagIsBigEndian) || asbd.mBitsPerChannel != 32 ||
          asbd.mBytesPerFrame != sizeof(float) || asbd.mChannelsPerFrame < 1 ||
          asbd.mChannelsPerFrame > static_cast<UInt32>(MaxNChannels(scope == kAudioUnitScope_Input ? kInput : kOutput)))
        return kAudioUnitErr_FormatNotSupported;
      if (!(asbd.mSampleRate > 0.0) || !std::isfinite(asbd.mSampleRate))
        return kAudioUnitErr_InvalidPropertyValue;
      BusFormat& bus = scope == kAudioUnitScope_Input ? mIn : mOut;
      // Only a change of channel count is barred while initialized. Setting the same count with a
      // different sample rate is still accepted.
      if (IsInitialized() && asbd.mChannelsPerFrame != bus.Channels())
        return kAudioUnitErr_Initialized;
      RenderGate::Reconfigure hold(mGate);
      bus.SetChannels(asbd.mChannelsPerFrame);
      SetSampleRate(asbd.mSampleRate); // a new rate through the format does not reset
      UpdateConnections();
      break;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
    {
      const UInt32 frames = *static_cast<const UInt32*>(inData);
      if (frames == 0 || frames > kMaxFramesPerSliceLimit)
        return kAudioUnitErr_InvalidPropertyValue;
      RenderGate::Reconfigure hold(mGate);
      try
      {
        ResizeBuffers(static_cast<int>(frames));
      }
      catch (const std::bad_alloc&)
      {
        ResizeBuffers(GetBlockSize());
        return kAudioUnitErr_InvalidPropertyValue;
      }
      OnReset();
      break;
    }
    case kAudioUnitProperty_BypassEffect:
    {
      const bool bypass = *static_cast<const UInt32*>(inData) != 0;
      RenderGate::Reconfigure hold(mGate);
      mBypassProperty = bypass;
      OnReset();
      break;
    }
    case kAudioUnitProperty_PresentPreset:
    {
      const auto& preset = *static_cast<const AUPreset*>(inData);
      // The sign of the number selects the meaning: negative is a user preset, which is only
      // remembered here, and zero or above is an index to restore. Success with an index clears
      // the remembered user preset, so a later read reports the current preset again.
      if (preset.presetNumber < 0)
      {
        // A user preset: the host restores its state itself; the unit keeps its number and name.
        if (!preset.presetName || CFGetTypeID(preset.presetName) != CFStringGetTypeID())
          return kAudioUnitErr_InvalidPropertyValue;
        mUserPreset.Set(preset.presetNumber, preset.presetName);
        break;
      }
      if (!RestorePreset(static_cast<int>(preset.presetNumber)))
        return kAudioUnitErr_InvalidPropertyValue;
      mUserPreset.Set(0, nullptr);
      OnRestoreState();
      break;
    }
    default: return kAudioUnitErr_InvalidProperty;
  }

  // Reached only when a case completes, since each refusal returns earlier. Listeners are
  // therefore not told of a change that was rejected.
  NotifyPropertyListeners(prop, scope, elem);
  return noErr;
}

IPlugAU::UserPreset::~UserPreset()
{
  if (mName)
    CFRelease(mName);
}

void IPlugAU::UserPreset::Set(SInt32 number, CFStringRef name) noexcept
{
  // The new name is retained before the old one is released, so setting the string already held
  // cannot destroy it. A null name means that no user preset is set, whatever the number.
  if (name)
    CFRetain(name);
  CFStringRef replaced = nullptr;
  {
    CFPlatformLockWillAcquire(&mMutex);
    std::lock_guard<std::mutex> lock(mMutex);
    replaced = mName;
    mName = name;
    mNumber = number;
  }
  // The old name is released after the lock is gone, so a string's destruction does not run while
  // the mutex is held.
  if (replaced)
    CFRelease(replaced);
}

bool IPlugAU::UserPreset::Get(SInt32& number, CFStringRef& name) const noexcept
{
  CFPlatformLockWillAcquire(&mMutex);
  std::lock_guard<std::mutex> lock(mMutex);
  if (!mName)
    return false;
  // The name is retained while the lock is still held. Otherwise a concurrent Set could release
  // the string between reading the pointer and retaining it. The caller owns the added reference,
  // and on false both outputs are left as they were.
  number = mNumber;
  name = static_cast<CFStringRef>(CFRetain(mName));
  return true;
}

// Returns a new dictionary that the caller owns. The four identifying numbers and the name are
// entries SetState insists on, so the two methods must change together.
CFDictionaryRef IPlugAU::GetState()
{
  CFMutableDictionaryRef dict =
    CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  AddSInt32(dict, kAUPresetVersionKey, GetPluginVersion(false));
  AddSInt32(dict, kAUPresetTypeKey, static_cast<SInt32>(AUComponentType(GetPluginType())));
  AddSInt32(dict, kAUPresetSubtypeKey, GetUniqueID());
  AddSInt32(dict, kAUPresetManufacturerKey, GetMfrID());

  CFStringRef nameKey = MakeCFString(kAUPresetNameKey);
  CFStringRef name = MakeCFString(GetPresetName(GetCurrentPresetIdx()));
  CFDictionarySetValue(dict, nameKey, name);
  CFRelease(name);
  CFRelease(nameKey);

  IByteChunk chunk;
  // When serialization fails the data entry is left out and the dictionary is still returned, but
  // SetState will not accept one without data.
  if (SerializeState(chunk))
  {
    CFStringRef dataKey = MakeCFString(kAUPresetDataKey);
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, chunk.GetData(), chunk.Size());
    CFDictionarySetValue(dict, dataKey, data);
    CFRelease(data);
    CFRelease(dataKey);
  }
  return dict;
}

OSStatus IPlugAU::SetState(CFPropertyListRef state)
{
  if (!state || CFGetTypeID(state) != CFDictionaryGetTypeID())
    return kAudioUnitErr_InvalidPropertyValue;
  auto dict = static_cast<CFDictionaryRef>(state);

  SInt32 version = 0, type = 0, subtype = 0, manufacturer = 0;
  auto name = static_cast<CFStringRef>(GetTyped(dict, kAUPresetNameKey, CFStringGetTypeID()));
  // All four numbers and the name must be present with the right types before anything is changed.
  // The version has to exist, but its value is not compared with the plug-in's own.
  if (!GetSInt32(dict, kAUPresetVersionKey, version) || !GetSInt32(dict, kAUPresetTypeKey, type) ||
      !GetSInt32(dict, kAUPresetSubtypeKey, subtype) || !GetSInt32(dict, kAUPresetManufacturerKey, manufacturer) ||
      !name)
    return kAudioUnitErr_InvalidPropertyValue;

  // The type was stored as a signed 32-bit number, so it is cast back to unsigned before
  // comparing. State from another plug-in or manufacturer stops here, before any preset or
  // parameter is touched.
  if (static_cast<UInt32>(type) != AUComponentType(GetPluginType()) || subtype != GetUniqueID() ||
      manufacturer != GetMfrID())
    return kAudioUnitErr_InvalidPropertyValue;

  // Selecting the preset comes before unserializing, so the saved data has the last word over the
  // preset's values. The remembered user preset is dropped only if a preset of that name was
  // restored.
  if (RestorePreset(FitUTF8(ToUTF8(name), kPresetNameBytes).c_str()))
    mUserPreset.Set(0, nullptr);

  auto data = static_cast<CFDataRef>(GetTyped(dict, kAUPresetDataKey, CFDataGetTypeID()));
  if (!data)
    return kAudioUnitErr_InvalidPropertyValue;

  IByteChunk chunk;
  chunk.PutBytes(CFDataGetBytePtr(data), static_cast<int>(CFDataGetLength(data)));
  // A result of 0 counts as failure, because reading begins at position 0 and success is expected
  // to move past it. OnRestoreState runs only after the data has been accepted.
  if (UnserializeState(chunk, 0) == 0)
    return kAudioUnitErr_InvalidPropertyValue;

  OnRestoreState();
  return noErr;
}

} // namespace iplug
