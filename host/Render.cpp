/*
 * Pushes an audio clip through an audio unit block by block and collects the result, the time
 * taken and the latencies reported on the way. The constructor hooks a Renderer into the unit and
 * the destructor unhooks it. In between, render() sets position_ and calls AudioUnitRender, and
 * the unit fetches its input by calling back pull(), which reads the input at position_;
 * latencyChanged() stamps its entries with the same position_. The instance and the input are held
 * by reference and must outlive the Renderer.
 */
#include "Render.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Errors.h"

namespace auhost
{

namespace
{

/** An AudioBufferList with room for the two buffers of a stereo bus. */
struct StereoBufferList
{
  // Count first, then buffers: the order of AudioBufferList, whose own array is declared with one
  // element. get() relies on that match, so add no member before or between these two.
  UInt32 mNumberBuffers = 0;
  AudioBuffer mBuffers[2] = {};
  AudioBufferList* get() { return reinterpret_cast<AudioBufferList*>(this); }
};

constexpr size_t kMaxChannels = 2;

} // namespace

Renderer::Renderer(Instance& instance, const Audio& input)
  : instance_(instance)
  , input_(input)
{
  // Checked before anything is installed: a throwing constructor runs no destructor, so a callback
  // set earlier would keep pointing at a dead object.
  if (input.channels.size() > kMaxChannels)
    throw Error("auhost renders mono or stereo audio, not " + std::to_string(input.channels.size()) + " channels");
  latency_.reserve(64);
  instance_.setRenderCallback(&Renderer::pull, this);
  check(AudioUnitAddPropertyListener(instance_.unit(), kAudioUnitProperty_Latency, &Renderer::latencyChanged, this),
        "listening to the latency");
}

Renderer::~Renderer()
{
  // The unit lives on after this object, so both places that hold `this` are cleared.
  AudioUnitRemovePropertyListenerWithUserData(instance_.unit(), kAudioUnitProperty_Latency, &Renderer::latencyChanged,
                                              this);
  const AURenderCallbackStruct none{nullptr, nullptr};
  AudioUnitSetProperty(instance_.unit(), kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &none,
                       sizeof(none));
}

RenderReport Renderer::render(Audio& output, UInt32 blockFrames, std::vector<ScheduledSetting> schedule)
{
  const size_t frames = input_.frames();
  const size_t nChannels = input_.channels.size();
  output.sampleRate = input_.sampleRate;
  output.channels.assign(nChannels, std::vector<float>(frames, 0.f));
  // clear() keeps the reserved capacity that latencyChanged() depends on.
  latency_.clear();

  std::stable_sort(schedule.begin(), schedule.end(),
                   [](const ScheduledSetting& a, const ScheduledSetting& b) { return a.frame < b.frame; });
  auto next = schedule.begin();

  StereoBufferList list;
  AudioTimeStamp time{};
  time.mFlags = kAudioTimeStampSampleTimeValid;

  const auto start = std::chrono::steady_clock::now();
  for (position_ = 0; position_ < frames;)
  {
    const auto n = static_cast<UInt32>(std::min<size_t>(blockFrames, frames - position_));
    // With blocks of 512, a setting for frame 600 is applied before the block starting at 512, and
    // one past the last frame is not applied.
    for (; next != schedule.end() && next->frame < position_ + n; ++next)
      instance_.setParameter(next->setting.id, next->setting.value);

    list.mNumberBuffers = static_cast<UInt32>(nChannels);
    // The pointers are set anew each block, because the unit may have swapped in its own during
    // the last one.
    for (size_t c = 0; c < nChannels; ++c)
      list.mBuffers[c] = AudioBuffer{1, n * static_cast<UInt32>(sizeof(float)), output.channels[c].data() + position_};
    time.mSampleTime = static_cast<Float64>(position_);
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = AudioUnitRender(instance_.unit(), &flags, &time, 0, n, list.get());
    if (status != noErr)
      check(status, "rendering frames " + std::to_string(position_) + " to " + std::to_string(position_ + n - 1));
    // A unit may hand back buffers of its own instead of filling ours.
    for (size_t c = 0; c < nChannels; ++c)
      if (list.mBuffers[c].mData != output.channels[c].data() + position_)
        std::memcpy(output.channels[c].data() + position_, list.mBuffers[c].mData, n * sizeof(float));
    // Moved on last, since pull() and latencyChanged() read it during the render.
    position_ += n;
  }
  const auto stop = std::chrono::steady_clock::now();

  return RenderReport{std::chrono::duration<double>(stop - start).count(), latency_};
}

OSStatus Renderer::pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                        AudioBufferList* data)
{
  auto* self = static_cast<Renderer*>(refCon);
  const Audio& in = self->input_;
  if (data->mNumberBuffers > in.channels.size())
    return kAudio_ParamError;
  const size_t available = in.frames() > self->position_ ? in.frames() - self->position_ : 0;
  const size_t n = std::min<size_t>(frames, available);
  for (UInt32 c = 0; c < data->mNumberBuffers; ++c)
  {
    AudioBuffer& buf = data->mBuffers[c];
    if (!buf.mData)
    {
      // Lending needs a full slice in the input: past its end there is nothing to read, and zeros
      // cannot be appended to it.
      if (n < frames)
        return kAudio_ParamError;
      buf.mData = const_cast<float*>(in.channels[c].data() + self->position_); // lend our samples
    }
    else
    {
      auto* dst = static_cast<float*>(buf.mData);
      std::memcpy(dst, in.channels[c].data() + self->position_, n * sizeof(float));
      std::fill(dst + n, dst + frames, 0.f);
    }
    buf.mDataByteSize = frames * static_cast<UInt32>(sizeof(float));
  }
  return noErr;
}

void Renderer::latencyChanged(void* refCon, AudioUnit unit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
{
  auto* self = static_cast<Renderer*>(refCon);
  Float64 seconds = 0;
  UInt32 size = sizeof(seconds);
  if (AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size) != noErr)
    return;
  if (self->latency_.size() < self->latency_.capacity()) // no allocation on the render thread
    self->latency_.push_back({self->position_, seconds});
}

} // namespace auhost
