// An open Audio Unit instance through either entry point, with the host calls auhost makes on it.
// Every call goes through the AudioToolbox API; a refused call throws Error with its status.
#pragma once

#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>

#include "core/CF.h"
#include "core/Component.h"
#include "core/Errors.h"

namespace auhost
{

/** The bundle export a host opens the unit through: the factory function, with
 *  AudioComponentInstanceNew, or the Component Manager entry function, with OpenAComponent.
 *  On the command line, `--road factory|entry`. */
enum class EntryPoint
{
  kFactory,
  kComponentEntry
};

/** The entry point "factory" or "entry" names; throws UsageError otherwise. */
EntryPoint parseEntryPoint(const std::string& text);
/** "factory" or "entry", as the command line names them. */
const char* entryPointName(EntryPoint entryPoint);

/** What the host knows of one parameter. */
struct ParameterInfo
{
  AudioUnitParameterID id = 0;
  std::string name;
  AudioUnitParameterUnit unit = 0;
  std::string label; // the custom unit's name
  Float32 min = 0, max = 0, defaultValue = 0;
  AudioUnitParameterOptions flags = 0;
  std::vector<std::string> valueStrings;
};

/** "custom", "indexed", "generic", ... */
const char* unitName(AudioUnitParameterUnit unit);

/** Owns one open instance; closes it on destruction. [host-thread, one at a time] */
class Instance
{
public:
  Instance(const ComponentEntry& component, EntryPoint entryPoint);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  AudioUnit unit() const { return unit_; }
  EntryPoint entryPoint() const { return entryPoint_; }

  template <class T>
  void setProperty(AudioUnitPropertyID id, AudioUnitScope scope, const T& value, const std::string& what,
                   AudioUnitElement element = 0)
  {
    check(AudioUnitSetProperty(unit_, id, scope, element, &value, sizeof(T)), what);
  }

  template <class T>
  T property(AudioUnitPropertyID id, AudioUnitScope scope, const char* what, AudioUnitElement element = 0) const
  {
    T value{};
    UInt32 size = sizeof(T);
    check(AudioUnitGetProperty(unit_, id, scope, element, &value, &size), what);
    return value;
  }

  /** Non-interleaved 32-bit float at `rate` with `channels` on the input and output bus. */
  void setStreamFormat(double rate, UInt32 channels);
  void setMaximumFramesPerSlice(UInt32 frames);
  void setRenderCallback(AURenderCallback proc, void* refCon);
  void initialize();
  void reset();

  /** The supported (inputs, outputs) channel pairs. */
  std::vector<AUChannelInfo> channelConfigurations() const;
  Float64 latencySeconds() const;
  Float64 sampleRate() const;

  /** Every parameter in the global scope, in the order of the unit's list. */
  std::vector<ParameterInfo> parameters() const;
  Float32 parameter(AudioUnitParameterID id) const;
  void setParameter(AudioUnitParameterID id, Float32 value, UInt32 bufferOffset = 0);

  /** The class-info dictionary (a new reference). */
  CFRef<CFPropertyListRef> classInfo() const;
  /** Hands a class-info property list to the unit; throws Error with the unit's status. */
  void setClassInfo(CFPropertyListRef state, const std::string& what);

private:
  EntryPoint entryPoint_;
  AudioUnit unit_ = nullptr;
};

AudioStreamBasicDescription floatFormat(double rate, UInt32 channels);

} // namespace auhost
