// What the strict checks that run threads share: each thread's log of what it saw, render
// buffers, and the test that an instance still works afterwards.
#pragma once

#include <string>
#include <vector>

#include "core/Errors.h"
#include "validate/strict/StrictSupport.h"

namespace auhost::validate::strict
{

constexpr UInt32 kMaxBlock = 512;

// Set by the render threads of these checks, for listeners that must know where they run.
inline thread_local bool tOnRenderThread = false;

/** What one thread saw, kept by that thread without allocating and read after it has joined.
 *  Its random values are for the declared parameters it is given. */
struct ThreadLog
{
  explicit ThreadLog(const DeclaredParameters& parameters) noexcept
    : params(&parameters)
  {
  }

  const DeclaredParameters* params;
  long sets = 0;      // AudioUnitSetParameter calls
  long scheduled = 0; // events handed to AudioUnitScheduleParameters
  long reads = 0;     // AudioUnitGetParameter calls
  long renders = 0;
  long turnedAway = 0; // renders answered with a silent slice while the unit was reconfigured
  long wrongStatus = 0, outOfRange = 0, renderErrors = 0, nonFiniteSamples = 0;
  struct
  {
    UInt32 id = 0;
    Float32 value = 0;
    OSStatus got = 0, expected = 0;
  } firstWrongStatus;
  struct
  {
    UInt32 id = 0;
    Float32 value = 0;
    OSStatus status = 0;
  } firstOutOfRange;
  OSStatus firstRenderError = noErr;

  void status(UInt32 id, Float32 value, OSStatus got, OSStatus expected) noexcept
  {
    if (got == expected)
      return;
    if (wrongStatus++ == 0)
      firstWrongStatus = {id, value, got, expected};
  }

  /** A random set: the status the value deserves. */
  void set(AudioUnit unit, Random& random) noexcept
  {
    const UInt32 id = hostileId(random, *params);
    const Float32 value = hostileValue(random, *params, id);
    ++sets;
    status(id, value, AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0),
           expectedSetStatus(*params, id, value));
  }

  /** A list of random events, some ramped (not followed) and some in another scope. */
  void schedule(AudioUnit unit, Random& random, UInt32 frames) noexcept
  {
    AudioUnitParameterEvent events[4];
    const UInt32 n = 1 + random.below(4);
    OSStatus expected = noErr;
    for (UInt32 i = 0; i < n; ++i)
    {
      AudioUnitParameterEvent& e = events[i];
      e = AudioUnitParameterEvent{};
      e.scope = random.chance(0.05) ? kAudioUnitScope_Input : kAudioUnitScope_Global;
      e.parameter = hostileId(random, *params);
      const Float32 value = hostileValue(random, *params, e.parameter);
      if (random.chance(0.2))
      {
        e.eventType = kParameterEvent_Ramped;
        e.eventValues.ramp.startBufferOffset = 0;
        e.eventValues.ramp.durationInFrames = frames;
        e.eventValues.ramp.startValue = value;
        e.eventValues.ramp.endValue = value;
        continue;
      }
      e.eventType = kParameterEvent_Immediate;
      e.eventValues.immediate.bufferOffset = frames ? random.below(frames) : 0;
      e.eventValues.immediate.value = value;
      const OSStatus want = e.scope != kAudioUnitScope_Global ? OSStatus{kAudioUnitErr_InvalidProperty}
                                                              : expectedSetStatus(*params, e.parameter, value);
      if (expected == noErr)
        expected = want;
    }
    scheduled += n;
    status(events[0].parameter, events[0].eventValues.immediate.value, AudioUnitScheduleParameters(unit, events, n),
           expected);
  }

  /** A parameter read back: a number within its range. */
  void read(AudioUnit unit, Random& random) noexcept
  {
    const UInt32 id = (*params)[random.below(static_cast<UInt32>(params->size()))].id;
    Float32 value = 0;
    const OSStatus s = AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value);
    ++reads;
    if ((s != noErr || !params->inRange(id, value)) && outOfRange++ == 0)
      firstOutOfRange = {id, value, s};
  }

  void rendered(OSStatus s, float* const* out, UInt32 channels, UInt32 frames,
                AudioUnitRenderActionFlags flags = 0) noexcept
  {
    ++renders;
    turnedAway += (flags & kAudioUnitRenderAction_OutputIsSilence) != 0;
    if (s != noErr)
    {
      if (renderErrors++ == 0)
        firstRenderError = s;
      return;
    }
    for (UInt32 c = 0; c < channels; ++c)
      nonFiniteSamples += static_cast<long>(nonFinite(out[c], frames));
  }

  void report(CheckOutcome& out, const std::string& who) const
  {
    out.expect(wrongStatus == 0, who + ": " + std::to_string(wrongStatus) + " wrong statuses, the first " +
                                   statusText(firstWrongStatus.got) + " for parameter " +
                                   std::to_string(firstWrongStatus.id) + " = " + text(firstWrongStatus.value) +
                                   ", expected " + statusText(firstWrongStatus.expected));
    out.expect(outOfRange == 0, who + ": " + std::to_string(outOfRange) +
                                  " parameters read outside their range, the "
                                  "first " +
                                  std::to_string(firstOutOfRange.id) + " = " + text(firstOutOfRange.value) + " (" +
                                  statusText(firstOutOfRange.status) + ")");
    out.expect(renderErrors == 0, who + ": " + std::to_string(renderErrors) + " renders refused, the first with " +
                                    statusText(firstRenderError));
    out.expect(nonFiniteSamples == 0, who + ": " + std::to_string(nonFiniteSamples) + " output samples not finite");
  }
};

/** Every declared parameter readable and in range, and a few renders finite: the instance
 *  works. */
void expectWorking(CheckOutcome& out, const DeclaredParameters& params, Session& s, const std::string& when);

} // namespace auhost::validate::strict
