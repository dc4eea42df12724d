// auhost info BUNDLE [--json]
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands/Commands.h"
#include "core/Component.h"
#include "core/Errors.h"
#include "core/Instance.h"
#include "core/Json.h"
#include "core/Options.h"
#include "core/Render.h"

namespace auhost
{

namespace
{

// Prints one audio unit's identity, channel configurations, latency and parameters, either as
// aligned text or as one JSON object. runInfo opens a single Instance and reads from it in order:
// channel configurations, parameters sorted by id, their current values, and last the latency,
// because measuring that initializes and renders the unit. Both printers work from the collected
// data and do not touch the instance. They pair values[i] with params[i], so the two vectors must
// keep the same order and length.
struct Latency
{
  Float64 seconds = 0;
  Float64 sampleRate = 0;
  bool settled = false; // read after a rendered slice
};

/** A unit may report its latency only once it has rendered, so render one slice of silence
 *  at its default format first; when that fails, the property as it stands. */
Latency settledLatency(Instance& instance)
{
  Latency latency;
  // Read outside the try block, so the rate is there for the seconds-to-samples conversion even
  // when the trial render fails.
  latency.sampleRate = instance.sampleRate();
  try
  {
    const auto format = instance.property<AudioStreamBasicDescription>(
      kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, "reading the output format");
    const auto frames = instance.property<UInt32>(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                                                  "reading the maximum frames per slice");
    Audio silence;
    silence.sampleRate = format.mSampleRate;
    silence.channels.assign(format.mChannelsPerFrame, std::vector<float>(frames, 0.f));
    // The silence has as many channels as the output format and exactly the maximum frames per
    // slice, so one slice covers it. As in runProcess, the Renderer is built before the unit is
    // initialized.
    Renderer renderer(instance, silence.channels.size(), frames);
    instance.initialize();
    Audio out;
    renderer.render(silence, out);
    // Reached only when every step above returned without throwing; after any Error it stays false
    // and the text output drops its "after one rendered slice" note.
    latency.settled = true;
  }
  catch (const Error& e)
  {
    // A failed trial render is not fatal. The message goes to stderr, which keeps stdout parseable
    // under --json.
    std::fprintf(stderr, "auhost: latency read without rendering: %s\n", e.what());
  }
  // Must come after the render attempt, since the value may change once the unit has rendered. An
  // Error thrown here is not caught and ends the command.
  latency.seconds = instance.latencySeconds();
  return latency;
}

// Nine significant digits are enough to tell any two Float32 values apart, so 0.1f prints as
// 0.100000001. The longest such text, sign and exponent included, fits easily in the 32 bytes.
std::string number(Float32 v)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(v));
  return text;
}

void printText(const ComponentEntry& c, const std::vector<AUChannelInfo>& channels, const Latency& latency,
               const std::vector<ParameterInfo>& params, const std::vector<Float32>& values)
{
  std::printf("%s\n", c.name.c_str());
  std::printf("  component   %s, version %s (0x%08X)\n", descriptionText(c.desc).c_str(),
              versionText(c.version).c_str(), c.version);
  std::printf("  bundle      %s\n", c.bundlePath.c_str());
  std::printf("  channels   ");
  for (const AUChannelInfo& ch : channels)
    std::printf(" %d-%d", ch.inChannels, ch.outChannels);
  std::printf("%s\n", channels.empty() ? " (not listed)" : "");
  // Seconds times sample rate gives the latency in samples: 0.01 s at 44100 Hz prints as 441.
  // Rounding first absorbs the small error of the product.
  std::printf("  latency     %.9g s (%.0f samples at %.0f Hz%s)\n", latency.seconds,
              std::round(latency.seconds * latency.sampleRate), latency.sampleRate,
              latency.settled ? ", after one rendered slice" : "");
  std::printf("  parameters  %zu\n", params.size());
  std::printf("  %4s  %-20s %-8s %-5s %9s %9s %9s %9s  %-10s  %s\n", "id", "name", "unit", "label", "min", "max",
              "default", "value", "flags", "value strings");
  for (size_t i = 0; i < params.size(); ++i)
  {
    const ParameterInfo& p = params[i];
    std::string strings;
    // Joins the value strings with quotes and commas, so Off and On become "Off", "On". With no
    // strings the result stays empty, and the row then ends at its flags.
    for (const std::string& s : p.valueStrings)
      strings += (strings.empty() ? "\"" : ", \"") + s + "\"";
    // The widths repeat those of the header row, so change both together. They are minimums: a
    // longer name is printed whole and pushes the rest of its row to the right.
    std::printf("  %4u  %-20s %-8s %-5s %9s %9s %9s %9s  0x%08X%s%s\n", p.id,
                p.name.empty() ? "(unnamed)" : p.name.c_str(), unitName(p.unit), p.label.c_str(), number(p.min).c_str(),
                number(p.max).c_str(), number(p.defaultValue).c_str(), number(values[i]).c_str(), p.flags,
                strings.empty() ? "" : "  ", strings.c_str());
  }
}

// Unlike the text form, this gives the latency in seconds only and does not tell whether a slice
// was rendered first. A unit that lists no channel configurations gets an empty array.
void printJson(const ComponentEntry& c, const std::vector<AUChannelInfo>& channels, const Latency& latency,
               const std::vector<ParameterInfo>& params, const std::vector<Float32>& values)
{
  JsonWriter json;
  json.beginObject();
  json.key("component").beginObject();
  json.key("type").value(fourCCText(c.desc.componentType));
  json.key("subtype").value(fourCCText(c.desc.componentSubType));
  json.key("manufacturer").value(fourCCText(c.desc.componentManufacturer));
  json.key("name").value(c.name);
  json.key("version").value(c.version);
  json.key("bundle").value(c.bundlePath);
  json.endObject();
  json.key("channels").beginArray();
  // Each configuration becomes an [in, out] pair, with negative counts passed through unchanged.
  // The braces widen the 16-bit fields to int and would not compile for a narrowing conversion.
  for (const AUChannelInfo& ch : channels)
    json.beginArray().value(int{ch.inChannels}).value(int{ch.outChannels}).endArray();
  json.endArray();
  json.key("latency").value(latency.seconds);
  json.key("sampleRate").value(latency.sampleRate);
  json.key("parameters").beginArray();
  for (size_t i = 0; i < params.size(); ++i)
  {
    const ParameterInfo& p = params[i];
    json.beginObject();
    json.key("id").value(p.id);
    json.key("name").value(p.name);
    json.key("unit").value(unitName(p.unit));
    json.key("label").value(p.label);
    json.key("min").value(p.min);
    json.key("max").value(p.max);
    json.key("default").value(p.defaultValue);
    json.key("value").value(values[i]);
    json.key("flags").value(p.flags);
    json.key("valueStrings").beginArray();
    for (const std::string& s : p.valueStrings)
      json.value(s);
    json.endArray();
    json.endObject();
  }
  json.endArray();
  json.endObject();
  std::printf("%s\n", json.text().c_str());
}

} // namespace

int runInfo(const Args& args)
{
  const Options options("info", args, {{"json", false}, {"road"}});
  options.expectPositional(1, 1, "a BUNDLE");
  const EntryPoint entryPoint = parseEntryPoint(options.value("road").value_or("factory"));
  const ComponentEntry component = findComponent(options.positional()[0]);

  Instance instance(component, entryPoint);
  const std::vector<AUChannelInfo> channels = instance.channelConfigurations();
  std::vector<ParameterInfo> params = instance.parameters();
  // Sort before the values are read: the loop below fills values in this order, and the printers
  // match the two by index.
  std::sort(params.begin(), params.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  std::vector<Float32> values;
  for (const ParameterInfo& p : params)
    values.push_back(instance.parameter(p.id));
  const Latency latency = settledLatency(instance);

  if (options.has("json"))
    printJson(component, channels, latency, params, values);
  else
    printText(component, channels, latency, params, values);
  return 0;
}

} // namespace auhost
