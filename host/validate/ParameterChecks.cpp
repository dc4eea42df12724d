// The parameters as a host lists and shows them: the list, each one's name, unit, label,
// range and default, and the value strings of those that have them.
#include <algorithm>
#include <string>
#include <vector>

#include "core/Instance.h"
#include "validate/HostChecks.h"
#include "validate/Session.h"

namespace auhost::validate
{

namespace
{

void checkParameterList(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kFactory);
  const std::vector<ParameterInfo> params = unit.parameters();
  if (!out.expect(params.size() == kParameterCount,
                  std::to_string(params.size()) + " parameters, expected " + std::to_string(kParameterCount)))
    return;
  for (UInt32 i = 0; i < kParameterCount; ++i)
    out.expect(params[i].id == i, "entry " + std::to_string(i) + " has id " + std::to_string(params[i].id));
}

void checkParameterNamesAndUnits(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kFactory);
  const std::vector<ParameterInfo> params = unit.parameters();
  for (UInt32 i = 0; i < std::min<size_t>(params.size(), kParameterCount); ++i)
  {
    const ParameterInfo& p = params[i];
    const ExpectedParameter& e = kParameters[i];
    const std::string id = "parameter " + std::to_string(i);
    out.expect(p.name == e.name, id + " is named \"" + p.name + "\", expected \"" + e.name + "\"");
    out.expect(p.unit == e.unit, id + " has unit " + unitName(p.unit) + ", expected " + unitName(e.unit));
    out.expect(p.label == e.label, id + " has label \"" + p.label + "\", expected \"" + e.label + "\"");
    const AudioUnitParameterOptions rw = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    out.expect((p.flags & rw) == rw, id + " is not readable and writable");
  }
}

void checkParameterRanges(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kFactory);
  const std::vector<ParameterInfo> params = unit.parameters();
  for (UInt32 i = 0; i < std::min<size_t>(params.size(), kParameterCount); ++i)
  {
    const ParameterInfo& p = params[i];
    const ExpectedParameter& e = kParameters[i];
    const std::string id = "parameter " + std::to_string(i);
    out.expect(p.min == e.min && p.max == e.max, id + " ranges " + text(p.min) + " to " + text(p.max) + ", expected " +
                                                   text(e.min) + " to " + text(e.max));
    out.expect(p.defaultValue == e.defaultValue,
               id + " defaults to " + text(p.defaultValue) + ", expected " + text(e.defaultValue));
    const Float32 value = unit.parameter(p.id);
    out.expect(value == e.defaultValue, id + " starts at " + text(value) + ", not its default");
  }
}

void checkValueStrings(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kFactory);
  for (const ParameterInfo& p : unit.parameters())
  {
    const bool flagged = (p.flags & kAudioUnitParameterFlag_ValuesHaveStrings) != 0;
    if (p.id != kOversampling)
    {
      out.expect(!flagged, "parameter " + std::to_string(p.id) + " claims value strings");
      continue;
    }
    out.expect(flagged, "Oversampling is not flagged as having value strings");
    const std::vector<std::string> expected = {"Oversampling Off", "Oversampling On"};
    std::string got;
    for (const std::string& s : p.valueStrings)
      got += (got.empty() ? "\"" : ", \"") + s + "\"";
    out.expect(p.valueStrings == expected, "Oversampling's value strings are [" + got + "]");
  }
}

} // namespace

std::vector<Check> parameterChecks()
{
  return {
    {"parameter list", checkParameterList},
    {"parameter names, units and labels", checkParameterNamesAndUnits},
    {"parameter ranges and defaults", checkParameterRanges},
    {"value strings", checkValueStrings},
  };
}

} // namespace auhost::validate
