/*
 * Wraps one audio unit, unit_, from opening to closing. The constructor opens it through the
 * factory or the Component Manager and remembers which, because the destructor must close it by
 * the same road. In between, setters configure the unit, initialize readies it for rendering, and
 * getters copy its answers out. Stream format and maximum frames belong before initialize, as
 * units commonly refuse to change them afterwards. check turns failed calls into Errors that say
 * what was being done.
 */
#include "core/Instance.h"

#include "core/Errors.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include <CoreServices/CoreServices.h>

namespace auhost
{

EntryPoint parseEntryPoint(const std::string& text)
{
  if (text == "factory")
    return EntryPoint::kFactory;
  if (text == "entry")
    return EntryPoint::kComponentEntry;
  throw UsageError("--road must be factory or entry, not '" + text + "'");
}

const char* entryPointName(EntryPoint entryPoint) { return entryPoint == EntryPoint::kFactory ? "factory" : "entry"; }

const char* unitName(AudioUnitParameterUnit unit)
{
  // Indexed by the platform's unit number, so the order must follow its constants: 8 is hertz and
  // 13 is decibels. The 28 names cover 0 to 27; a larger number gives `unknown` instead of a read
  // past the end.
  static const char* const kNames[] = {
    "generic",     "indexed", "boolean",   "percent",      "seconds",   "samples",         "phase",
    "rate",        "hertz",   "cents",     "semitones",    "midi-note", "midi-controller", "decibels",
    "linear-gain", "degrees", "crossfade", "fader-curve",  "pan",       "meters",          "absolute-cents",
    "octaves",     "bpm",     "beats",     "milliseconds", "ratio",     "custom",          "midi2-controller",
  };
  return unit < std::size(kNames) ? kNames[unit] : "unknown";
}

AudioStreamBasicDescription floatFormat(double rate, UInt32 channels)
{
  AudioStreamBasicDescription f;
  // 32-bit little-endian float, not interleaved: each channel has a buffer of its own, so a frame
  // takes 4 bytes in each buffer whatever the channel count.
  FillOutASBDForLPCM(f, rate, channels, 32, 32, true, false, true);
  return f;
}

Instance::Instance(const ComponentEntry& component, EntryPoint entryPoint)
  : entryPoint_(entryPoint)
{
  // If opening throws, the object was never built and its destructor does not run, so nothing is
  // closed that was not opened.
  if (entryPoint == EntryPoint::kFactory)
    check(AudioComponentInstanceNew(component.component, &unit_), "opening " + component.name + " through its factory");
  else
  {
    // OpenAComponent would quietly use the factory for a component without an entry point.
    if (component.entryFunction.empty())
      throw Error(component.name + " has no entry function (Info.plist names no entryFunction)");
    check(OpenAComponent(reinterpret_cast<Component>(component.component), &unit_),
          "opening " + component.name + " through its entry");
  }
}

Instance::~Instance()
{
  if (!unit_)
    return;
  if (entryPoint_ == EntryPoint::kFactory)
    AudioComponentInstanceDispose(unit_);
  else
    CloseComponent(unit_);
}

void Instance::setStreamFormat(double rate, UInt32 channels)
{
  const AudioStreamBasicDescription format = floatFormat(rate, channels);
  char described[64];
  std::snprintf(described, sizeof(described), " stream format to %.9g Hz, %u channel%s", rate, channels,
                channels == 1 ? "" : "s");
  // Input goes first; if the output is then refused, the Error leaves the input format already
  // changed.
  setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, format,
              std::string("setting the input") + described);
  setProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, format,
              std::string("setting the output") + described);
}

void Instance::setMaximumFramesPerSlice(UInt32 frames)
{
  setProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, frames,
              "setting the maximum frames to " + std::to_string(frames));
}

void Instance::setRenderCallback(AURenderCallback proc, void* refCon)
{
  // refCon is handed back to proc whenever the unit pulls input, so what it points to must live as
  // long as the unit can render.
  const AURenderCallbackStruct callback{proc, refCon};
  setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, callback, "setting the render callback");
}

void Instance::initialize() { check(AudioUnitInitialize(unit_), "initialising the unit"); }

void Instance::reset() { check(AudioUnitReset(unit_, kAudioUnitScope_Global, 0), "resetting the unit"); }

std::vector<AUChannelInfo> Instance::channelConfigurations() const
{
  UInt32 size = 0;
  if (AudioUnitGetPropertyInfo(unit_, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, &size,
                               nullptr) != noErr)
    return {}; // no list: the unit takes what it is given
  // `size` is in bytes and one pair of channel counts takes 4, so 12 bytes make three entries. The
  // next call writes back how much it filled, and the resize drops any entries beyond that.
  std::vector<AUChannelInfo> configs(size / sizeof(AUChannelInfo));
  check(AudioUnitGetProperty(unit_, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, configs.data(),
                             &size),
        "reading the channel configurations");
  configs.resize(size / sizeof(AUChannelInfo));
  return configs;
}

Float64 Instance::latencySeconds() const
{
  return property<Float64>(kAudioUnitProperty_Latency, kAudioUnitScope_Global, "reading the latency");
}

Float64 Instance::sampleRate() const
{
  return property<Float64>(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, "reading the sample rate");
}

std::vector<ParameterInfo> Instance::parameters() const
{
  UInt32 size = 0;
  check(AudioUnitGetPropertyInfo(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr),
        "reading the parameter list");
  std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
  // A unit without parameters reports size 0; the second call is then skipped and the result is an
  // empty list.
  if (!ids.empty())
    check(AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size),
          "reading the parameter list");

  std::vector<ParameterInfo> params;
  for (AudioUnitParameterID id : ids)
  {
    const auto info = property<AudioUnitParameterInfo>(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                                       "reading a parameter's info", id);
    ParameterInfo p;
    p.id = id;
    // The char array has no closing zero when the name fills it, so strnlen stops at the array's
    // size.
    if (info.flags & kAudioUnitParameterFlag_HasCFNameString)
      p.name = toString(info.cfNameString);
    else
      p.name.assign(info.name, strnlen(info.name, sizeof(info.name)));
    p.unit = info.unit;
    if (info.unit == kAudioUnitParameterUnit_CustomUnit)
      p.label = toString(info.unitName);
    // With this flag the unit hands over its string references. They are released only now, after
    // toString has copied the texts; releasing them earlier would leave those calls with dead
    // strings.
    if (info.flags & kAudioUnitParameterFlag_CFNameRelease)
    {
      if (info.cfNameString)
        CFRelease(info.cfNameString);
      if (info.unitName)
        CFRelease(info.unitName);
    }
    p.min = info.minValue;
    p.max = info.maxValue;
    p.defaultValue = info.defaultValue;
    p.flags = info.flags;
    if (info.flags & kAudioUnitParameterFlag_ValuesHaveStrings)
    {
      const CFRef<CFArrayRef> strings(property<CFArrayRef>(kAudioUnitProperty_ParameterValueStrings,
                                                           kAudioUnitScope_Global, "reading value strings", id));
      for (CFIndex i = 0; strings && i < CFArrayGetCount(strings.get()); ++i)
      {
        CFTypeRef s = CFArrayGetValueAtIndex(strings.get(), i);
        // An item that is no string becomes an empty text so that later ones keep their index:
        // `Off`, a number and `On` give `Off`, an empty text and `On`.
        p.valueStrings.push_back(CFGetTypeID(s) == CFStringGetTypeID() ? toString(static_cast<CFStringRef>(s)) : "");
      }
    }
    params.push_back(std::move(p));
  }
  return params;
}

Float32 Instance::parameter(AudioUnitParameterID id) const
{
  AudioUnitParameterValue value = 0;
  check(AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &value), "reading parameter " + std::to_string(id));
  return value;
}

void Instance::setParameter(AudioUnitParameterID id, Float32 value, UInt32 bufferOffset)
{
  char described[64];
  // Nine significant digits tell any two 32-bit floats apart: 0.1 shows as 0.100000001.
  std::snprintf(described, sizeof(described), "setting parameter %u to %.9g", id, static_cast<double>(value));
  check(AudioUnitSetParameter(unit_, id, kAudioUnitScope_Global, 0, value, bufferOffset), described);
}

CFRef<CFPropertyListRef> Instance::classInfo() const
{
  // The unit returns a reference that the caller must release, and CFRef takes that duty over.
  return CFRef<CFPropertyListRef>(
    property<CFPropertyListRef>(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, "reading the unit's state"));
}

void Instance::setClassInfo(CFPropertyListRef state, const std::string& what)
{
  // The property's value is the reference itself, so the pointer's address and size are passed,
  // not the list's contents. The caller still owns its own reference afterwards.
  check(AudioUnitSetProperty(unit_, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof(state)),
        what);
}

} // namespace auhost
