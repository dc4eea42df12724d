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
#include "core/StateChunk.h"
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
  // The comparison is by bits, so -0 differs from 0 and a NaN equals only the same NaN. The number
  // in the message is the position in the declared list, not the parameter's ID; both lists must
  // be read from the same DeclaredParameters for the positions to match.
  for (size_t i = 0; i < expected.size() && i < got.size(); ++i)
    if (std::memcmp(&got[i], &expected[i], sizeof(Float32)) != 0)
      out.expect(false,
                 when + ": parameter " + std::to_string(i) + " is " + text(got[i]) + ", expected " + text(expected[i]));
}

/** Whether a class-info dictionary holds `code` as its type, subtype or manufacturer. */
bool namesCode(CFPropertyListRef classInfo, OSType code)
{
  // CFGetTypeID must not be given NULL, so the null test comes first.
  if (!classInfo || CFGetTypeID(classInfo) != CFDictionaryGetTypeID())
    return false;
  // A code stored as a signed 32-bit number can come back negative. The cast keeps the low 32
  // bits: 0x80000000 reads as -2147483648 and becomes 0x80000000 again.
  for (const char* key : {"type", "subtype", "manufacturer"})
    if (const std::optional<SInt64> v = integerValue(static_cast<CFDictionaryRef>(classInfo), key);
        v && static_cast<OSType>(*v) == code)
      return true;
  // Reached also when keys are missing or hold no number; such keys name no code.
  return false;
}

/** A code that is none of the three a class-info dictionary names. */
OSType foreignCode(CFPropertyListRef classInfo)
{
  // The search starts at 'Abcd' and counts up, so a unit whose subtype is 'Abcd' gets 'Abce'. The
  // dictionary names at most three codes, so the loop ends after at most three steps.
  OSType code = FourCC("Abcd");
  while (namesCode(classInfo, code))
    ++code;
  return code;
}

// Only a state that is no dictionary ends the check early, because the lookups below cast it to
// one. The other expectations are independent, so one run collects the failures of several fields.
void checkClassInfo(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kFactory);
  const CFRef<CFPropertyListRef> state = unit.classInfo();
  if (!out.expect(state && CFGetTypeID(state.get()) == CFDictionaryGetTypeID(), "the class info is no dictionary"))
    return;
  const auto dict = static_cast<CFDictionaryRef>(state.get());
  // The codes and version the product promises where auhost knows it, else Info.plist's.
  const ProductProfile* profile = ctx.profile;
  const AudioComponentDescription& desc = ctx.component.desc;
  const std::pair<const char*, UInt32> numbers[] = {
    {"version", profile ? profile->version : ctx.component.version},
    {"type", profile ? profile->type : desc.componentType},
    {"subtype", profile ? profile->subtype : desc.componentSubType},
    {"manufacturer", profile ? profile->manufacturer : desc.componentManufacturer}};
  for (const auto& [key, expected] : numbers)
  {
    const std::optional<SInt64> v = integerValue(dict, key);
    // An empty optional equals no number, so a missing key fails here too and is shown as
    // "missing".
    out.expect(v == SInt64{expected}, std::string("\"") + key + "\" is " +
                                        (v ? hex(static_cast<UInt32>(*v)) : "missing") + ", expected " + hex(expected));
  }
  // With a profile the name must be there and be empty; for another unit its presence is enough,
  // whatever it says.
  auto name = static_cast<CFStringRef>(typedValue(dict, "name", CFStringGetTypeID()));
  if (profile)
    out.expect(name && toString(name).empty(), "\"name\" is missing or not empty");
  else
    out.expect(name != nullptr, "\"name\" is missing");
  // The exact size can be demanded only where a profile gives it; otherwise the check asks just
  // for a data block under the key.
  const std::vector<UInt8> bytes = stateBytes(unit);
  if (profile)
    out.expect(bytes.size() == profile->chunkBytes(), "\"data\" holds " + std::to_string(bytes.size()) +
                                                        " bytes, expected " + std::to_string(profile->chunkBytes()));
  else
    out.expect(typedValue(dict, "data", CFDataGetTypeID()) != nullptr, "\"data\" is missing");
}

// Compares with Info.plist even when a profile is known, whereas checkClassInfo prefers the
// profile's numbers. A unit can therefore pass one of the two and fail the other.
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
    const std::optional<SInt64> number = integerValue(dict, key);
    // A missing field is one failure, and the loop goes on to the next field.
    if (!out.expect(number.has_value(), std::string("the class info has no \"") + key + "\" number"))
      continue;
    const SInt64 v = *number;
    const bool isVersion = std::strcmp(key, "version") == 0;
    auto shown = [isVersion](UInt32 code) { return isVersion ? versionText(code) : fourCCText(code); };
    // Stored as signed 32-bit numbers: a code with its top bit set reads back negative.
    const bool fits = v >= INT32_MIN && v <= UINT32_MAX;
    // The range test comes before the cast: 4294967296 would otherwise be cut to 0 and match a
    // described 0. A stored -2147483648 fits and matches the code 0x80000000. A number that does
    // not fit is printed in full.
    out.expect(fits && static_cast<UInt32>(v) == described,
               std::string("Info.plist gives ") + key + " " + shown(described) + ", the unit's class info " +
                 (fits ? shown(static_cast<UInt32>(v)) : std::to_string(v)));
  }
}

/** Every parameter a quarter (a) or three quarters (b) into its range; one of another unit
 *  than a custom one (a switch) at its minimum (a) or maximum (b). */
void applyPattern(Instance& unit, const DeclaredParameters& params, bool b)
{
  for (const ParameterInfo& p : params.list())
  {
    // A custom parameter from 0 to 100 gets 25 (a) or 75 (b), a switch from 0 to 1 gets 0 or 1.
    // The two patterns differ wherever the maximum lies above the minimum, so a value taken over
    // from the other instance shows.
    const Float32 v = p.unit == kAudioUnitParameterUnit_CustomUnit ? p.min + (b ? 0.75f : 0.25f) * (p.max - p.min)
                                                                   : (b ? p.max : p.min);
    unit.setParameter(p.id, v);
  }
}

// The state goes from a factory instance to one opened through the component entry, so both ways
// in must agree on the format. Instance b gets no values but those in the state.
void checkStateRoundTrip(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance a(ctx.component, EntryPoint::kFactory);
  Instance b(ctx.component, EntryPoint::kComponentEntry);
  applyPattern(a, ctx.parameters, false);
  if (ctx.profile)
    for (const auto& [id, value] : ctx.profile->oddValues) // kept as they are
      a.setParameter(id, value);
  const CFRef<CFPropertyListRef> state = a.classInfo();
  b.setClassInfo(state.get(), "restoring the state");
  // The expectation is read from instance a rather than computed from the pattern, so any fitting
  // the unit did when the values were set counts on both sides.
  expectValues(out, parameterValues(b, ctx.parameters), parameterValues(a, ctx.parameters), "after the restore");
  const std::vector<UInt8> before = stateBytes(a), after = stateBytes(b);
  // Two empty blocks would compare equal, so the size is tested as well; without that, a unit that
  // saves nothing would pass.
  const bool fullSize = ctx.profile ? before.size() == ctx.profile->chunkBytes() : !before.empty();
  out.expect(fullSize && before == after, "the restored unit saves other bytes");
}

// Source and target hold opposite patterns, so a value that slips in from a refused state changes
// the target's saved bytes. One target serves all the cases and is compared with the bytes it
// saved at the start.
void checkRefusedStates(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance source(ctx.component, EntryPoint::kFactory);
  Instance target(ctx.component, EntryPoint::kFactory);
  applyPattern(source, ctx.parameters, false);
  applyPattern(target, ctx.parameters, true);
  const std::vector<UInt8> kept = stateBytes(target);
  const CFRef<CFPropertyListRef> state = source.classInfo();

  // One foreign number serves all three keys, since foreignCode picks a code that differs from the
  // type, the subtype and the manufacturer alike.
  SInt32 foreign = static_cast<SInt32>(foreignCode(state.get()));
  const CFRef<CFNumberRef> foreignNumber(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &foreign));
  // The right subtype, but as a string: only the kind of value is wrong, not what it spells.
  const CFRef<CFStringRef> notANumber = makeString(fourCCText(ctx.component.desc.componentSubType));
  struct Damage
  {
    const char* what;
    const char* key;
    // Borrowed: the CFRefs declared above own the values and must outlive the table.
    CFTypeRef value; // NULL: the key is removed
  };
  const Damage damages[] = {
    {"a foreign subtype", "subtype", foreignNumber.get()},
    {"a foreign manufacturer", "manufacturer", foreignNumber.get()},
    {"a foreign type", "type", foreignNumber.get()},
    {"a subtype of the wrong type", "subtype", notANumber.get()},
    {"no version", "version", nullptr},
    {"no type", "type", nullptr},
    {"no name", "name", nullptr},
    {"no data", "data", nullptr},
  };
  for (const Damage& d : damages)
  {
    // Each case starts from a new copy of the intact state, so it carries exactly one damage. A
    // capacity of 0 sets no limit on the copy's size.
    const CFRef<CFMutableDictionaryRef> copy(
      CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(state.get())));
    const CFRef<CFStringRef> key = makeString(d.key);
    if (d.value)
      CFDictionarySetValue(copy.get(), key.get(), d.value);
    else
      CFDictionaryRemoveValue(copy.get(), key.get());
    // The property's value is the reference itself, so the call gets the address of this variable
    // and the size of a pointer, not of the dictionary.
    CFPropertyListRef plist = copy.get();
    const OSStatus status = AudioUnitSetProperty(target.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                                 &plist, sizeof(plist));
    out.expect(status == kAudioUnitErr_InvalidPropertyValue, std::string(d.what) + ": answers " + statusText(status));
    // Tested whatever the status was: a unit that reads some values before it refuses answers
    // correctly and still fails here.
    out.expect(stateBytes(target) == kept, std::string(d.what) + ": the refused state changed the unit");
  }
  // A string is a valid property list but no dictionary, so this case tests the unit's look at the
  // outermost type.
  CFPropertyListRef notADictionary = notANumber.get();
  const OSStatus status = AudioUnitSetProperty(target.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                               &notADictionary, sizeof(notADictionary));
  out.expect(status == kAudioUnitErr_InvalidPropertyValue, "a string for a state: answers " + statusText(status));
}

void checkShortChunks(const ValidationContext& ctx, CheckOutcome& out)
{
  const ProductProfile* profile = ctx.profile;
  if (!profile)
  {
    out.skip("the layout of the unit's state chunk is not known to auhost");
    return;
  }
  const DeclaredParameters& params = ctx.parameters;
  Instance source(ctx.component, EntryPoint::kFactory);
  applyPattern(source, params, false);
  const std::vector<Float32> sourceValues = parameterValues(source, params);
  const CFRef<CFPropertyListRef> state = source.classInfo();
  std::vector<UInt8> bytes = stateBytes(source);
  // CFDataCreate below reads `size` bytes from this buffer, so no entry of shortChunkSizes may
  // exceed chunkBytes() + 2.
  bytes.resize(profile->chunkBytes() + 2, 0xEE); // two bytes past the end for the long case

  for (size_t size : profile->shortChunkSizes)
  {
    // A new target for each size, so that what one chunk changed cannot pass for the result of the
    // next.
    Instance target(ctx.component, EntryPoint::kFactory);
    applyPattern(target, params, true);
    target.setParameter(profile->unusedParameter, 1); // so that a reset of it shows
    const std::vector<Float32> kept = parameterValues(target, params);

    // Values read in full come from the chunk, the first one cut short becomes 0 fitted to
    // its range, and the rest keep their values; without the editor part nothing is read.
    std::vector<Float32> expected = kept;
    // A chunk of exactly editorBytes counts as readable; one byte less and the expectation stays
    // at the kept values, though the state must still be accepted.
    if (size >= profile->editorBytes)
    {
      // With 10 parameters and 4 values decoded, positions 0 to 3 come from the source, position 4
      // becomes the fitted 0 and positions 5 to 9 stay. The minimum keeps the index inside the
      // parameter list.
      const size_t complete = std::min(decodeStateChunk(*profile, bytes.data(), size).values.size(), params.size());
      for (size_t i = 0; i < complete; ++i)
        expected[i] = sourceValues[i];
      // Zero is fitted by clamping: a range of 20 to 20000 gives 20, one of -24 to 24 gives 0.
      // When every value was read there is no such position.
      if (complete < params.size())
        expected[complete] = std::clamp(0.f, params[complete].min, params[complete].max);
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
    // The values are compared only after an accepted state; a refusal is reported once, by its
    // status.
    if (out.expect(status == noErr, when + ": answers " + statusText(status)))
      expectValues(out, parameterValues(target, params), expected, when);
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
