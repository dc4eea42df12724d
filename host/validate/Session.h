// What the checks of auhost validate share: texts of numbers, test signals, a rendering session
// on one instance, the parameter that moves its latency, and what an instance saves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>

#include "core/Instance.h"
#include "validate/Validate.h"

namespace auhost::validate
{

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

  /** The product's settings that make every stage audible, where auhost knows the product;
   *  otherwise the unit's defaults stay. */
  void applyBusySettings();
  UInt32 channels() const noexcept { return channels_; }

  Instance instance;

private:
  static OSStatus pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                       AudioBufferList* data);

  const ProductProfile* profile_;
  UInt32 channels_;
  const Signal* input_ = nullptr;
  size_t position_ = 0;
  PullHook hook_ = nullptr;
  void* hookContext_ = nullptr;
  bool flagSilence_ = false;
};

// ---- the latency

/** A parameter that moves the latency, and two values of it that give two latencies. */
struct LatencySwitch
{
  AudioUnitParameterID id;
  std::string name;
  Float32 values[2]; // the value it had, and the end of its range that moved the latency
};

/** "parameter 16 (\"All Bypass\")", or "parameter 11" for a nameless one. */
std::string parameterName(const LatencySwitch& s);

/** The first writable parameter, in the list's order, one of whose ends gives another latency
 *  after a slice of `frames` than its value does; none when no parameter moves the latency.
 *  Renders on the session (at most `frames` each time) and leaves every parameter as it was. */
std::optional<LatencySwitch> findLatencySwitch(Session& s, UInt32 frames);

// ---- state

/** The class-info data block of an instance. */
std::vector<UInt8> stateBytes(const Instance& instance);

/** Every declared parameter's value as the host reads it, in the list's order. */
std::vector<Float32> parameterValues(const Instance& instance, const DeclaredParameters& parameters);

} // namespace auhost::validate
