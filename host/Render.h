// The render loop: consecutive blocks pulled through the unit's input callback, with
// parameter changes applied before the block they fall in.
#pragma once

#include <vector>

#include "AudioFiles.h"
#include "Instance.h"
#include "Settings.h"

namespace auhost
{

/** A latency the unit reported while rendering. */
struct LatencyChange
{
  UInt64 frame = 0;      // the start of the block after which it was reported
  Float64 seconds = 0;
};

struct RenderReport
{
  double renderSeconds = 0;  // the block loop alone: no file I/O, no setup
  std::vector<LatencyChange> latencyChanges;
};

/** Renders `input` through an instance whose stream formats, maximum frames and other
 *  settings are already made (the caller initialises and resets it), in blocks of
 *  `blockFrames` (the last may be shorter). Each scheduled setting is applied through
 *  AudioUnitSetParameter before the block that contains its frame, in the given order for
 *  equal frames. `output` receives as many channels and frames as `input`. Installs its own
 *  render callback and latency listener for the length of the call. Throws Error when a
 *  render is refused. [host thread, which renders too] */
class Renderer
{
public:
  Renderer(Instance& instance, const Audio& input);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  RenderReport render(Audio& output, UInt32 blockFrames, std::vector<ScheduledSetting> schedule);

private:
  static OSStatus pull(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus,
                       UInt32 frames, AudioBufferList* data);
  static void latencyChanged(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                             AudioUnitElement element);

  Instance& instance_;
  const Audio& input_;
  size_t position_ = 0;  // the first frame of the block being rendered
  std::vector<LatencyChange> latency_;
};

} // namespace auhost
