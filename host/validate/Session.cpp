/*
 * Drives one unit the way a host does and offers the helpers that checks share for signals, texts
 * and state. The constructor sets the format, the slice limit and the input callback; the caller
 * then applies settings and initialises. Every render goes through renderInto(), which notes the
 * input and position that pull() reads when the unit asks for its input. findLatencySwitch() uses
 * the same path to try parameters.
 */
#include "validate/Session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "realtime/Probe.h"

namespace auhost::validate
{

// Nine significant digits tell any two 32-bit floats apart; 0.7f reads 0.699999988, while 44100
// stays 44100.
std::string text(double v)
{
  std::ostringstream s;
  s.precision(9);
  s << v;
  return s.str();
}

std::string hex(UInt32 v)
{
  char t[16];
  std::snprintf(t, sizeof(t), "0x%08X", v);
  return t;
}

// A sine with a click every 97 frames, the second channel at twice the first's frequency so that
// swapped channels show. Frame 0 is 0.4 in each channel.
Signal testSignal(UInt32 channels, size_t frames)
{
  Signal s(channels, std::vector<float>(frames));
  for (UInt32 c = 0; c < channels; ++c)
    for (size_t i = 0; i < frames; ++i)
      s[c][i] =
        0.5f * std::sin(0.031f * static_cast<float>(i) * static_cast<float>(c + 1)) + ((i % 97) == 0 ? 0.4f : 0.f);
  return s;
}

Session::Session(const ValidationContext& ctx, EntryPoint entryPoint, double rate, UInt32 channels, UInt32 maxFrames)
  : instance(ctx.component, entryPoint)
  , profile_(ctx.profile)
  , channels_(channels)
{
  instance.setStreamFormat(rate, channels);
  instance.setMaximumFramesPerSlice(maxFrames);
  // The unit keeps this pointer, so the session must stay at its address while the unit can
  // render.
  instance.setRenderCallback(&Session::pull, this);
}

OSStatus Session::render(const Signal& in, size_t position, UInt32 frames, Signal& out)
{
  out.assign(channels_, std::vector<float>(frames, 0.f));
  float* channels[2] = {};
  for (UInt32 c = 0; c < channels_ && c < 2; ++c)
    channels[c] = out[c].data();
  return renderInto(in, position, frames, channels);
}

OSStatus Session::renderInto(const Signal& in, size_t position, UInt32 frames, float* const* out,
                             AudioUnitRenderActionFlags* flags) noexcept
{
  input_ = &in;
  position_ = position;
  // Laid out as an AudioBufferList with room for two buffers, since the system's type declares
  // just one.
  struct
  {
    UInt32 n;
    AudioBuffer b[2];
  } list{channels_, {}};
  for (UInt32 c = 0; c < channels_ && c < 2; ++c)
    list.b[c] = AudioBuffer{1, frames * static_cast<UInt32>(sizeof(float)), out[c]};
  AudioTimeStamp time{};
  time.mSampleTime = static_cast<Float64>(position);
  time.mFlags = kAudioTimeStampSampleTimeValid;
  AudioUnitRenderActionFlags noFlags = 0;
  if (!flags)
    flags = &noFlags;
  *flags = 0;
  // Lives until the function returns, so it spans the whole AudioUnitRender call.
  const realtime::RenderScope rendering;
  return AudioUnitRender(instance.unit(), flags, &time, 0, frames, reinterpret_cast<AudioBufferList*>(&list));
}

OSStatus Session::renderAll(const Signal& in, UInt32 block, Signal& out)
{
  const size_t frames = in.front().size();
  out.assign(channels_, std::vector<float>(frames, 0.f));
  // The last block may be short: 1000 frames in blocks of 512 go as 512 and 488. The block must
  // not be 0, or the position would never advance. After a failure the remaining output stays
  // zero.
  for (size_t pos = 0; pos < frames; pos += block)
  {
    const auto n = static_cast<UInt32>(std::min<size_t>(block, frames - pos));
    float* channels[2] = {};
    for (UInt32 c = 0; c < channels_ && c < 2; ++c)
      channels[c] = out[c].data() + pos;
    if (const OSStatus status = renderInto(in, pos, n, channels); status != noErr)
      return status;
  }
  return noErr;
}

void Session::applyBusySettings()
{
  if (profile_)
    for (const auto& [id, value] : profile_->busySettings)
      instance.setParameter(id, value);
}

OSStatus Session::pull(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32 frames,
                       AudioBufferList* data)
{
  auto* self = static_cast<Session*>(refCon);
  if (self->hook_)
    self->hook_(self->hookContext_, self->instance.unit(), frames);
  // Stays true only while each buffer filled is all zeros; one sample that is not zero keeps the
  // silence flag off.
  bool silent = true;
  for (UInt32 c = 0; c < data->mNumberBuffers; ++c)
  {
    auto* dst = static_cast<float*>(data->mBuffers[c].mData);
    if (!self->input_)
    {
      std::fill_n(dst, frames, 0.f);
      continue;
    }
    // A channel the input lacks repeats its last one, so mono input feeds both sides of a stereo
    // unit. Frames past the input's end are zeros.
    const std::vector<float>& src = (*self->input_)[std::min<size_t>(c, self->input_->size() - 1)];
    for (UInt32 i = 0; i < frames; ++i)
      dst[i] = self->position_ + i < src.size() ? src[self->position_ + i] : 0.f;
    if (self->flagSilence_)
      silent = silent && std::all_of(dst, dst + frames, [](float v) { return v == 0.f; });
  }
  if (self->flagSilence_ && silent && flags)
    *flags |= kAudioUnitRenderAction_OutputIsSilence;
  return noErr;
}

std::string parameterName(const LatencySwitch& s)
{
  return "parameter " + std::to_string(s.id) + (s.name.empty() ? "" : " (\"" + s.name + "\")");
}

std::optional<LatencySwitch> findLatencySwitch(Session& s, UInt32 frames)
{
  const Signal in = testSignal(s.channels(), frames);
  Signal y;
  const AudioUnit unit = s.instance.unit();
  // Renders a slice before reading, because a unit may update its latency only while processing.
  // The session must already be initialised.
  auto latencyAfterSlice = [&] {
    s.render(in, 0, frames, y);
    return s.instance.latencySeconds();
  };
  const Float64 before = latencyAfterSlice();
  for (const ParameterInfo& p : s.instance.parameters())
  {
    if (!(p.flags & kAudioUnitParameterFlag_IsWritable))
      continue;
    const Float32 original = s.instance.parameter(p.id);
    for (const Float32 end : {p.min, p.max})
    {
      // An end equal to the current value could change nothing: for a range of 0 to 1 starting at
      // 0, only 1 is tried.
      if (end == original || AudioUnitSetParameter(unit, p.id, kAudioUnitScope_Global, 0, end, 0) != noErr)
        continue;
      const Float64 moved = latencyAfterSlice();
      AudioUnitSetParameter(unit, p.id, kAudioUnitScope_Global, 0, original, 0);
      // Lets the restored value take effect, so the next trial starts from the same latency as
      // this one.
      latencyAfterSlice();
      if (moved != before)
        return LatencySwitch{p.id, p.name, {original, end}};
    }
  }
  return std::nullopt;
}

std::vector<UInt8> stateBytes(const Instance& instance)
{
  const CFRef<CFPropertyListRef> state = instance.classInfo();
  if (!state || CFGetTypeID(state.get()) != CFDictionaryGetTypeID())
    return {};
  auto data = static_cast<CFDataRef>(typedValue(static_cast<CFDictionaryRef>(state.get()), "data", CFDataGetTypeID()));
  if (!data)
    return {};
  const UInt8* p = CFDataGetBytePtr(data);
  // Copied, because the state that holds these bytes is released on return.
  return std::vector<UInt8>(p, p + CFDataGetLength(data));
}

// The values follow the list's order, so the one at index i belongs to parameters[i].
std::vector<Float32> parameterValues(const Instance& instance, const DeclaredParameters& parameters)
{
  std::vector<Float32> values;
  for (const ParameterInfo& p : parameters.list())
    values.push_back(instance.parameter(p.id));
  return values;
}

} // namespace auhost::validate
