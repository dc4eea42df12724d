// Class-info dictionaries built from the input (the right keys with values of any type, and
// foreign keys), and raw property-list bytes, through the class-info property set: only the
// documented statuses, and the instance working afterwards.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <CoreFoundation/CoreFoundation.h>

#include "FuzzPlug.h"
#include "KORVAConfig.h"

namespace korva::fuzz
{

namespace
{

// The key is drawn apart from the value's type, so "version" may hold an array and "data" a
// number. "x" is the foreign key.
const char* const kKeys[] = {"version", "type", "subtype", "manufacturer", "name", "data", "render-quality", "x"};
// The unit's own type, subtype, manufacturer and version, for values that pass the first checks.
const SInt32 kCodes[] = {static_cast<SInt32>(FourCC(kAUTypeCode)), static_cast<SInt32>(FourCC(kUniqueIDCode)),
                         static_cast<SInt32>(FourCC(kMfrIDCode)), kVersion, 0};

// The caller owns one reference to the result and releases it after storing it.
CFTypeRef MakeValue(FuzzedDataProvider& in)
{
  switch (in.ConsumeIntegralInRange<int>(0, 6))
  {
    case 0:
    {
      // Random 32-bit numbers alone would almost never equal one of the unit's codes, so a coin
      // flip offers those codes directly.
      SInt32 v = in.ConsumeBool() ? in.PickValueInArray(kCodes) : in.ConsumeIntegral<SInt32>();
      return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    }
    case 1:
    {
      double v = in.ConsumeFloatingPoint<double>();
      return CFNumberCreate(nullptr, kCFNumberDoubleType, &v);
    }
    case 2:
    {
      const std::string s = in.ConsumeRandomLengthString(200);
      return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s.data()), static_cast<CFIndex>(s.size()),
                                     kCFStringEncodingUTF8, false);
    }
    case 3:
    {
      // The provider returns fewer bytes than asked for when the input runs out, so the length
      // below comes from the vector.
      const std::vector<uint8_t> b = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 400));
      return CFDataCreate(nullptr, b.data(), static_cast<CFIndex>(b.size()));
    }
    // The two booleans are shared constants; the retain balances the caller's CFRelease.
    case 4: return CFRetain(in.ConsumeBool() ? kCFBooleanTrue : kCFBooleanFalse);
    case 5: return CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    default:
      return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                &kCFTypeDictionaryValueCallBacks);
  }
}

} // namespace

} // namespace korva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  using namespace korva::fuzz;
  iplug::IPlugAU& plug = Plug();
  FuzzedDataProvider in(data, size);

  CFPropertyListRef state = nullptr;
  if (in.ConsumeBool())
  {
    // Raw bytes, as a preset file would bring them.
    const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    CFDataRef raw = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    // Bytes that are no property list leave state null, and that null still goes to SetProperty
    // below as a case of its own.
    state = CFPropertyListCreateWithData(nullptr, raw, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(raw);
  }
  else
  {
    CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const int n = in.ConsumeIntegralInRange<int>(0, 10);
    // Up to ten draws from eight keys can repeat a key; CFDictionarySetValue then replaces the
    // earlier value, so the last one counts. The dictionary retains key and value, which is why
    // both are released in each round.
    for (int i = 0; i < n; ++i)
    {
      CFStringRef key = CFStringCreateWithCString(nullptr, in.PickValueInArray(kKeys), kCFStringEncodingUTF8);
      CFTypeRef value = MakeValue(in);
      CFDictionarySetValue(dict, key, value);
      CFRelease(value);
      CFRelease(key);
    }
    state = dict;
  }

  // The property's data is the reference itself, so the call gets the address of state and the
  // size of a pointer.
  const OSStatus status =
    plug.SetProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof(state));
  if (status != noErr && status != kAudioUnitErr_InvalidPropertyValue)
    std::abort();
  if (state)
    CFRelease(state);

  // Runs after a refused set too: a dictionary turned down halfway must not leave a parameter out
  // of range.
  CheckParameters(plug);
  CFPropertyListRef saved = nullptr;
  UInt32 sz = sizeof(saved);
  // A successful get hands over a reference, released below; success with a null dictionary counts
  // as a failure.
  if (plug.GetProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved, &sz) != noErr || !saved)
    std::abort();
  CFRelease(saved);
  return 0;
}
