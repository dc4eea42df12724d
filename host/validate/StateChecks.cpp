// The saved state as a host keeps it: the class-info dictionary and its agreement with
// Info.plist, a round trip between the two entry points, and the states a unit must refuse or
// read in part.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/CF.h"
#include "core/Errors.h"
#include "core/Instance.h"
#include "validate/HostChecks.h"
#include "validate/Session.h"

namespace auhost::validate
{

namespace
{

/** "id 2: 40, expected 250" for every parameter whose value differs. */
void expectValues(CheckOutcome& out, const std::vector<Float32>& got, const std::vector<Float32>& expected,
                  const std::string& when)
{
  for (size_t i = 0; i < expected.size() && i < got.size(); ++i)
    if (std::memcmp(&got[i], &expected[i], sizeof(Float32)) != 0)
      out.expect(false,
                 when + ": parameter " + std::to_string(i) + " is " + text(got[i]) + ", expected " + text(expected[i]));
}

void checkClassInfo(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kFactory);
  const CFRef<CFPropertyListRef> state = unit.classInfo();
  if (!out.expect(state && CFGetTypeID(state.get()) == CFDictionaryGetTypeID(), "the class info is no dictionary"))
    return;
  const auto dict = static_cast<CFDictionaryRef>(state.get());
  const std::pair<const char*, UInt32> numbers[] = {
    {"version", kVersion}, {"type", FourCC("aufx")}, {"subtype", FourCC("Krz2")}, {"manufacturer", FourCC("Vrnh")}};
  for (const auto& [key, expected] : numbers)
  {
    auto number = static_cast<CFNumberRef>(typedValue(dict, key, CFNumberGetTypeID()));
    SInt64 v = -1;
    if (number)
      CFNumberGetValue(number, kCFNumberSInt64Type, &v);
    out.expect(v == expected, std::string("\"") + key + "\" is " + (number ? hex(static_cast<UInt32>(v)) : "missing") +
                                ", expected " + hex(expected));
  }
  auto name = static_cast<CFStringRef>(typedValue(dict, "name", CFStringGetTypeID()));
  out.expect(name && toString(name).empty(), "\"name\" is missing or not empty");
  const std::vector<UInt8> bytes = stateBytes(unit);
  out.expect(bytes.size() == kChunkBytes,
             "\"data\" holds " + std::to_string(bytes.size()) + " bytes, expected " + std::to_string(kChunkBytes));
}

void checkInfoPlistMatchesClassInfo(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kFactory);
  const CFRef<CFPropertyListRef> state = unit.classInfo();
  if (!out.expect(state && CFGetTypeID(state.get()) == CFDictionaryGetTypeID(), "the class info is no dictionary"))
    return;
  const auto dict = static_cast<CFDictionaryRef>(state.get());
  // A host files the unit and its presets under what Info.plist says; the unit takes only
  // presets that carry what its class info says.
  const AudioComponentDescription& desc = ctx.component.desc;
  const std::pair<const char*, UInt32> fields[] = {{"type", desc.componentType},
                                                   {"subtype", desc.componentSubType},
                                                   {"manufacturer", desc.componentManufacturer},
                                                   {"version", ctx.component.version}};
  for (const auto& [key, described] : fields)
  {
    const auto number = static_cast<CFNumberRef>(typedValue(dict, key, CFNumberGetTypeID()));
    SInt64 v = 0;
    if (!out.expect(number && CFNumberGetValue(number, kCFNumberSInt64Type, &v),
                    std::string("the class info has no \"") + key + "\" number"))
      continue;
    const bool isVersion = std::strcmp(key, "version") == 0;
    auto shown = [isVersion](UInt32 code) { return isVersion ? versionText(code) : fourCCText(code); };
    // Stored as signed 32-bit numbers: a code with its top bit set reads back negative.
    const bool fits = v >= INT32_MIN && v <= UINT32_MAX;
    out.expect(fits && static_cast<UInt32>(v) == described,
               std::string("Info.plist gives ") + key + " " + shown(described) + ", the unit's class info " +
                 (fits ? shown(static_cast<UInt32>(v)) : std::to_string(v)));
  }
}

/** Every parameter a quarter (a) or three quarters (b) into its range; switches 0 or 1. */
void applyPattern(Instance& unit, bool b)
{
  for (AudioUnitParameterID id = 0; id < kParameterCount; ++id)
  {
    const ExpectedParameter& e = kParameters[id];
    const Float32 v = e.unit == kCustom ? e.min + (b ? 0.75f : 0.25f) * (e.max - e.min) : (b ? e.max : e.min);
    unit.setParameter(id, v);
  }
}

void checkStateRoundTrip(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance a(ctx.component, EntryPoint::kFactory);
  Instance b(ctx.component, EntryPoint::kComponentEntry);
  applyPattern(a, false);
  a.setParameter(2, 99.5f); // between two steps: kept as it is
  a.setParameter(kTrim, 0.25f);
  const CFRef<CFPropertyListRef> state = a.classInfo();
  b.setClassInfo(state.get(), "restoring the state");
  expectValues(out, parameterValues(b), parameterValues(a), "after the restore");
  const std::vector<UInt8> before = stateBytes(a), after = stateBytes(b);
  out.expect(before.size() == kChunkBytes && before == after, "the restored unit saves other bytes");
}

void checkRefusedStates(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance source(ctx.component, EntryPoint::kFactory);
  Instance target(ctx.component, EntryPoint::kFactory);
  applyPattern(source, false);
  applyPattern(target, true);
  const std::vector<UInt8> kept = stateBytes(target);
  const CFRef<CFPropertyListRef> state = source.classInfo();

  SInt32 foreign = static_cast<SInt32>(FourCC("Abcd"));
  const CFRef<CFNumberRef> foreignCode(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &foreign));
  const CFRef<CFStringRef> notANumber = makeString("Krz2");
  struct Damage
  {
    const char* what;
    const char* key;
    CFTypeRef value; // NULL: the key is removed
  };
  const Damage damages[] = {
    {"a foreign subtype", "subtype", foreignCode.get()},
    {"a foreign manufacturer", "manufacturer", foreignCode.get()},
    {"a foreign type", "type", foreignCode.get()},
    {"a subtype of the wrong type", "subtype", notANumber.get()},
    {"no version", "version", nullptr},
    {"no type", "type", nullptr},
    {"no name", "name", nullptr},
    {"no data", "data", nullptr},
  };
  for (const Damage& d : damages)
  {
    const CFRef<CFMutableDictionaryRef> copy(
      CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(state.get())));
    const CFRef<CFStringRef> key = makeString(d.key);
    if (d.value)
      CFDictionarySetValue(copy.get(), key.get(), d.value);
    else
      CFDictionaryRemoveValue(copy.get(), key.get());
    CFPropertyListRef plist = copy.get();
    const OSStatus status = AudioUnitSetProperty(target.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                                 &plist, sizeof(plist));
    out.expect(status == kAudioUnitErr_InvalidPropertyValue, std::string(d.what) + ": answers " + statusText(status));
    out.expect(stateBytes(target) == kept, std::string(d.what) + ": the refused state changed the unit");
  }
  CFPropertyListRef notADictionary = notANumber.get();
  const OSStatus status = AudioUnitSetProperty(target.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                               &notADictionary, sizeof(notADictionary));
  out.expect(status == kAudioUnitErr_InvalidPropertyValue, "a string for a state: answers " + statusText(status));
}

void checkShortChunks(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance source(ctx.component, EntryPoint::kFactory);
  applyPattern(source, false);
  const std::vector<Float32> sourceValues = parameterValues(source);
  const CFRef<CFPropertyListRef> state = source.classInfo();
  std::vector<UInt8> bytes = stateBytes(source);
  bytes.resize(kChunkBytes + 2, 0xEE); // two bytes past the end for the long case

  for (size_t size : {0u, 8u, 12u, 100u, 140u, 190u})
  {
    Instance target(ctx.component, EntryPoint::kFactory);
    applyPattern(target, true);
    target.setParameter(11, 1); // so that a reset of the reserved index shows
    const std::vector<Float32> kept = parameterValues(target);

    // Values read in full come from the chunk, the first one cut short becomes 0 fitted to
    // its range, and the rest keep their values; without the editor part nothing is read.
    std::vector<Float32> expected = kept;
    if (size >= 12)
    {
      const size_t complete = std::min<size_t>((size - 12) / 8, kParameterCount);
      for (size_t i = 0; i < complete; ++i)
        expected[i] = sourceValues[i];
      if (complete < kParameterCount)
        expected[complete] = std::clamp(0.f, kParameters[complete].min, kParameters[complete].max);
    }

    const CFRef<CFMutableDictionaryRef> copy(
      CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(state.get())));
    const CFRef<CFDataRef> data(CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(size)));
    const CFRef<CFStringRef> key = makeString("data");
    CFDictionarySetValue(copy.get(), key.get(), data.get());
    CFPropertyListRef plist = copy.get();
    const OSStatus status = AudioUnitSetProperty(target.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                                 &plist, sizeof(plist));
    const std::string when = std::to_string(size) + " bytes";
    if (out.expect(status == noErr, when + ": answers " + statusText(status)))
      expectValues(out, parameterValues(target), expected, when);
  }
}

} // namespace

std::vector<Check> stateChecks()
{
  return {
    {"class-info dictionary", checkClassInfo},
    {"Info.plist agrees with the class info", checkInfoPlistMatchesClassInfo},
    {"state round trip", checkStateRoundTrip},
    {"foreign and incomplete states refused", checkRefusedStates},
    {"short state chunks", checkShortChunks},
  };
}

} // namespace auhost::validate
