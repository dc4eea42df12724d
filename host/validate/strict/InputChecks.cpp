// The render's input as a host wires it: the source set last (a render callback or a connection
// to another unit) is the one pulled, either set to null leaves the input unconnected, and the
// silence flag an input source sets does not outlive the unit's own output that is not silent.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Errors.h"
#include "validate/strict/StrictSupport.h"

namespace auhost::validate::strict
{

namespace
{

constexpr UInt32 kSlice = 256;

// ---- the silence flag

/** The samples of the slice that are not zero (of either sign), and the largest magnitude. */
struct Loudness
{
  size_t notZero = 0;
  float peak = 0;
};

Loudness loudness(const Signal& slice)
{
  Loudness l;
  for (const auto& channel : slice)
    for (float v : channel)
      if (v != 0.f)
      {
        ++l.notZero;
        l.peak = std::max(l.peak, std::fabs(v));
      }
  return l;
}

void checkSilenceFlag(const ValidationContext& ctx, CheckOutcome& out)
{
  // Signal first, then input that its source flags as silent; the unit's output may carry a
  // latency and a filter's ringing well into the silence. A bypassed unit passes the silence
  // on, and may then say so.
  struct Case
  {
    const char* name;
    bool busy;
    bool bypassed;
  };
  constexpr Case kCases[] = {
    {"default settings", false, false},
    {"busy settings", true, false},
    {"bypassed", true, true},
  };
  constexpr size_t kSignalFrames = 16 * kSlice;
  constexpr int kSilentSlices = 16;
  long silentSlices = 0, flagged = 0;
  for (UInt32 channels : {1u, 2u})
  {
    const Signal in = testSignal(channels, kSignalFrames);
    for (const Case& c : kCases)
    {
      const std::string where = std::string(c.name) + ", " + (channels == 1 ? "mono" : "stereo");
      Session s(ctx, EntryPoint::kFactory, 48000, channels, kSlice);
      if (c.busy)
        s.applyBusySettings();
      s.instance.initialize();
      s.instance.reset();
      if (c.bypassed)
        s.instance.setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32{1}, "setting bypass");
      s.flagSilentInput(true);
      OutputBuffers y(channels, kSlice);
      // The slices of signal, then the silent ones (the input's end reads as zeros).
      const int slices = static_cast<int>(kSignalFrames / kSlice) + kSilentSlices;
      int wrong = 0;
      for (int k = 0; k < slices; ++k)
      {
        AudioUnitRenderActionFlags flags = 0;
        const OSStatus status = s.renderInto(in, static_cast<size_t>(k) * kSlice, kSlice, y.pointers, &flags);
        if (!out.expect(status == noErr, where + ": slice " + std::to_string(k) + " answers " + statusText(status)))
          break;
        const bool silentIn = static_cast<size_t>(k) * kSlice >= kSignalFrames;
        const bool flaggedOut = (flags & kAudioUnitRenderAction_OutputIsSilence) != 0;
        silentSlices += silentIn;
        flagged += flaggedOut;
        const Loudness l = loudness(y.data);
        if (flaggedOut && l.notZero > 0 && wrong++ == 0)
        {
          const int signalSlices = static_cast<int>(kSignalFrames / kSlice);
          const std::string slice = silentIn ? "silent slice " + std::to_string(k - signalSlices + 1)
                                             : "slice " + std::to_string(k + 1) + " of signal";
          out.expect(false, where + ": " + slice + " comes back flagged silent with " + std::to_string(l.notZero) +
                              " samples that are not zero (the largest " + text(l.peak) + ")");
        }
      }
      if (wrong > 1)
        out.expect(false, where + ": " + std::to_string(wrong) + " slices flagged silent that were not");
    }
  }
  out.count(silentSlices, "slices of flagged silence in");
  out.count(flagged, "flagged silent out");
}

// ---- the input's source

/** A render callback that gives a constant and counts its pulls. */
struct CountingCallback
{
  long pulls = 0;

  static OSStatus pull(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                       AudioBufferList* data)
  {
    ++static_cast<CountingCallback*>(refCon)->pulls;
    for (UInt32 c = 0; c < data->mNumberBuffers; ++c)
      std::fill_n(static_cast<float*>(data->mBuffers[c].mData), frames, 0.25f);
    return noErr;
  }
};

/** Counts the pulls of a session's own input, that is the renders of its unit. */
void countPull(void* context, AudioUnit, UInt32) { ++*static_cast<long*>(context); }

void checkInputSource(const ValidationContext& ctx, CheckOutcome& out)
{
  enum Step
  {
    kCallback,
    kConnection,
    kNoCallback,
    kNoConnection
  };
  enum Pulled
  {
    kFromCallback,
    kFromConnection,
    kNothing
  };
  struct Case
  {
    const char* name;
    std::vector<Step> steps;
    Pulled pulled;
  };
  const Case cases[] = {
    {"a callback, then a connection", {kCallback, kConnection}, kFromConnection},
    {"a connection, then a callback", {kConnection, kCallback}, kFromCallback},
    {"a callback, a connection, a callback", {kCallback, kConnection, kCallback}, kFromCallback},
    {"a connection, a callback, a connection", {kConnection, kCallback, kConnection}, kFromConnection},
    {"a callback, then no connection", {kCallback, kNoConnection}, kNothing},
    {"a connection, then no callback", {kConnection, kNoCallback}, kNothing},
    {"a callback, then no callback", {kCallback, kNoCallback}, kNothing},
    {"a connection, then no connection", {kConnection, kNoConnection}, kNothing},
    {"a callback, no connection, then a connection", {kCallback, kNoConnection, kConnection}, kFromConnection},
  };
  constexpr UInt32 kChannels = 2;
  constexpr int kRenders = 3;
  const Signal in = testSignal(kChannels, kSlice);

  // The connection's source: another instance of the unit, counting the pulls of its own input.
  Session source(ctx, EntryPoint::kFactory, 48000, kChannels, kSlice);
  source.instance.initialize();
  long sourcePulls = 0;
  source.setPullHook(&countPull, &sourcePulls);

  int wired = 0;
  for (const Case& c : cases)
  {
    // The sink's session sets its own pull callback first: that one must never be pulled.
    Session sink(ctx, EntryPoint::kFactory, 48000, kChannels, kSlice);
    long sinkOwnPulls = 0;
    sink.setPullHook(&countPull, &sinkOwnPulls);
    sink.instance.initialize();
    CountingCallback callback;
    sourcePulls = 0;
    for (Step step : c.steps)
    {
      const AudioUnitConnection connection{step == kConnection ? source.instance.unit() : nullptr, 0, 0};
      const AURenderCallbackStruct proc{step == kCallback ? &CountingCallback::pull : nullptr, &callback};
      const OSStatus status = step == kConnection || step == kNoConnection
                                ? AudioUnitSetProperty(sink.instance.unit(), kAudioUnitProperty_MakeConnection,
                                                       kAudioUnitScope_Input, 0, &connection, sizeof(connection))
                                : AudioUnitSetProperty(sink.instance.unit(), kAudioUnitProperty_SetRenderCallback,
                                                       kAudioUnitScope_Input, 0, &proc, sizeof(proc));
      out.expect(status == noErr, std::string(c.name) + ": setting " +
                                    (step == kConnection || step == kNoConnection ? "the connection" : "the callback") +
                                    " answers " + statusText(status));
    }
    OutputBuffers y(kChannels, kSlice);
    OSStatus status = noErr;
    for (int r = 0; r < kRenders && status == noErr; ++r)
      status = sink.renderInto(in, 0, kSlice, y.pointers);

    const long expectCallback = c.pulled == kFromCallback ? kRenders : 0;
    const long expectSource = c.pulled == kFromConnection ? kRenders : 0;
    const OSStatus expectStatus = c.pulled == kNothing ? OSStatus{kAudioUnitErr_NoConnection} : OSStatus{noErr};
    out.expect(status == expectStatus, std::string(c.name) + ": render answers " + statusText(status) + ", expected " +
                                         statusText(expectStatus));
    out.expect(callback.pulls == expectCallback && sourcePulls == expectSource && sinkOwnPulls == 0,
               std::string(c.name) + ": " + std::to_string(kRenders) + " renders pulled the callback " +
                 std::to_string(callback.pulls) + " times, the connection " + std::to_string(sourcePulls) +
                 " and the first callback " + std::to_string(sinkOwnPulls) + ", expected " +
                 (c.pulled == kFromCallback     ? "the callback alone"
                  : c.pulled == kFromConnection ? "the connection alone"
                                                : "nothing"));
    ++wired;
  }
  out.count(wired, "ways of wiring the input");
}

} // namespace

std::vector<Check> inputChecks(const StrictOptions&)
{
  return {
    {"the silence flag after a silent input describes the unit's own output", checkSilenceFlag, "input"},
    {"the input pulls the source set last; either set to null disconnects it", checkInputSource, "input"},
  };
}

} // namespace auhost::validate::strict
