// Reconfiguration from a host thread while the render thread renders: resets, rates, block
// sizes, bypass and stream formats never make a render wait, and their notifications stay off
// the render thread.
#include <algorithm>
#include <atomic>
#include <thread>

#include "validate/strict/ThreadLog.h"

namespace auhost::validate::strict
{

namespace
{

/** Marks the renders that begin while the host thread is inside a reconfiguring call, and
 *  checks that property listeners run on the host thread. */
struct ReconfigurationWatch
{
  std::atomic<bool> reconfiguring{false};
  std::atomic<long> rendersDuring{0}, listenerCalls{0}, listenerOnRenderThread{0};

  static OSStatus notify(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                         AudioBufferList*)
  {
    auto* self = static_cast<ReconfigurationWatch*>(refCon);
    if ((*flags & kAudioUnitRenderAction_PreRender) && self->reconfiguring.load(std::memory_order_relaxed))
      self->rendersDuring.fetch_add(1, std::memory_order_relaxed);
    return noErr;
  }

  static void listener(void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
  {
    auto* self = static_cast<ReconfigurationWatch*>(refCon);
    self->listenerCalls.fetch_add(1, std::memory_order_relaxed);
    if (tOnRenderThread)
      self->listenerOnRenderThread.fetch_add(1, std::memory_order_relaxed);
  }
};

void checkReconfigure(const StrictOptions& options, const ValidationContext& ctx, CheckOutcome& out)
{
  Session s(ctx, EntryPoint::kFactory, 48000, 2, 4096);
  s.applyBusySettings();
  s.instance.initialize();
  ReconfigurationWatch watch;
  const AudioUnit unit = s.instance.unit();
  check(AudioUnitAddRenderNotify(unit, &ReconfigurationWatch::notify, &watch), "adding a render notification");
  constexpr AudioUnitPropertyID kWatched[] = {kAudioUnitProperty_SampleRate, kAudioUnitProperty_MaximumFramesPerSlice,
                                              kAudioUnitProperty_BypassEffect, kAudioUnitProperty_StreamFormat};
  for (AudioUnitPropertyID id : kWatched)
    check(AudioUnitAddPropertyListener(unit, id, &ReconfigurationWatch::listener, &watch), "adding a listener");

  // Generous: a render that waited for a reconfiguration would take as long as the
  // reconfiguration and the scheduling around it; one that never waits takes a fraction.
  const double bound = kSanitized ? 0.25 : 0.05;
  const Signal in = testSignal(2, kMaxBlock);
  OutputBuffers y(2, kMaxBlock);
  std::atomic<bool> done{false};
  ThreadLog log(ctx.parameters);
  long slow = 0;
  double longest = 0;
  std::thread render([&] {
    tOnRenderThread = true;
    Random random(options.seed ^ 0x2EC0);
    for (long b = 0; b < options.iterations; ++b)
    {
      const UInt32 frames = 1 + random.below(kMaxBlock);
      AudioUnitRenderActionFlags flags = 0;
      const Clock::time_point start = Clock::now();
      const OSStatus status = s.renderInto(in, 0, frames, y.pointers, &flags);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      log.rendered(status, y.pointers, 2, frames, flags);
      longest = std::max(longest, seconds);
      slow += seconds > bound;
      // Between slices an audio thread sleeps until its device wants the next one; without a
      // pause a row of turned-away slices would use up every render inside one reconfiguration.
      std::this_thread::sleep_for(std::chrono::microseconds(random.below(60)));
    }
    done = true;
  });

  // A second host thread reads what hosts poll from their own threads meanwhile.
  long reads = 0, readRefusals = 0;
  std::thread reader([&] {
    while (!done.load(std::memory_order_relaxed))
    {
      Float64 seconds = 0;
      UInt32 frames = 0, bypass = 0;
      AudioStreamBasicDescription format{};
      CFPropertyListRef state = nullptr;
      auto read = [&](AudioUnitPropertyID id, AudioUnitScope scope, void* data, UInt32 size) {
        readRefusals += AudioUnitGetProperty(unit, id, scope, 0, data, &size) != noErr;
      };
      read(kAudioUnitProperty_Latency, kAudioUnitScope_Global, &seconds, sizeof(seconds));
      read(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, &seconds, sizeof(seconds));
      read(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, &frames, sizeof(frames));
      read(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, &bypass, sizeof(bypass));
      read(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, &format, sizeof(format));
      read(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, &state, sizeof(state));
      if (state)
        CFRelease(state);
      reads += 6;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });

  long operations = 0, refused = 0;
  OSStatus firstRefusal = noErr;
  const Float64 rates[] = {44100, 48000, 96000, 22050, 192000};
  const UInt32 maxFrames[] = {512, 1024, 4096, 2048};
  Random pacing(options.seed ^ 0x9ACE);
  while (!done.load(std::memory_order_relaxed))
  {
    const long i = operations++;
    OSStatus status = noErr;
    watch.reconfiguring = true;
    switch (i % 6)
    {
      case 0: status = AudioUnitReset(unit, kAudioUnitScope_Global, 0); break;
      case 1:
      {
        const Float64 rate = rates[(i / 6) % std::size(rates)];
        status =
          AudioUnitSetProperty(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate, sizeof(rate));
        break;
      }
      case 2:
      {
        const UInt32 frames = maxFrames[(i / 6) % std::size(maxFrames)];
        status = AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                      &frames, sizeof(frames));
        break;
      }
      case 3:
      case 5:
      {
        const UInt32 bypass = i % 6 == 3;
        status = AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &bypass,
                                      sizeof(bypass));
        break;
      }
      case 4:
      {
        // A new rate through the stream format: no reset, the render goes on at the new rate.
        const AudioStreamBasicDescription format = floatFormat(rates[(i / 6 + 2) % std::size(rates)], 2);
        status = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                      sizeof(format));
        break;
      }
    }
    watch.reconfiguring = false;
    if (status != noErr && refused++ == 0)
      firstRefusal = status;
    // A pause of up to 100 us now and then: back to back, the reconfigurations would hold the
    // gate nearly all the time and every slice would be turned away.
    if (pacing.chance(0.5))
      std::this_thread::sleep_for(std::chrono::microseconds(pacing.below(100)));
  }
  render.join();
  reader.join();
  AudioUnitRemoveRenderNotify(unit, &ReconfigurationWatch::notify, &watch);
  for (AudioUnitPropertyID id : kWatched)
    AudioUnitRemovePropertyListenerWithUserData(unit, id, &ReconfigurationWatch::listener, &watch);

  log.report(out, "render thread");
  out.expect(refused == 0,
             std::to_string(refused) + " reconfigurations refused, the first with " + statusText(firstRefusal));
  out.expect(readRefusals == 0, std::to_string(readRefusals) + " property reads refused while reconfiguring");
  out.expect(slow == 0, std::to_string(slow) + " renders took longer than " + millis(bound) + " (the longest " +
                          millis(longest) + "): the render thread waited");
  out.expect(watch.rendersDuring + log.turnedAway > 0, "no render met a reconfiguration: the check proved nothing");
  out.expect(log.turnedAway < log.renders, "every render was turned away: none reached the plug-in");
  out.expect(watch.listenerOnRenderThread == 0,
             std::to_string(watch.listenerOnRenderThread) + " property notifications reached the render thread");
  s.instance.setMaximumFramesPerSlice(kMaxBlock);
  s.instance.setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32{0}, "clearing bypass");
  expectWorking(out, ctx.parameters, s, "afterwards");

  out.count(log.renders, "renders");
  out.count(operations, "reconfigurations");
  out.count(reads, "property reads");
  out.count(watch.rendersDuring, "renders during one");
  out.count(log.turnedAway, "slices turned away silent");
  out.remark("longest render " + millis(longest));
}

} // namespace

Check reconfigureCheck(const StrictOptions& options)
{
  return {"reset, rate, block-size and bypass changes while rendering",
          [options](const ValidationContext& ctx, CheckOutcome& out) { checkReconfigure(options, ctx, out); },
          "reconfigure"};
}

} // namespace auhost::validate::strict
