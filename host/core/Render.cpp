/*
 * Feeds a stream through an Audio Unit in blocks of bounded size. The host calls AudioUnitRender,
 * and the unit calls back for its input during that call. The caller's slice, the offset in it and
 * the position in the stream are members because render() sets them and both callbacks read them
 * through the refCon pointer. Schedule index and stream position carry over from one render() to
 * the next, so slices must come in stream order. For files, a second thread does the reading and
 * writing, and the two threads hand slices over by three counters under one mutex.
 */
#include "core/Render.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "core/Errors.h"

namespace auhost
{

namespace
{

/** An AudioBufferList with room for the two buffers of a stereo bus. */
struct StereoBufferList
{
  // The members must keep the order and types of AudioBufferList, which declares a single
  // AudioBuffer at its end: get() passes this struct off as one with room for a second.
  UInt32 mNumberBuffers = 0;
  AudioBuffer mBuffers[2] = {};
  AudioBufferList* get() { return reinterpret_cast<AudioBufferList*>(this); }
};

constexpr size_t kMaxChannels = 2;

/** One slice of every channel, and the pointers the reader, renderer and writer take. */
struct SliceBuffers
{
  SliceBuffers(size_t channels, size_t frames)
    : data(channels, std::vector<float>(frames, 0.f))
  {
    // The pointers are taken once data has its final size. Resizing a channel later would leave
    // them dangling, and a copy of this struct would still point into the original's samples.
    for (auto& c : data)
      pointers.push_back(c.data());
  }
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

} // namespace

Renderer::Renderer(Instance& instance, size_t channels, UInt32 blockFrames, std::vector<ScheduledSetting> schedule)
  : instance_(instance)
  , channels_(channels)
  , blockFrames_(blockFrames)
  , schedule_(std::move(schedule))
{
  // The pointer arrays in render() and the buffer list have kMaxChannels places, so a higher count
  // must not get past here.
  if (channels > kMaxChannels)
    throw Error("auhost renders mono or stereo audio, not " + std::to_string(channels) + " channels");
  // Stable, so that of two settings of one parameter at the same frame the one given last is
  // applied last and wins.
  std::stable_sort(schedule_.begin(), schedule_.end(),
                   [](const ScheduledSetting& a, const ScheduledSetting& b) { return a.frame < b.frame; });
  latency_.reserve(kListedLatencyChanges);
  // The unit now holds this object's address, as it does for the listener below, so the object
  // must stay where it is until the destructor has withdrawn both.
  instance_.setRenderCallback(&Renderer::pull, this);
  check(AudioUnitAddPropertyListener(instance_.unit(), kAudioUnitProperty_Latency, &Renderer::latencyChanged, this),
        "listening to the latency");
}

Renderer::~Renderer()
{
  // Matching on the user data removes this renderer's registration and leaves other listeners of
  // the latency in place. Both results are dropped because a destructor should not throw.
  AudioUnitRemovePropertyListenerWithUserData(instance_.unit(), kAudioUnitProperty_Latency, &Renderer::latencyChanged,
                                              this);
  const AURenderCallbackStruct none{nullptr, nullptr};
  AudioUnitSetProperty(instance_.unit(), kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &none,
                       sizeof(none));
}

void Renderer::render(const float* const* in, float* const* out, size_t frames)
{
  StereoBufferList list;
  AudioTimeStamp time{};
  time.mFlags = kAudioTimeStampSampleTimeValid;
  in_ = in;
  inFrames_ = frames;

  const auto start = std::chrono::steady_clock::now();
  for (offset_ = 0; offset_ < frames;)
  {
    // With blocks of 512, a slice of 1200 frames gives blocks of 512, 512 and 176. The next slice
    // starts a new block, which is why only the last slice may be an uneven length.
    const auto n = static_cast<UInt32>(std::min<size_t>(blockFrames_, frames - offset_));
    // Settings take effect at block starts: at position 512 with n = 512, one for frame 700 is
    // applied before frame 512 is rendered, and one for frame 1024 waits. next_ is not reset
    // between slices, so each setting is applied once.
    for (; next_ < schedule_.size() && schedule_[next_].frame < position_ + n; ++next_)
      instance_.setParameter(schedule_[next_].setting.id, schedule_[next_].setting.value);

    list.mNumberBuffers = static_cast<UInt32>(channels_);
    // Filled anew for each block, since the unit may have replaced the data pointers during the
    // last one.
    for (size_t c = 0; c < channels_; ++c)
      list.mBuffers[c] = AudioBuffer{1, n * static_cast<UInt32>(sizeof(float)), out[c] + offset_};
    time.mSampleTime = static_cast<Float64>(position_);
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = AudioUnitRender(instance_.unit(), &flags, &time, 0, n, list.get());
    // Tested here first so that the message, which allocates strings, is built only after a
    // failure and not in every block.
    if (status != noErr)
      check(status, "rendering frames " + std::to_string(position_) + " to " + std::to_string(position_ + n - 1));
    // A unit may hand back buffers of its own instead of filling ours.
    for (size_t c = 0; c < channels_; ++c)
      if (list.mBuffers[c].mData != out[c] + offset_)
        std::memcpy(out[c] + offset_, list.mBuffers[c].mData, n * sizeof(float));
    // Advanced only after the unit has returned: during the block, pull() needs offset_ at the
    // block's start and latencyChanged() records position_.
    offset_ += n;
    position_ += n;
  }
  renderSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // With in_ null, a pull that comes between two renders is refused instead of reading a slice the
  // caller may have freed.
  in_ = nullptr;
  inFrames_ = 0;
}

// The two arguments must be different objects: output is overwritten with zeros before any input
// is read.
void Renderer::render(const Audio& input, Audio& output)
{
  if (input.channels.size() != channels_)
    throw Error("auhost renders " + std::to_string(channels_) + " channels here, not " +
                std::to_string(input.channels.size()));
  const size_t frames = input.frames();
  output.sampleRate = input.sampleRate;
  output.channels.assign(channels_, std::vector<float>(frames, 0.f));
  const float* in[kMaxChannels] = {};
  float* out[kMaxChannels] = {};
  for (size_t c = 0; c < channels_; ++c)
  {
    in[c] = input.channels[c].data();
    out[c] = output.channels[c].data();
  }
  render(in, out, frames);
}

// Gives the unit its input from the start of the current block. The time stamp is ignored, so a
// second pull within one block gets the same samples again. More buffers than the stream has
// channels are refused, as in_ has no pointers for them.
OSStatus Renderer::pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                        AudioBufferList* data)
{
  auto* self = static_cast<Renderer*>(refCon);
  if (!self->in_ || data->mNumberBuffers > self->channels_)
    return kAudio_ParamError;
  // This counts to the end of the slice, not of the block. At offset 1024 of a 1200-frame slice
  // 176 frames are left, so a pull of 256 gets those and 80 zeros.
  const size_t available = self->inFrames_ > self->offset_ ? self->inFrames_ - self->offset_ : 0;
  const size_t n = std::min<size_t>(frames, available);
  for (UInt32 c = 0; c < data->mNumberBuffers; ++c)
  {
    AudioBuffer& buf = data->mBuffers[c];
    const float* src = self->in_[c] + self->offset_;
    if (!buf.mData)
    {
      // Lent memory cannot be padded with zeros, so a short input can be served only into a buffer
      // the unit brings.
      if (n < frames)
        return kAudio_ParamError;
      buf.mData = const_cast<float*>(src); // lend our samples
    }
    else
    {
      auto* dst = static_cast<float*>(buf.mData);
      std::memcpy(dst, src, n * sizeof(float));
      std::fill(dst + n, dst + frames, 0.f);
    }
    buf.mDataByteSize = frames * static_cast<UInt32>(sizeof(float));
  }
  return noErr;
}

// The notification carries no value, so the latency is read back from the unit; if that fails, the
// change is neither listed nor counted.
void Renderer::latencyChanged(void* refCon, AudioUnit unit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
{
  auto* self = static_cast<Renderer*>(refCon);
  Float64 seconds = 0;
  UInt32 size = sizeof(seconds);
  if (AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size) != noErr)
    return;
  if (self->latency_.size() < kListedLatencyChanges) // within the room reserved: no allocation
    self->latency_.push_back({self->position_, seconds});
  else
    ++self->unlistedLatency_;
}

void renderStream(Renderer& renderer, AudioReader& reader, FloatWavWriter& writer, size_t sliceFrames)
{
  // Two slots, used by turns: slice k is read into in[k % 2], rendered into out[k % 2] and
  // written from there. Slice k may be read once slice k - 2 is rendered, rendered once it is
  // read and slice k - 2 is written, written once it is rendered.
  const size_t channels = reader.channels();
  SliceBuffers in[2] = {{channels, sliceFrames}, {channels, sliceFrames}};
  SliceBuffers out[2] = {{channels, sliceFrames}, {channels, sliceFrames}};
  size_t inFrames[2] = {}, outFrames[2] = {};

  std::mutex mutex;
  std::condition_variable changed;
  size_t read = 0, rendered = 0, written = 0; // slices
  bool ended = false;                         // slice read - 1 was the empty one at the end
  bool stop = false;                          // the render failed
  std::exception_ptr failure;                 // the file I/O failed

  std::thread io([&] {
    try
    {
      for (;;)
      {
        bool canRead = false, canWrite = false;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] {
            // At the start slices 0 and 1 can be read at once, and slice 2 waits until rendered is
            // 1. The empty slice at the end counts in read but is never written: after three real
            // slices read is 4, and the thread is done when written is 3.
            return stop || (!ended && rendered + 2 > read) || rendered > written || (ended && written + 1 == read);
          });
          if (stop || (ended && written + 1 == read))
            return;
          // Both answers stay true after the lock is released, because the render thread only
          // raises rendered. The slow file calls below can therefore run without holding the
          // mutex.
          canRead = !ended && rendered + 2 > read;
          canWrite = rendered > written;
        }
        if (canRead)
        {
          const size_t k = read; // only this thread moves `read` and `written`
          const size_t n = reader.read(in[k % 2].pointers.data(), sliceFrames);
          const std::lock_guard lock(mutex);
          inFrames[k % 2] = n;
          read = k + 1;
          ended = n == 0;
          changed.notify_all();
        }
        if (canWrite)
        {
          const size_t k = written;
          // outFrames is read without the lock: it was set before rendered passed k, and the
          // render thread does not touch this slot again until written has passed k too.
          writer.write(out[k % 2].pointers.data(), outFrames[k % 2]);
          const std::lock_guard lock(mutex);
          written = k + 1;
          changed.notify_all();
        }
      }
    }
    catch (...)
    {
      const std::lock_guard lock(mutex);
      failure = std::current_exception();
      changed.notify_all();
    }
  });

  try
  {
    for (size_t k = 0;; ++k)
    {
      size_t n = 0;
      {
        std::unique_lock lock(mutex);
        // For k = 2 this waits for read to reach 3 and written to reach 1, when slot 0 holds new
        // input and its old output is in the file. A failure ends the wait at once, even with
        // slices still unrendered.
        changed.wait(lock, [&] { return failure || (read > k && written + 2 > k); });
        if (failure)
          break;
        n = inFrames[k % 2];
      }
      // The I/O thread may still have slices to write here; it finishes them before the join below
      // returns.
      if (n == 0)
        break;
      renderer.render(in[k % 2].pointers.data(), out[k % 2].pointers.data(), n);
      const std::lock_guard lock(mutex);
      outFrames[k % 2] = n;
      rendered = k + 1;
      changed.notify_all();
    }
  }
  catch (...)
  {
    {
      const std::lock_guard lock(mutex);
      stop = true;
      changed.notify_all();
    }
    // The thread uses this function's locals by reference, and destroying a joinable std::thread
    // ends the process, so it must be joined before the exception leaves.
    io.join();
    throw;
  }
  io.join();
  if (failure)
    std::rethrow_exception(failure);
}

} // namespace auhost
