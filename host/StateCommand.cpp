// auhost state BUNDLE --save FILE [--set P=V]... [--preset FILE] [--road factory|entry]
// auhost state --show FILE [--bundle BUNDLE]
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <map>

#include "Commands.h"
#include "Component.h"
#include "Errors.h"
#include "Instance.h"
#include "Options.h"
#include "Presets.h"
#include "Settings.h"

namespace auhost
{

namespace
{

/** The shortest text that reads back as the same double ("11.7", not 11.699999999999999). */
std::string shortest(double v)
{
  // to_chars writes no terminating zero, so the string is cut at the returned end. The longest
  // double in this form takes 24 characters, so the buffer cannot be too small.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof(text), v);
  return std::string(text, result.ptr);
}

// Turns a property-list value into one line of text, choosing by its Core Foundation type. The key
// matters just for integers, where it selects a four-character code or a version as a second
// reading.
std::string describeValue(const std::string& key, CFTypeRef value)
{
  const CFTypeID type = CFGetTypeID(value);
  if (type == CFStringGetTypeID())
  {
    std::string quoted(1, '"');
    quoted += toString(static_cast<CFStringRef>(value));
    return quoted += '"';
  }
  if (type == CFDataGetTypeID())
    return std::to_string(CFDataGetLength(static_cast<CFDataRef>(value))) + " bytes";
  if (type == CFBooleanGetTypeID())
    return CFBooleanGetValue(static_cast<CFBooleanRef>(value)) ? "true" : "false";
  if (type == CFNumberGetTypeID())
  {
    const auto number = static_cast<CFNumberRef>(value);
    if (CFNumberIsFloatType(number))
    {
      double d = 0;
      CFNumberGetValue(number, kCFNumberFloat64Type, &d);
      return shortest(d);
    }
    SInt64 n = 0;
    CFNumberGetValue(number, kCFNumberSInt64Type, &n);
    std::string out = std::to_string(n);
    // The range spans both signed and unsigned 32-bit numbers, because a code with its top bit set
    // may be stored as a negative one; the cast gives the same bits, so -1 and 4294967295 both
    // become 0xFFFFFFFF. Anything wider stays a plain number.
    if (n >= INT32_MIN && n <= UINT32_MAX)
    {
      const auto code = static_cast<UInt32>(n);
      if (key == "type" || key == "subtype" || key == "manufacturer")
        out = fourCCText(code) + " (" + out + ")";
      else if (key == "version")
        out += " (" + versionText(code) + ")";
    }
    return out;
  }
  if (type == CFDictionaryGetTypeID())
    return "a dictionary of " + std::to_string(CFDictionaryGetCount(static_cast<CFDictionaryRef>(value))) + " keys";
  if (type == CFArrayGetTypeID())
    return "an array of " + std::to_string(CFArrayGetCount(static_cast<CFArrayRef>(value))) + " values";
  return "a value of another type";
}

std::map<UInt32, std::string> parameterNames(const std::string& bundle)
{
  std::map<UInt32, std::string> names;
  // Opened just for its parameter list and closed on return; an unnamed parameter still gets an
  // entry, so that showChunk() does not call it missing.
  Instance instance(findComponent(bundle), Road::kFactory);
  for (const ParameterInfo& p : instance.parameters())
    names[p.id] = p.name.empty() ? "(unnamed)" : p.name;
  return names;
}

void showChunk(CFDataRef data, const std::map<UInt32, std::string>& names)
{
  const StateChunk chunk =
    decodeStateChunk(CFDataGetBytePtr(data), static_cast<size_t>(CFDataGetLength(data)));
  // Prints an optional through a format that must suit its type, or keeps the initial text when it
  // is empty.
  auto field = [](const auto& v, const char* format) {
    char text[32] = "(missing)";
    if (v)
      std::snprintf(text, sizeof(text), format, *v);
    return std::string(text);
  };
  std::printf("editor\n  width   %s\n  height  %s\n  zoom    %s\n", field(chunk.width, "%d").c_str(),
              field(chunk.height, "%d").c_str(),
              field(chunk.zoom ? std::optional<double>(*chunk.zoom) : std::nullopt, "%.9g").c_str());
  std::printf("values\n");
  for (size_t i = 0; i < chunk.values.size(); ++i)
  {
    // A value's index in the chunk is its parameter id.
    const auto it = names.find(static_cast<UInt32>(i));
    // An empty map, as without --bundle, drops the name column.
    if (names.empty())
      std::printf("  %2zu  %s\n", i, shortest(chunk.values[i]).c_str());
    else
      std::printf("  %2zu  %-20s %s\n", i, it == names.end() ? "(no such parameter)" : it->second.c_str(),
                  shortest(chunk.values[i]).c_str());
  }
  // If, say, 7 of 10 values were decoded, the line ends in "values 7 to 9 are missing".
  if (chunk.size < StateChunk::kBytes)
  {
    std::printf("the chunk holds %zu of %zu bytes", chunk.size, StateChunk::kBytes);
    if (chunk.values.size() < StateChunk::kValueCount)
      std::printf(": values %zu to %zu are missing", chunk.values.size(), StateChunk::kValueCount - 1);
    std::printf("\n");
  }
  else if (chunk.size > StateChunk::kBytes)
    std::printf("the chunk holds %zu bytes: the %zu after the %zuth are not read\n", chunk.size,
                chunk.size - StateChunk::kBytes, StateChunk::kBytes);
}

int show(const Options& options)
{
  if (!options.positional().empty() || options.has("save") || options.has("set") || options.has("preset") ||
      options.has("road"))
    throw UsageError("--show takes a FILE and optionally --bundle, nothing else");
  const std::string path = *options.value("show");
  std::map<UInt32, std::string> names;
  // The names are fetched before any output, so a failure here leaves no half-printed listing.
  if (const auto bundle = options.value("bundle"))
    names = parameterNames(*bundle);

  const CFRef<CFPropertyListRef> plist = readPropertyList(path);
  if (CFGetTypeID(plist.get()) != CFDictionaryGetTypeID())
    throw Error(path + " holds " + describeValue("", plist.get()) + ", not a class-info dictionary");
  const auto dict = static_cast<CFDictionaryRef>(plist.get());

  const CFIndex count = CFDictionaryGetCount(dict);
  // Both arrays borrow: the objects belong to plist, which has to live until showChunk() is done
  // with data.
  std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
  CFDataRef data = nullptr;
  for (CFIndex i = 0; i < count; ++i)
  {
    const std::string key = toString(static_cast<CFStringRef>(keys[i]));
    std::printf("%-13s %s\n", key.c_str(), describeValue(key, values[i]).c_str());
    // Only noted here, as the dictionary gives its keys in no fixed order; the decoded chunk
    // follows the whole list.
    if (key == "data" && CFGetTypeID(values[i]) == CFDataGetTypeID())
      data = static_cast<CFDataRef>(values[i]);
  }
  if (data)
    showChunk(data, names);
  else
    std::printf("no state chunk (no \"data\" of bytes)\n");
  return 0;
}

int save(const Options& options)
{
  if (options.has("bundle"))
    throw UsageError("--bundle goes with --show; with --save the BUNDLE comes first");
  options.expectPositional(1, 1, "a BUNDLE");
  const std::string path = *options.value("save");
  const Road road = parseRoad(options.value("road").value_or("factory"));
  const ComponentEntry component = findComponent(options.positional()[0]);
  // Read before the unit is opened, so an unreadable file stops the command early.
  CFRef<CFPropertyListRef> preset;
  if (const auto file = options.value("preset"))
    preset = readPropertyList(*file);

  Instance instance(component, road);
  const std::vector<ParameterInfo> params = instance.parameters();
  std::vector<ParameterSetting> settings;
  // Parsed in full before the first change to the unit, so a bad P=V fails with nothing applied
  // and no file written.
  for (const std::string& text : options.values("set"))
    settings.push_back(parseSetting(text, params));
  if (preset)
    instance.setClassInfo(preset.get(), "the unit refused the preset " + *options.value("preset"));
  // After the preset, which would otherwise overwrite the single values; for a parameter set twice
  // the last one wins.
  for (const ParameterSetting& s : settings)
    instance.setParameter(s.id, s.value);
  writePropertyListXml(path, instance.classInfo().get());
  return 0;
}

} // namespace

int runState(const Args& args)
{
  const Options options("state", args,
                        {{"save"}, {"show"}, {"set", true, true}, {"preset"}, {"bundle"}, {"road"}});
  // Equal answers mean both options or neither.
  if (options.has("show") == options.has("save"))
    throw UsageError("give either --save FILE or --show FILE");
  return options.has("show") ? show(options) : save(options);
}

} // namespace auhost
