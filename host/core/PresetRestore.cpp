/*
 * Loads a preset into a unit and, when its data is shorter than what the unit then saves, works
 * out which parameters lost their values. restorePreset sets the class info first and measures
 * afterwards. The search itself runs on a separate scratch instance, because it moves parameters
 * to their limits and would spoil the state just restored.
 */
#include "core/PresetRestore.h"

#include <algorithm>
#include <cstdio>

#include "core/Errors.h"
#include "core/Presets.h"

namespace auhost
{

namespace
{

/** The "data" block of a class-info dictionary, or NULL. */
CFDataRef dataOf(CFPropertyListRef state)
{
  if (!state || CFGetTypeID(state) != CFDictionaryGetTypeID())
    return nullptr;
  return static_cast<CFDataRef>(typedValue(static_cast<CFDictionaryRef>(state), "data", CFDataGetTypeID()));
}

// Copies the bytes out, since the class info they belong to is released on return. Empty when the
// class info has no "data" block.
std::vector<UInt8> savedData(const Instance& instance)
{
  const CFRef<CFPropertyListRef> state = instance.classInfo();
  const CFDataRef data = dataOf(state.get());
  if (!data)
    return {};
  const UInt8* bytes = CFDataGetBytePtr(data);
  return std::vector<UInt8>(bytes, bytes + CFDataGetLength(data));
}

/** "A, B and C" */
std::string listText(const std::vector<std::string>& items)
{
  std::string text;
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

void warnAboutShortData(AudioComponent component, const std::string& path, size_t length, size_t fullLength,
                        size_t parameterCount)
{
  // An empty list is tested before the count, so a unit without parameters is not said to lack all
  // its values.
  const std::optional<std::vector<std::string>> missing = valuesBeyond(component, length);
  std::string what;
  if (!missing)
    what = "; auhost cannot tell which values the missing bytes held";
  else if (missing->empty())
    what = "; the missing bytes hold no parameter's value";
  else if (missing->size() == parameterCount)
    what = ", without any of its parameters' values";
  else
    what = ", without the values of " + listText(*missing);
  std::fprintf(stderr, "auhost: warning: %s is short: its data holds %zu of the %zu bytes the unit saves%s\n",
               path.c_str(), length, fullLength, what.c_str());
}

} // namespace

std::optional<std::vector<std::string>> valuesBeyond(AudioComponent component, size_t length)
{
  try
  {
    ComponentEntry entry;
    entry.component = component;
    entry.name = "a scratch instance";
    Instance scratch(entry, EntryPoint::kFactory);
    const std::vector<ParameterInfo> params = scratch.parameters();

    std::vector<UInt8> before = savedData(scratch);
    std::vector<std::string> beyond;
    for (const ParameterInfo& p : params)
    {
      size_t last = 0;
      bool found = false;
      // Two values are tried because a parameter already at its minimum changes nothing on the
      // first step; the step to the maximum then shows its bytes.
      for (const Float32 value : {p.min, p.max})
      {
        scratch.setParameter(p.id, value);
        const std::vector<UInt8> after = savedData(scratch);
        // Bytes can only be matched by position while the saves keep one size.
        if (after.size() != before.size())
          return std::nullopt;
        for (size_t i = 0; i < after.size(); ++i)
          if (after[i] != before[i])
          {
            last = std::max(last, i);
            found = true;
          }
        // Each save is compared with the one just before it, so changes made by earlier parameters
        // are not counted again. With length 140, a last changed byte of 139 is still held and one
        // of 140 is beyond.
        before = after;
      }
      // A parameter whose changes show nowhere in the data has no place there to lack.
      if (found && last >= length)
        beyond.push_back(p.name.empty() ? "parameter " + std::to_string(p.id) : p.name);
    }
    return beyond;
  }
  catch (const Error&)
  {
    return std::nullopt;
  }
}

void restorePreset(Instance& instance, CFPropertyListRef preset, const std::string& path)
{
  const AudioComponent component = AudioComponentInstanceGetComponent(instance.unit());
  AudioComponentDescription desc{};
  AudioComponentGetDescription(component, &desc);

  // The property's value is the reference itself, hence the address and size of the pointer. The
  // raw status is kept so that the error can also say whose preset it was.
  const OSStatus status = AudioUnitSetProperty(instance.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                               &preset, sizeof(preset));
  if (status != noErr)
  {
    const std::string foreign = foreignPresetText(preset, desc);
    throw Error("the unit refused the preset " + path + ": " + statusText(status) +
                (foreign.empty() ? "" : "; " + foreign));
  }

  // A preset without a data block counts as length 0 but gives no warning; only a block that is
  // present and too short does.
  const CFDataRef data = dataOf(preset);
  const size_t length = data ? static_cast<size_t>(CFDataGetLength(data)) : 0;
  const size_t fullLength = savedData(instance).size();
  if (data && length < fullLength)
    warnAboutShortData(component, path, length, fullLength, instance.parameters().size());
}

} // namespace auhost
