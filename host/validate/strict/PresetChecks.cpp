// The present preset: a user preset a host loaded is taken as it is given, a factory number the
// unit does not have is refused and leaves the present preset as it was.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "core/CF.h"
#include "core/Errors.h"
#include "validate/strict/StrictSupport.h"

namespace auhost::validate::strict
{

namespace
{

/** The numbers of the unit's factory presets; none when it offers no list. */
std::vector<SInt32> factoryPresetNumbers(AudioUnit unit)
{
  CFArrayRef presets = nullptr;
  UInt32 size = sizeof(presets);
  const OSStatus status =
    AudioUnitGetProperty(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &presets, &size);
  if (status != noErr || !presets)
    return {};
  const CFRef<CFArrayRef> owned(presets);
  std::vector<SInt32> numbers;
  for (CFIndex i = 0; i < CFArrayGetCount(presets); ++i)
    if (const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, i)))
      numbers.push_back(preset->presetNumber);
  return numbers;
}

/** The present preset as the host reads it: its number and name (the name, the caller's to
 *  release, is released here), or the refusal's status. */
struct PresentPreset
{
  OSStatus status = noErr;
  SInt32 number = 0;
  std::string name;

  bool operator==(const PresentPreset&) const = default;
};

PresentPreset presentPreset(AudioUnit unit)
{
  AUPreset preset{};
  UInt32 size = sizeof(preset);
  PresentPreset p;
  p.status = AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset, &size);
  if (p.status != noErr)
    return p;
  p.number = preset.presetNumber;
  if (preset.presetName)
  {
    if (CFGetTypeID(preset.presetName) == CFStringGetTypeID())
      p.name = toString(preset.presetName);
    CFRelease(preset.presetName);
  }
  return p;
}

std::string presetText(const PresentPreset& p)
{
  return p.status != noErr ? "refused with " + statusText(p.status) : std::to_string(p.number) + " \"" + p.name + "\"";
}

void checkPresentPreset(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kFactory);
  const std::vector<SInt32> factory = factoryPresetNumbers(unit.unit());
  SInt32 unused = 0;
  while (std::find(factory.begin(), factory.end(), unused) != factory.end())
    ++unused;
  const SInt32 far = std::find(factory.begin(), factory.end(), INT_MAX) == factory.end() ? INT_MAX : unused;

  // A negative number with a name is a user preset: taken and read back as given. A number
  // that names no factory preset is refused and leaves the present preset as it was.
  struct Case
  {
    SInt32 number;
    const char* name;
    bool taken;
  };
  const Case cases[] = {
    {-1, "A User Preset", true},
    {-7, "Übergang, zweiter Teil", true},
    {unused, "No Such Factory Preset", false},
    {far, "No Such Factory Preset", false},
    {-2, "Another User Preset", true},
  };
  PresentPreset expected = presentPreset(unit.unit());
  for (const Case& c : cases)
  {
    const CFRef<CFStringRef> name = makeString(c.name);
    const AUPreset preset{c.number, name.get()};
    const OSStatus status = AudioUnitSetProperty(unit.unit(), kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                                 0, &preset, sizeof(preset));
    const std::string what = "the present preset " + std::to_string(c.number) + " \"" + c.name + "\"";
    if (c.taken)
    {
      out.expect(status == noErr, what + " (a user preset) answers " + statusText(status));
      expected = PresentPreset{noErr, c.number, c.name};
    }
    else
      out.expect(status != noErr, what + " is taken, but the unit has no such factory preset");
    const PresentPreset got = presentPreset(unit.unit());
    out.expect(got == expected, what + ": reads back " + presetText(got) + ", expected " + presetText(expected));
  }
  out.count(static_cast<long long>(factory.size()), "factory presets");
  out.count(static_cast<long long>(std::size(cases)), "presets set");
}

} // namespace

std::vector<Check> presetChecks(const StrictOptions&)
{
  return {
    {"a user preset as the present preset; a factory number the unit lacks refused", checkPresentPreset, "presets"},
  };
}

} // namespace auhost::validate::strict
