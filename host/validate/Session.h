// What the checks of auhost validate share: what KORVA promises (codes, parameters, the state
// chunk's size), test signals, and a rendering session on one instance.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>

#include "core/Instance.h"
#include "validate/Validate.h"

namespace auhost::validate
{

// ---- what KORVA promises

constexpr UInt32 kVersion = 0x00040000;

struct ExpectedParameter
{
  const char* name;
  AudioUnitParameterUnit unit;
  const char* label;
  Float32 min, max, defaultValue;
};

constexpr AudioUnitParameterUnit kCustom = kAudioUnitParameterUnit_CustomUnit;
constexpr AudioUnitParameterUnit kIndexed = kAudioUnitParameterUnit_Indexed;

constexpr ExpectedParameter kParameters[] = {
  {"Trim", kCustom, "dB", -12, 12, 0},
  {"Low Gain", kCustom, "dB", -12, 12, 0},
  {"Low Frequency", kCustom, "Hz", 30, 300, 110},
  {"Low Mid Gain", kCustom, "dB", -12, 12, 0},
  {"Low Mid Frequency", kCustom, "Hz", 50, 400, 295},
  {"Low Mid Q", kCustom, "Oct", 0.7f, 5, 2},
  {"High Mid Gain", kCustom, "dB", -12, 12, 0},
  {"High Mid Frequency", kCustom, "kHz", 1.8f, 16, 11.7f},
  {"High Mid Q", kCustom, "Oct", 0.7f, 5, 2},
  {"High Gain", kCustom, "dB", -12, 12, 0},
  {"High Frequency", kCustom, "kHz", 2.5f, 25, 9.3f},
  {"", kAudioUnitParameterUnit_Generic, "", 0, 1, 0}, // reserved: listed, stored, unused
  {"Mid Gain", kCustom, "dB", -12, 12, 0},
  {"Mid Frequency", kCustom, "Hz", 330, 2500, 1855},
  {"Mid Q", kCustom, "Oct", 0.7f, 5, 2},
  {"Drive", kCustom, "dB", -24, 24, 0},
  {"All Bypass", kIndexed, "", 0, 1, 1},
  {"LF/HF Bypass", kIndexed, "", 0, 1, 1},
  {"Low Mid Bypass", kIndexed, "", 0, 1, 1},
  {"Mid Bypass", kIndexed, "", 0, 1, 1},
  {"High Mid Bypass", kIndexed, "", 0, 1, 1},
  {"Oversampling", kIndexed, "", 0, 1, 0},
};
constexpr UInt32 kParameterCount = std::size(kParameters);
constexpr AudioUnitParameterID kTrim = 0, kAllBypass = 16, kOversampling = 21;
constexpr size_t kChunkBytes = 12 + 8 * kParameterCount;

// Audible settings that run every stage: shelves, a bell, the drive, oversampling.
constexpr std::pair<AudioUnitParameterID, Float32> kBusySettings[] = {{1, 6}, {9, 4}, {12, -3}, {15, 18}, {21, 1}};

// ---- text

/** A number with up to nine significant digits. */
std::string text(double v);
std::string hex(UInt32 v);

// ---- signals

using Signal = std::vector<std::vector<float>>;

/** Two sines and a click every 97 frames, a different sine on each channel. */
Signal testSignal(UInt32 channels, size_t frames);

/** An instance with formats and maximum frames set, pulling its input from a signal. */
class Session
{
public:
  /** Called on the render thread from inside the pull callback, before the input is copied.
   *  It runs inside the render: no allocation, no lock. */
  using PullHook = void (*)(void* context, AudioUnit unit, UInt32 frames);

  Session(const ValidationContext& ctx, EntryPoint entryPoint, double rate, UInt32 channels, UInt32 maxFrames);

  /** Renders `frames` frames of `in` from `position` into `out` (resized to fit); the status.
   *  A pull that comes another way (the unit as another's connection) before the first
   *  render gets silence. */
  OSStatus render(const Signal& in, size_t position, UInt32 frames, Signal& out);

  /** The same into the caller's channel buffers, each room for `frames`; no allocation, so it
   *  may be called on a render thread that must not allocate. `flags` receives the unit's
   *  action flags. The call is marked as a render for auhost's real-time counters. */
  OSStatus renderInto(const Signal& in, size_t position, UInt32 frames, float* const* out,
                      AudioUnitRenderActionFlags* flags = nullptr) noexcept;

  /** Renders all of `in` in blocks of `block` frames; the first refusal's status, or noErr. */
  OSStatus renderAll(const Signal& in, UInt32 block, Signal& out);

  void setPullHook(PullHook hook, void* context) noexcept
  {
    hook_ = hook;
    hookContext_ = context;
  }

  /** With `on`, the pull callback flags a slice of input that is all zeros as silent
   *  (kAudioUnitRenderAction_OutputIsSilence), as a source that knows its silence does. */
  void flagSilentInput(bool on) noexcept { flagSilence_ = on; }

  void applyBusySettings();
  UInt32 channels() const noexcept { return channels_; }

  Instance instance;

private:
  static OSStatus pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                       AudioBufferList* data);

  UInt32 channels_;
  const Signal* input_ = nullptr;
  size_t position_ = 0;
  PullHook hook_ = nullptr;
  void* hookContext_ = nullptr;
  bool flagSilence_ = false;
};

// ---- state

/** The class-info data block of an instance. */
std::vector<UInt8> stateBytes(const Instance& instance);

/** Every parameter's value as the host reads it. */
std::vector<Float32> parameterValues(const Instance& instance);

} // namespace auhost::validate
