// The render thread's real-time safety as auhost counts it: no allocation, platform lock or
// blocking call while rendering on either entry point, with the latency moving from the render
// thread and a host thread resetting and setting parameters meanwhile.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include <AudioUnit/AudioComponent.h>

#include "realtime/Probe.h"
#include "validate/strict/ThreadLog.h"

namespace auhost::validate::strict
{

namespace
{

/** Counts latency notifications and where they arrive; reads the property as a host would. */
struct LatencyWatch
{
  std::atomic<long> calls{0}, offRenderThread{0};

  static void proc(void* refCon, AudioUnit unit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
  {
    auto* self = static_cast<LatencyWatch*>(refCon);
    self->calls.fetch_add(1, std::memory_order_relaxed);
    if (!tOnRenderThread)
      self->offRenderThread.fetch_add(1, std::memory_order_relaxed);
    Float64 seconds = 0;
    UInt32 size = sizeof(seconds);
    AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size);
  }
};

/** A parameter switched between two values. */
struct Switch
{
  AudioUnitParameterID id = 0;
  Float32 values[2] = {0, 1};
};

/** Switches a parameter that moves the latency from inside the pull now and then, so that the
 *  latency's listener runs on the render thread. */
struct LatencyMover
{
  Switch latency;
  long pulls = 0;
  static void pullHook(void* context, AudioUnit unit, UInt32)
  {
    auto* self = static_cast<LatencyMover*>(context);
    if (++self->pulls % 5 == 0)
    {
      AudioUnitParameterEvent e{};
      e.scope = kAudioUnitScope_Global;
      e.parameter = self->latency.id;
      e.eventType = kParameterEvent_Immediate;
      e.eventValues.immediate.value = self->latency.values[(self->pulls / 5) % 2];
      AudioUnitScheduleParameters(unit, &e, 1);
    }
  }
};

/** The switches of the check: the product's latency switch (moved from the pull) and master
 *  switch (from the render thread, between slices) where auhost knows the product; otherwise
 *  the first parameter found to move the latency, from the pull. */
void findSwitches(const ValidationContext& ctx, std::optional<Switch>& latency, std::optional<Switch>& master)
{
  if (ctx.profile)
  {
    latency = Switch{ctx.profile->latencySwitch};
    master = Switch{ctx.profile->masterSwitch};
    return;
  }
  Session scratch(ctx, EntryPoint::kFactory, 48000, 2, kMaxBlock);
  scratch.instance.initialize();
  if (const std::optional<LatencySwitch> found = findLatencySwitch(scratch, 64))
    latency = Switch{found->id, {found->values[0], found->values[1]}};
}

/** A heap call, a platform lock and a mutex inside a render scope must all be counted, or the
 *  check would pass for want of probes. */
void selfTest(CheckOutcome& out, const realtime::Probes& probes)
{
  realtime::resetCounts();
  {
    const realtime::RenderScope rendering;
    void* (*volatile allocate)(size_t) = std::malloc;
    void (*volatile release)(void*) = std::free;
    release(allocate(32));
    AudioComponentCount(nullptr); // takes the component registry's lock
    std::mutex m;
    m.lock();
    m.unlock();
  }
  const realtime::Counts c = realtime::counts();
  out.expect(c.allocations > 0 && c.frees > 0, "the allocator probe counts nothing");
  out.expect(c.locks > 0, "the platform's lock observer counts nothing");
  out.expect(!probes.blockingCalls || c.blockingCalls > 0, "the blocking-call probe counts nothing");
  realtime::resetCounts();
}

void checkRealtime(const StrictOptions& options, const ValidationContext& ctx, CheckOutcome& out)
{
  realtime::observePlatformLocks();
  const realtime::Probes probes = realtime::probes();
  if (!out.expect(probes.allocator, "this auhost has no allocator probe: real-time safety cannot be counted"))
    return;
  selfTest(out, probes);
  if (!out.failures().empty())
    return;

  const DeclaredParameters& params = ctx.parameters;
  std::optional<Switch> latencySwitch, masterSwitch;
  findSwitches(ctx, latencySwitch, masterSwitch);
  auto switched = [&](AudioUnitParameterID id) {
    return (latencySwitch && id == latencySwitch->id) || (masterSwitch && id == masterSwitch->id);
  };

  long renders = 0, processed = 0, notifications = 0, offThread = 0;
  ThreadLog logs[2] = {ThreadLog(params), ThreadLog(params)};
  int k = 0;
  for (EntryPoint entryPoint : {EntryPoint::kFactory, EntryPoint::kComponentEntry})
  {
    const UInt32 channels = entryPoint == EntryPoint::kFactory ? 2 : 1;
    Session s(ctx, entryPoint, 48000, channels, kMaxBlock);
    s.applyBusySettings();
    LatencyWatch watch;
    check(AudioUnitAddPropertyListener(s.instance.unit(), kAudioUnitProperty_Latency, &LatencyWatch::proc, &watch),
          "adding a latency listener");
    s.instance.initialize();
    s.instance.reset();
    LatencyMover mover;
    if (latencySwitch)
    {
      mover.latency = *latencySwitch;
      s.setPullHook(&LatencyMover::pullHook, &mover);
    }
    const Signal in = testSignal(channels, kMaxBlock);
    OutputBuffers y(channels, kMaxBlock);

    // A host thread resets and sets parameters meanwhile; its calls are not the render's.
    // (Bypass stays off: while it is on the chain does not run and the latency cannot move.)
    std::atomic<bool> done{false};
    std::thread host([&] {
      Random random(options.seed ^ 0x4E5E7);
      for (long i = 0; !done.load(std::memory_order_relaxed); ++i)
      {
        if (i % 3 == 0)
          AudioUnitReset(s.instance.unit(), kAudioUnitScope_Global, 0);
        if (params.empty())
          continue;
        const UInt32 id = params[random.below(static_cast<UInt32>(params.size()))].id;
        if (!switched(id))
          AudioUnitSetParameter(s.instance.unit(), id, kAudioUnitScope_Global, 0, hostileValue(random, params, id), 0);
        // Paced, so that most renders go through the chain rather than being turned away.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    ThreadLog& log = logs[k++];
    std::thread render([&] {
      tOnRenderThread = true;
      Random random(options.seed ^ 0x27);
      const long blocks = std::max(options.iterations, 2000L); // through each entry point
      for (long b = 0; b < blocks; ++b)
      {
        const UInt32 frames = random.below(kMaxBlock + 1);
        if (masterSwitch && b % 7 == 0) // the master switch: latency 0 while off
        {
          const realtime::RenderScope rendering;
          AudioUnitSetParameter(s.instance.unit(), masterSwitch->id, kAudioUnitScope_Global, 0,
                                masterSwitch->values[(b / 7) % 3 != 0], 0);
        }
        AudioUnitRenderActionFlags flags = 0;
        log.rendered(s.renderInto(in, 0, frames, y.pointers, &flags), y.pointers, channels, frames, flags);
      }
    });
    render.join();
    done = true;
    host.join();
    s.setPullHook(nullptr, nullptr);
    AudioUnitRemovePropertyListenerWithUserData(s.instance.unit(), kAudioUnitProperty_Latency, &LatencyWatch::proc,
                                                &watch);
    renders += log.renders;
    processed += log.renders - log.turnedAway;
    notifications += watch.calls;
    offThread += watch.offRenderThread;
  }

  const realtime::Counts c = realtime::counts();
  logs[0].report(out, "factory road, stereo");
  logs[1].report(out, "entry road, mono");
  out.expect(c.allocations == 0, std::to_string(c.allocations) + " allocations on the render thread (the first of " +
                                   std::to_string(c.firstAllocationBytes) + " bytes)");
  out.expect(c.frees == 0, std::to_string(c.frees) + " frees on the render thread");
  out.expect(c.locks == 0, std::to_string(c.locks) + " platform locks taken on the render thread");
  out.expect(c.blockingCalls == 0, std::to_string(c.blockingCalls) +
                                     " blocking calls on the render thread (the first: " +
                                     (c.firstBlockingCall ? c.firstBlockingCall : "?") + ")");
  if (latencySwitch)
    out.expect(notifications > 0, "no latency notification reached the render thread's listener");
  out.expect(offThread == 0, std::to_string(offThread) + " latency notifications arrived off the render thread");

  out.expect(processed * 2 > renders,
             "only " + std::to_string(processed) + " of " + std::to_string(renders) + " renders reached the plug-in");
  out.count(renders, "renders");
  out.count(processed, "of them processed");
  out.count(notifications, "latency notifications");
  out.count(c.allocations + c.frees, "heap calls");
  out.count(c.locks, "locks");
  if (probes.blockingCalls)
    out.count(c.blockingCalls, "blocking calls");
  else
    out.remark("blocking calls not interposed under a sanitizer");
}

} // namespace

Check realtimeCheck(const StrictOptions& options)
{
  return {"no allocation, lock or blocking call on the render thread",
          [options](const ValidationContext& ctx, CheckOutcome& out) { checkRealtime(options, ctx, out); }, "realtime"};
}

} // namespace auhost::validate::strict
