// Rendering as a host drives it: at the common rates and block sizes, alike on both entry
// points, refused before initialising and past the maximum frames, bypassed, and the latency's
// notifications.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/Instance.h"
#include "validate/HostChecks.h"
#include "validate/Session.h"

namespace auhost::validate
{

namespace
{

/** Renders at `rate` with `channels`, at block sizes 1, 64 and 512 (each the maximum frames
 *  per slice): every output sample finite and the output not silent. */
Check renderCheck(double rate, UInt32 channels)
{
  const std::string name =
    "render at " + text(rate) + " Hz, " + (channels == 1 ? "mono" : "stereo") + ", blocks of 1, 64 and 512";
  // The lambda holds its own copies of rate and channels, since it runs after this function has
  // returned.
  return {
    name, [rate, channels](const ValidationContext& ctx, CheckOutcome& out) {
      const Signal in = testSignal(channels, 2048);
      for (UInt32 block : {1u, 64u, 512u})
      {
        // Each block size gets its own session because the block is also the maximum frames per
        // slice, which is set before initialising. State left by one size cannot reach the next.
        Session s(ctx, EntryPoint::kFactory, rate, channels, block);
        s.applyBusySettings();
        s.instance.initialize();
        s.instance.reset();
        Signal result;
        const OSStatus status = s.renderAll(in, block, result);
        if (!out.expect(status == noErr, "block " + std::to_string(block) + ": render answers " + statusText(status)))
          continue;
        double energy = 0;
        size_t bad = 0;
        for (const auto& channel : result)
          for (float v : channel)
          {
            // A sample that is not finite is counted here and adds nothing to the energy. Adding
            // it would turn the sum into NaN, and the check below would then report silence as
            // well.
            bad += !std::isfinite(v);
            energy += std::isfinite(v) ? double{v} * v : 0.0;
          }
        out.expect(bad == 0, "block " + std::to_string(block) + ": " + std::to_string(bad) + " samples are not finite");
        out.expect(energy > 0, "block " + std::to_string(block) + ": the output is silent");
      }
    }};
}

// Gives two new sessions the same input, settings and block size, and compares their outputs
// sample by sample with no tolerance. Only the entry point differs, so a difference comes from the
// road taken or from a unit that does not repeat itself.
void checkEntryPointsRenderAlike(const ValidationContext& ctx, CheckOutcome& out)
{
  const Signal in = testSignal(2, 4096);
  Signal results[2];
  int i = 0;
  for (EntryPoint entryPoint : {EntryPoint::kFactory, EntryPoint::kComponentEntry})
  {
    Session s(ctx, entryPoint, 48000, 2, 512);
    s.applyBusySettings();
    s.instance.initialize();
    s.instance.reset();
    const OSStatus status = s.renderAll(in, 512, results[i++]);
    out.expect(status == noErr, std::string(entryPointName(entryPoint)) + ": render answers " + statusText(status));
  }
  out.expect(results[0] == results[1], "the entry's output differs from the factory's");
}

// The order matters: the first render has to come before initialize(). The input is 513 frames
// long so that the refused slice is just one frame over the maximum of 512. The last render, at
// exactly 512, shows that the limit itself is allowed and that the unit still works after
// refusing.
void checkRenderRefusals(const ValidationContext& ctx, CheckOutcome& out)
{
  Session s(ctx, EntryPoint::kFactory, 48000, 2, 512);
  const Signal in = testSignal(2, 513);
  Signal result;
  OSStatus status = s.render(in, 0, 64, result);
  out.expect(status == kAudioUnitErr_Uninitialized, "render before initialising answers " + statusText(status));
  s.instance.initialize();
  status = s.render(in, 0, 513, result);
  out.expect(status == kAudioUnitErr_TooManyFramesToProcess,
             "513 frames with a maximum of 512 answers " + statusText(status));
  status = s.render(in, 0, 512, result);
  out.expect(status == noErr, "512 frames answers " + statusText(status));
}

void checkBypass(const ValidationContext& ctx, CheckOutcome& out)
{
  for (UInt32 channels : {1u, 2u})
  {
    Session s(ctx, EntryPoint::kFactory, 48000, channels, 512);
    s.applyBusySettings();
    s.instance.initialize();
    // Two slices of 512: frames 0 to 511 are rendered with the effect on, and frames 512 to 1023
    // after bypass is set.
    const Signal in = testSignal(channels, 1024);
    Signal result;
    s.render(in, 0, 512, result); // let the filters hold a tail
    s.instance.setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32{1}, "setting bypass");
    const OSStatus status = s.render(in, 512, 512, result);
    out.expect(status == noErr, "render answers " + statusText(status));
    // render() refills result, so it holds just the second slice, and its sample 0 must equal
    // input sample 512. Equality is exact: a delay of one frame or a remaining filter tail fails
    // here.
    for (UInt32 c = 0; c < channels; ++c)
      out.expect(std::equal(result[c].begin(), result[c].end(), in[c].begin() + 512),
                 std::to_string(channels) + " channels: bypassed output differs from the input");
  }
}

/** Counts latency notifications and keeps the last one's unit and value. */
struct LatencyListener
{
  int calls = 0;
  AudioUnit unit = nullptr;
  // Stays negative until the first notification, a value that no latency has.
  Float64 seconds = -1;

  // Reads the latency inside the callback, so what is kept is what the unit answers at the moment
  // it notifies, not what it settles on later. The listener itself comes in through refCon.
  static void proc(void* refCon, AudioUnit unit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
  {
    auto* self = static_cast<LatencyListener*>(refCon);
    ++self->calls;
    self->unit = unit;
    UInt32 size = sizeof(self->seconds);
    AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &self->seconds, &size);
  }
};

void checkLatencyNotifications(const ValidationContext& ctx, CheckOutcome& out)
{
  constexpr double kRate = 44100;
  Session s(ctx, EntryPoint::kFactory, kRate, 2, 256);
  LatencyListener listener;
  check(AudioUnitAddPropertyListener(s.instance.unit(), kAudioUnitProperty_Latency, &LatencyListener::proc, &listener),
        "adding a latency listener");
  // The listener is in place before this call, so a notification sent while initialising is
  // counted too.
  s.instance.initialize();
  const Signal in = testSignal(2, 256);
  Signal result;

  if (ctx.profile)
  {
    // The product's latencies, one notification for each step.
    int expectedCalls = 0;
    // The steps build on each other: each setting stays in force for the next, and the listener's
    // count runs on through all of them.
    for (const ProductProfile::LatencyStep& step : ctx.profile->latencySteps)
    {
      s.instance.setParameter(step.setting.first, step.setting.second);
      s.render(in, 0, 256, result);
      s.render(in, 0, 256, result); // unchanged: no second notification
      ++expectedCalls;
      out.expect(listener.calls == expectedCalls, std::string(step.what) + ": " + std::to_string(listener.calls) +
                                                    " notifications in all, expected " + std::to_string(expectedCalls));
      out.expect(listener.unit == s.instance.unit(), std::string(step.what) + ": the listener was not given the unit");
      // The seconds must be the exact quotient, not merely round to the right count: 441 samples
      // at 44100 Hz must read as 441 / 44100.
      out.expect(std::lround(listener.seconds * kRate) == step.samples && listener.seconds == step.samples / kRate,
                 std::string(step.what) + ": latency " + text(listener.seconds) + " s, expected " +
                   std::to_string(step.samples) + " samples");
    }
  }
  else
  {
    // One notification whenever the latency changes, none while it stays: first on processing,
    // then with a parameter that moves it, moved and back.
    struct Step
    {
      std::string what;
      std::optional<ParameterValue> setting;
    };
    std::vector<Step> steps = {{"processing", std::nullopt}};
    // The search sets parameters and renders, which may itself change the latency. Doing it on a
    // second instance keeps those notifications out of the listener's count and leaves this one's
    // settings alone.
    Session scratch(ctx, EntryPoint::kFactory, kRate, 2, 256);
    scratch.instance.initialize();
    if (const std::optional<LatencySwitch> sw = findLatencySwitch(scratch, 64))
    {
      // values[1] is the range end that moved the latency and values[0] the setting it started
      // from, so the two steps go there and return. Without a switch, only the processing step
      // runs.
      steps.push_back({parameterName(*sw) + " moved", ParameterValue{sw->id, sw->values[1]}});
      steps.push_back({parameterName(*sw) + " back", ParameterValue{sw->id, sw->values[0]}});
    }
    // Read before the first slice, so that a latency which appears only on processing counts as a
    // change.
    Float64 latency = s.instance.latencySeconds();
    int expectedCalls = 0;
    for (const Step& step : steps)
    {
      if (step.setting)
        s.instance.setParameter(step.setting->first, step.setting->second);
      s.render(in, 0, 256, result);
      s.render(in, 0, 256, result);
      const Float64 now = s.instance.latencySeconds();
      // Adds one if the latency differs from the step before. Latencies of 0, 0.01, 0.02 and 0.01
      // s, the first read before any slice, give expected totals of 1, 2 and 3.
      expectedCalls += now != latency;
      latency = now;
      out.expect(listener.calls == expectedCalls, step.what + ": " + std::to_string(listener.calls) +
                                                    " notifications in all, expected " + std::to_string(expectedCalls));
      // Until a first notification the listener holds its starting values, which would fail both
      // comparisons for a unit whose latency never changes.
      if (listener.calls > 0)
      {
        out.expect(listener.unit == s.instance.unit(), step.what + ": the listener was not given the unit");
        out.expect(listener.seconds == now,
                   step.what + ": the listener read " + text(listener.seconds) + " s, the unit says " + text(now));
      }
    }
  }
  // The listener is a local declared after the session and so is destroyed before it; the unit
  // must let go of the pointer first.
  AudioUnitRemovePropertyListenerWithUserData(s.instance.unit(), kAudioUnitProperty_Latency, &LatencyListener::proc,
                                              &listener);
}

} // namespace

std::vector<Check> renderChecks()
{
  std::vector<Check> checks;
  // Three rates by two channel counts make six checks, listed ahead of the four below.
  for (double rate : {44100.0, 48000.0, 96000.0})
    for (UInt32 channels : {1u, 2u})
      checks.push_back(renderCheck(rate, channels));
  const std::vector<Check> rest = {
    {"both roads render alike", checkEntryPointsRenderAlike},
    {"render refusals", checkRenderRefusals},
    {"bypass copies the input without delay", checkBypass},
    {"latency notifications", checkLatencyNotifications},
  };
  checks.insert(checks.end(), rest.begin(), rest.end());
  return checks;
}

} // namespace auhost::validate
