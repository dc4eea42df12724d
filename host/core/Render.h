// The render loop: consecutive blocks pulled through the unit's input callback, with
// parameter changes applied before the block they fall in.
#pragma once

#include <vector>

#include "core/AudioFiles.h"
#include "core/Instance.h"
#include "core/Settings.h"

namespace auhost
{

/** A latency the unit reported while rendering. */
struct LatencyChange
{
  UInt64 frame = 0; // the start of the block after which it was reported
  Float64 seconds = 0;
};

/** Renders a stream of `channels` channels through an instance whose stream formats, maximum
 *  frames and other settings are already made (the caller initialises and resets it after
 *  constructing this), in blocks of `blockFrames`: the stream may come in slices of any
 *  length, and as long as every slice but the last is a whole number of blocks, the blocks
 *  are those of one render of the whole. Each scheduled setting is applied through
 *  AudioUnitSetParameter before the block that contains its frame, in the given order for
 *  equal frames. Installs its own render callback and latency listener for its lifetime.
 *  [host-thread, which renders too] */
class Renderer
{
public:
  Renderer(Instance& instance, size_t channels, UInt32 blockFrames, std::vector<ScheduledSetting> schedule = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /** Renders the next `frames` frames of the stream from `in` into `out` (one array of
   *  `frames` per channel each). Throws Error when a render is refused. */
  void render(const float* const* in, float* const* out, size_t frames);

  /** Renders all of `input` (which has the renderer's channels) as the next frames of the
   *  stream; `output` receives as many channels and frames. */
  void render(const Audio& input, Audio& output);

  /** The frames rendered so far. */
  UInt64 position() const { return position_; }
  /** The block loop's time so far: no file I/O, no setup. */
  double renderSeconds() const { return renderSeconds_; }
  /** The first kListedLatencyChanges latencies the unit reported while rendering, in order,
   *  and how many it reported after them. The render thread may not allocate, and a stream has
   *  no bound on its length, so the list has room for so many and the rest are counted. */
  static constexpr size_t kListedLatencyChanges = 64;
  const std::vector<LatencyChange>& latencyChanges() const { return latency_; }
  UInt64 unlistedLatencyChanges() const { return unlistedLatency_; }

private:
  static OSStatus pull(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus,
                       UInt32 frames, AudioBufferList* data);
  static void latencyChanged(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                             AudioUnitElement element);

  Instance& instance_;
  size_t channels_;
  UInt32 blockFrames_;
  std::vector<ScheduledSetting> schedule_;
  size_t next_ = 0;                  // the first setting of schedule_ not applied
  const float* const* in_ = nullptr; // the slice being rendered
  size_t inFrames_ = 0;
  size_t offset_ = 0;   // where the block being rendered starts in the slice
  UInt64 position_ = 0; // ... and in the stream
  double renderSeconds_ = 0;
  std::vector<LatencyChange> latency_;
  UInt64 unlistedLatency_ = 0;
};

/** Renders everything `reader` holds into `writer` through `renderer` (whose channels are the
 *  reader's), in slices of `sliceFrames`, a whole number of the renderer's blocks. While this
 *  thread renders one slice, a thread of its own writes the one before and reads the next, so
 *  that the file I/O takes no time from the render loop; `reader` and `writer` are left to
 *  this thread again on return. Rethrows the first Error of either thread, both stopped.
 *  [host-thread] */
void renderStream(Renderer& renderer, AudioReader& reader, FloatWavWriter& writer, size_t sliceFrames);

} // namespace auhost
