/*
 * Turns command-line text into parameter ids and values, checked against the parameter list the
 * caller passes in. A scheduled setting is a frame number in front of an ordinary one, so both
 * forms go through parseSetting() and follow the same rules. Parsing does not touch the unit;
 * applyPresetAndSettings() is the step that changes it.
 */
#include "core/Settings.h"

#include <cstdio>
#include <limits>

#include "core/Errors.h"
#include "core/Options.h"
#include "core/PresetRestore.h"

namespace auhost
{

namespace
{

// Nine significant digits tell any two 32-bit floats apart, so a limit copied from the message is
// read back as the same value.
std::string rangeText(const ParameterInfo& p)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g to %.9g", static_cast<double>(p.min), static_cast<double>(p.max));
  return text;
}

} // namespace

// An id wins over a name: a parameter named "3" is found by that name only if none has the id 3.
// The reference points into params and lasts no longer than its elements.
const ParameterInfo& findParameter(const std::vector<ParameterInfo>& params, const std::string& key)
{
  if (const std::optional<long> id = parseInteger(key, 0, std::numeric_limits<UInt32>::max()))
    for (const ParameterInfo& p : params)
      if (p.id == static_cast<AudioUnitParameterID>(*id))
        return p;
  for (const ParameterInfo& p : params)
    if (!p.name.empty() && p.name == key)
      return p;
  throw Error("unknown parameter '" + key + "' (auhost info BUNDLE lists them)");
}

ParameterSetting parseSetting(const std::string& text, const std::vector<ParameterInfo>& params)
{
  // The first '=' ends the key, so a name that contains one can be reached only by its id.
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0)
    throw Error("'" + text + "' is not PARAMETER=VALUE");
  const ParameterInfo& p = findParameter(params, text.substr(0, eq));
  const std::string valueText = text.substr(eq + 1);

  // Value strings are tried before numbers, so a string that looks like a number is taken as a
  // string. The value is the string's index counted from the minimum: with a minimum of 1, the
  // third string gives 3.
  for (size_t i = 0; i < p.valueStrings.size(); ++i)
    if (p.valueStrings[i] == valueText)
      return {p.id, p.min + static_cast<Float32>(i)};

  const std::optional<double> number = parseNumber(valueText);
  if (!number)
  {
    std::string hint;
    for (const std::string& s : p.valueStrings)
      hint += (hint.empty() ? " or one of \"" : "\", \"") + s;
    if (!hint.empty())
      hint += "\"";
    throw Error("bad value '" + valueText + "' for parameter '" + p.name + "': expected a number from " + rangeText(p) +
                hint);
  }
  // Rounded to 32 bits before the comparison, as the limits are. A maximum of 0.7 is stored as
  // about 0.699999988, which a typed 0.7 in double precision would exceed. The negated test also
  // refuses NaN.
  const auto value = static_cast<Float32>(*number);
  if (!(value >= p.min && value <= p.max))
    throw Error("value " + valueText + " for parameter '" + p.name + "' is outside its range, " + rangeText(p));
  return {p.id, value};
}

ScheduledSetting parseScheduledSetting(const std::string& text, const std::vector<ParameterInfo>& params)
{
  // Only the first colon separates, so the parameter's name may contain more of them.
  const size_t colon = text.find(':');
  const std::optional<long> frame = colon == std::string::npos
                                      ? std::nullopt
                                      : parseInteger(text.substr(0, colon), 0, std::numeric_limits<long>::max());
  if (!frame)
    throw Error("'" + text + "' is not FRAME:PARAMETER=VALUE with FRAME a whole number from 0");
  return {static_cast<UInt64>(*frame), parseSetting(text.substr(colon + 1), params)};
}

std::vector<ParameterSetting> parseSettings(const Options& options, const std::vector<ParameterInfo>& params)
{
  std::vector<ParameterSetting> settings;
  for (const std::string& text : options.values("set"))
    settings.push_back(parseSetting(text, params));
  return settings;
}

void applyPresetAndSettings(Instance& instance, CFPropertyListRef preset, const Options& options,
                            const std::vector<ParameterSetting>& settings)
{
  if (preset)
    restorePreset(instance, preset, options.value("preset").value_or(""));
  // In the given order, so the last of several values for one parameter stays.
  for (const ParameterSetting& s : settings)
    instance.setParameter(s.id, s.value);
}

} // namespace auhost
