// auhost state BUNDLE --save FILE [--set P=V]... [--preset FILE] [--road factory|entry]
// auhost state --show FILE [--bundle BUNDLE]
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <optional>

#include "commands/Commands.h"
#include "core/Component.h"
#include "core/Errors.h"
#include "core/Instance.h"
#include "core/Options.h"
#include "core/Presets.h"
#include "core/Settings.h"

namespace auhost
{

namespace
{

// Saves a unit's state to a property list file, or describes such a file. runState picks one of
// the two: save opens the unit, applies the preset and the settings and writes out the resulting
// class info, while show reads a file and prints its description. Showing opens a unit only when
// --bundle is given, to put names to parameter ids and to warn when the preset does not match that
// component.
std::map<UInt32, std::string> parameterNames(const ComponentEntry& component)
{
  std::map<UInt32, std::string> names;
  // The entry point is fixed because show refuses --road. The names are stored in the map, which
  // outlives this instance.
  Instance instance(component, EntryPoint::kFactory);
  for (const ParameterInfo& p : instance.parameters())
    names[p.id] = p.name.empty() ? "(unnamed)" : p.name;
  return names;
}

int show(const Options& options)
{
  if (!options.positional().empty() || options.has("save") || options.has("set") || options.has("preset") ||
      options.has("road"))
    throw UsageError("--show takes a FILE and optionally --bundle, nothing else");
  const std::string path = *options.value("show");
  std::optional<ComponentEntry> component;
  std::map<UInt32, std::string> names;
  if (const auto bundle = options.value("bundle"))
  {
    component = findComponent(*bundle);
    names = parameterNames(*component);
  }
  const CFRef<CFPropertyListRef> preset = readPropertyList(path);
  // The chunk in the layout of the product the preset names, else of the bundle's.
  const ProductProfile* layout = profileOf(preset.get());
  if (!layout && component)
    layout = profileOf(*component);
  // Without --bundle the names map is empty. The text is built in full before anything is printed,
  // so an error here leaves stdout empty.
  const std::string description = describePreset(preset.get(), names, path, layout);
  // A mismatch only warns: the description is still printed and the result stays 0.
  if (component)
    if (const std::string foreign = foreignPresetText(preset.get(), component->desc); !foreign.empty())
      std::fprintf(stderr, "auhost: warning: %s: %s\n", path.c_str(), foreign.c_str());
  std::fputs(description.c_str(), stdout);
  return 0;
}

int save(const Options& options)
{
  if (options.has("bundle"))
    throw UsageError("--bundle goes with --show; with --save the BUNDLE comes first");
  options.expectPositional(1, 1, "a BUNDLE");
  const std::string path = *options.value("save");
  const EntryPoint entryPoint = parseEntryPoint(options.value("road").value_or("factory"));
  const ComponentEntry component = findComponent(options.positional()[0]);
  CFRef<CFPropertyListRef> preset;
  if (const auto file = options.value("preset"))
    preset = readPropertyList(*file);

  Instance instance(component, entryPoint);
  // The settings are parsed against the unit's own parameter list, so the instance has to exist
  // first, and a bad --set fails before the unit is changed.
  const std::vector<ParameterInfo> params = instance.parameters();
  const std::vector<ParameterSetting> settings = parseSettings(options, params);
  applyPresetAndSettings(instance, preset.get(), options, settings);
  // Writing comes last, so an error in any earlier step means this write is never attempted.
  writePropertyListXml(path, instance.classInfo().get());
  return 0;
}

} // namespace

int runState(const Args& args)
{
  const Options options("state", args, {{"save"}, {"show"}, {"set", true, true}, {"preset"}, {"bundle"}, {"road"}});
  // Equal answers mean both options or neither, and both cases are refused. After this, show and
  // save can dereference their option's value without checking it.
  if (options.has("show") == options.has("save"))
    throw UsageError("give either --save FILE or --show FILE");
  return options.has("show") ? show(options) : save(options);
}

} // namespace auhost
