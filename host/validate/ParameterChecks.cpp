// The parameters as a host lists and shows them: the list, each one's name, unit, label,
// range and default, and the value strings of those that have them. What a unit declares must
// hold together and match how it behaves; the count and the ids are checked against what the
// product promises where auhost knows the product.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/CF.h"
#include "core/Instance.h"
#include "validate/HostChecks.h"
#include "validate/Session.h"

namespace auhost::validate
{

namespace
{

std::string parameterText(const ParameterInfo& p) { return "parameter " + std::to_string(p.id); }

void checkParameterList(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kFactory);
  const std::vector<ParameterInfo> params = unit.parameters();
  if (ctx.profile)
  {
    // The product's ids run from 0 in the list's order: its saved state holds them so.
    const UInt32 count = ctx.profile->parameterCount;
    if (!out.expect(params.size() == count,
                    std::to_string(params.size()) + " parameters, expected " + std::to_string(count)))
      return;
    for (UInt32 i = 0; i < count; ++i)
      out.expect(params[i].id == i, "entry " + std::to_string(i) + " has id " + std::to_string(params[i].id));
    return;
  }
  std::set<AudioUnitParameterID> seen;
  for (size_t i = 0; i < params.size(); ++i)
    out.expect(seen.insert(params[i].id).second,
               "entry " + std::to_string(i) + " repeats id " + std::to_string(params[i].id));
}

void checkParameterNamesAndUnits(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kFactory);
  const std::vector<ParameterInfo> params = unit.parameters();
  for (size_t i = 0; i < params.size(); ++i)
  {
    const ParameterInfo& p = params[i];
    const std::string id = parameterText(p);
    // A parameter may go unnamed (one kept only for its place in the state), but two that
    // a host lists by name must not share one.
    for (size_t j = 0; j < i && !p.name.empty(); ++j)
      out.expect(params[j].name != p.name, id + " is named \"" + p.name + "\", as " + parameterText(params[j]) + " is");
    out.expect(std::string(unitName(p.unit)) != "unknown",
               id + " has unit " + std::to_string(p.unit) + ", which no host knows");
    out.expect(p.unit != kAudioUnitParameterUnit_CustomUnit || !p.label.empty(),
               id + " has a custom unit without a label");
    const AudioUnitParameterOptions rw = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    out.expect((p.flags & rw) == rw, id + " is not readable and writable");
  }
}

void checkParameterRanges(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kFactory);
  for (const ParameterInfo& p : unit.parameters())
  {
    const std::string id = parameterText(p);
    const std::string range = text(p.min) + " to " + text(p.max);
    out.expect(p.min < p.max, id + " ranges " + range);
    out.expect(p.defaultValue >= p.min && p.defaultValue <= p.max,
               id + " defaults to " + text(p.defaultValue) + ", outside its range " + range);
    const bool whole = p.unit == kAudioUnitParameterUnit_Indexed || p.unit == kAudioUnitParameterUnit_Boolean;
    out.expect(!whole || (p.min == std::round(p.min) && p.max == std::round(p.max) &&
                          p.defaultValue == std::round(p.defaultValue)),
               id + " is " + unitName(p.unit) + " but ranges " + range + " with the default " + text(p.defaultValue));
    const Float32 value = unit.parameter(p.id);
    out.expect(value == p.defaultValue, id + " starts at " + text(value) + ", not its default");
  }
}

/** The value strings the unit answers for a parameter, whether or not it flags any. */
std::optional<std::vector<std::string>> valueStrings(const Instance& unit, AudioUnitParameterID id)
{
  CFArrayRef strings = nullptr;
  UInt32 size = sizeof(strings);
  if (AudioUnitGetProperty(unit.unit(), kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, id, &strings,
                           &size) != noErr ||
      !strings)
    return std::nullopt;
  const CFRef<CFArrayRef> owned(strings);
  std::vector<std::string> texts;
  for (CFIndex i = 0; i < CFArrayGetCount(strings); ++i)
  {
    CFTypeRef s = CFArrayGetValueAtIndex(strings, i);
    texts.push_back(CFGetTypeID(s) == CFStringGetTypeID() ? toString(static_cast<CFStringRef>(s)) : "");
  }
  return texts;
}

void checkValueStrings(const ValidationContext& ctx, CheckOutcome& out)
{
  Instance unit(ctx.component, EntryPoint::kFactory);
  for (const ParameterInfo& p : unit.parameters())
  {
    const bool flagged = (p.flags & kAudioUnitParameterFlag_ValuesHaveStrings) != 0;
    const std::optional<std::vector<std::string>> strings = valueStrings(unit, p.id);
    if (!flagged)
    {
      out.expect(!strings, parameterText(p) + " answers value strings but is not flagged as having them");
      continue;
    }
    const std::string name = p.name.empty() ? parameterText(p) : p.name;
    if (!out.expect(strings.has_value(), name + " is flagged as having value strings but answers none"))
      continue;
    // One text for each whole value of the range, each a different one.
    std::string got;
    for (const std::string& s : *strings)
      got += (got.empty() ? "\"" : ", \"") + s + "\"";
    const double values = std::floor(p.max) - std::ceil(p.min) + 1;
    const std::set<std::string> distinct(strings->begin(), strings->end());
    out.expect(static_cast<double>(strings->size()) == values && distinct.size() == strings->size() &&
                 !distinct.count(""),
               name + "'s value strings are [" + got + "] for " + text(values) + " values");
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
