// Parameter settings from the command line: "P=V" for --set and "FRAME:P=V" for --at, with
// P a parameter id or its exact name and V a number in range or one of the value strings.
#pragma once

#include <string>
#include <vector>

#include "core/Instance.h"
#include "core/Options.h"

namespace auhost
{

struct ParameterSetting
{
  AudioUnitParameterID id = 0;
  Float32 value = 0;
};

/** A setting applied before rendering the block that contains `frame`. */
struct ScheduledSetting
{
  UInt64 frame = 0;
  ParameterSetting setting;
};

/** The parameter that `key` names (an id, or else an exact name); throws Error. */
const ParameterInfo& findParameter(const std::vector<ParameterInfo>& params, const std::string& key);

/** Parses "P=V"; throws Error naming the text for an unknown parameter or a bad value. */
ParameterSetting parseSetting(const std::string& text, const std::vector<ParameterInfo>& params);

/** The --set values of the command line; throws Error. */
std::vector<ParameterSetting> parseSettings(const Options& options, const std::vector<ParameterInfo>& params);

/** Restores the --preset (when `preset` is given), then sets `settings`: presets first, so
 *  that the command line's values win. */
void applyPresetAndSettings(Instance& instance, CFPropertyListRef preset, const Options& options,
                            const std::vector<ParameterSetting>& settings);

/** Parses "FRAME:P=V". */
ScheduledSetting parseScheduledSetting(const std::string& text, const std::vector<ParameterInfo>& params);

} // namespace auhost
