// A minimal host for the bundle tests: registers the built bundle, opens instances on either
// entry point and renders through a pull callback, only through the AudioToolbox calls.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <AudioToolbox/AudioComponentBundles.h>
#include <AudioToolbox/AudioToolbox.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>
#include <gtest/gtest.h>

namespace korva::test
{

// Keep the value with the unit it opened, since Close needs the same one to pick the matching
// call.
enum class EntryPoint
{
  kFactory,       // the Audio Component factory
  kComponentEntry // the older Component Manager entry
};

// KORVA_BUNDLE_DIR is a macro the build has to define as a string.
inline std::string BundlePath() { return KORVA_BUNDLE_DIR; }

// The caller owns the URL and must release it with CFRelease.
inline CFURLRef BundleURL()
{
  const std::string path = BundlePath();
  return CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.c_str()),
                                                 static_cast<CFIndex>(path.size()), true);
}

/** The bundle's one component, registered once per process. */
inline AudioComponent KORVAComponent()
{
  // A function-local static is initialised once, so a failed registration is remembered too: later
  // calls return null without trying again.
  static AudioComponent component = [] {
    CFURLRef url = BundleURL();
    AudioComponent found = nullptr;
    UInt32 n = 0;
    CFStringRef reason = nullptr;
    const OSStatus status = AudioComponentRegisterBundle(url, &found, 1, &n, &reason);
    CFRelease(url);
    // CFRelease must not be given null, and a reason is not always set.
    if (reason)
      CFRelease(reason);
    return status == noErr ? found : nullptr;
  }();
  return component;
}

// Returns null when the component is not registered or the instance cannot be made, whichever
// entry point is used.
inline AudioUnit Open(EntryPoint entryPoint)
{
  AudioComponent c = KORVAComponent();
  if (!c)
    return nullptr;
  AudioUnit unit = nullptr;
  if (entryPoint == EntryPoint::kFactory)
    return AudioComponentInstanceNew(c, &unit) == noErr ? unit : nullptr;
  return OpenAComponent(reinterpret_cast<Component>(c), &unit) == noErr ? unit : nullptr;
}

inline void Close(AudioUnit unit, EntryPoint entryPoint)
{
  if (entryPoint == EntryPoint::kFactory)
    AudioComponentInstanceDispose(unit);
  else
    CloseComponent(unit);
}

inline AudioStreamBasicDescription FloatFormat(double rate, UInt32 channels)
{
  AudioStreamBasicDescription f;
  // The flags mean 32-bit float, native little-endian and non-interleaved. Each channel therefore
  // has its own buffer with 4 bytes per frame, which is what Render lays out.
  FillOutASBDForLPCM(f, rate, channels, 32, 32, true, false, true);
  return f;
}

/** A test signal: a sine per channel, channel-major. */
inline std::vector<std::vector<float>> Signal(UInt32 channels, UInt32 frames, float scale = 0.5f)
{
  std::vector<std::vector<float>> in(channels, std::vector<float>(frames));
  // The channel number is added to the phase, so channels differ and a swap shows: at frame 0 and
  // scale 0.5, channel 0 is 0 and channel 1 about 0.42.
  for (UInt32 c = 0; c < channels; ++c)
    for (UInt32 i = 0; i < frames; ++i)
      in[c][i] = scale * std::sin(0.05f * float(i) + float(c));
  return in;
}

// The size sent is sizeof(T), so T must be the property's exact type: a size_t passed for a UInt32
// property would announce 8 bytes instead of 4.
template <class T>
OSStatus SetProp(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, const T& value,
                 AudioUnitElement elem = 0)
{
  return AudioUnitSetProperty(unit, id, scope, elem, &value, sizeof(T));
}

template <class T>
OSStatus GetProp(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, T& value, AudioUnitElement elem = 0)
{
  UInt32 size = sizeof(T);
  return AudioUnitGetProperty(unit, id, scope, elem, &value, &size);
}

/** An opened, configured unit with a pull source of its own. */
class Session
{
public:
  // Leaves unit null if opening fails, so test it before use. The unit is configured but not
  // initialised: the caller can set further properties and must call AudioUnitInitialize before
  // Render.
  Session(EntryPoint entryPoint, UInt32 channels, double rate = 48000., UInt32 maxFrames = 512)
    : entryPoint(entryPoint)
    , channels(channels)
    , unit(Open(entryPoint))
  {
    if (!unit)
      return;
    const AudioStreamBasicDescription format = FloatFormat(rate, channels);
    SetProp(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, format);
    SetProp(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, format);
    SetProp(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, maxFrames);
    // The unit keeps this address for its callbacks, so the session must stay where it was built.
    const AURenderCallbackStruct callback{&Session::Pull, this};
    SetProp(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, callback);
  }

  ~Session()
  {
    if (unit)
      Close(unit, entryPoint);
  }

  // A copy would close the same unit twice, and the callback would still point at the first
  // session.
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /** Renders `input` (channel-major, equal lengths) and returns the output, block by block. */
  OSStatus Render(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, UInt32 frames)
  {
    // Pull reads through this pointer during the render call. Each call starts at frame 0 of its
    // input, so a long signal has to be cut into blocks by the caller.
    input = &in;
    out.assign(channels, std::vector<float>(frames, 0.f));
    // Mirrors AudioBufferList, whose declaration has room for one buffer, with space for two;
    // channels must therefore be at most 2.
    struct
    {
      UInt32 n;
      AudioBuffer b[2];
    } list{channels, {}};
    for (UInt32 c = 0; c < channels; ++c)
      list.b[c] = AudioBuffer{1, frames * 4, out[c].data()};
    AudioTimeStamp ts{};
    // Sample time continues from call to call: after a first block of 512 frames the next one
    // starts at 512.
    ts.mSampleTime = static_cast<Float64>(position);
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = AudioUnitRender(unit, &flags, &ts, 0, frames, reinterpret_cast<AudioBufferList*>(&list));
    position += frames;
    return status;
  }

  EntryPoint entryPoint;
  UInt32 channels;
  AudioUnit unit;
  size_t position = 0;
  const std::vector<std::vector<float>>* input = nullptr;
  // Counts callbacks, not frames, so a test can tell whether the unit asked for input at all.
  int pulls = 0;

private:
  static OSStatus Pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                       AudioBufferList* data)
  {
    auto* self = static_cast<Session*>(refCon);
    ++self->pulls;
    // Every pull copies from the start of the input, so the input needs at least as many channels
    // and frames as the unit asks for. With no input set, the source delivers silence.
    for (UInt32 c = 0; c < data->mNumberBuffers; ++c)
    {
      auto* dst = static_cast<float*>(data->mBuffers[c].mData);
      for (UInt32 i = 0; i < frames; ++i)
        dst[i] = self->input ? (*self->input)[c][i] : 0.f;
    }
    return noErr;
  }
};

} // namespace korva::test
