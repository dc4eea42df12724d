// The checks that run threads against one instance: random automation from the render thread
// and two host threads, the render thread's real-time safety as auhost counts it, and
// reconfiguration from a host thread while the render thread renders.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <AudioUnit/AudioComponent.h>

#include "EditorWindow.h"
#include "Errors.h"
#include "RealtimeProbe.h"
#include "StrictSupport.h"

namespace auhost::strict
{

namespace
{

// The largest slice rendered here; test signals and output buffers are sized by it, so no frame
// count may exceed it.
constexpr UInt32 kMaxBlock = 512;

// Set by the render threads of these checks, for listeners that must know where they run.
thread_local bool tOnRenderThread = false;

/** What one thread saw, kept by that thread without allocating and read after it has joined. */
struct ThreadLog
{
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
    // Counts each mismatch but keeps just the first one's details, in a fixed struct: this runs on
    // the render thread too, where building text would allocate. report() turns it into words
    // later.
    if (wrongStatus++ == 0)
      firstWrongStatus = {id, value, got, expected};
  }

  /** A random set: the status the value deserves. */
  void set(AudioUnit unit, Random& random) noexcept
  {
    // The id may lie outside the parameter table, so refusals are expected too; what counts is
    // that the status matches.
    const UInt32 id = hostileId(random);
    const Float32 value = hostileValue(random, id);
    ++sets;
    status(id, value, AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0),
           expectedSetStatus(id, value));
  }

  /** A list of random events, some ramped (not followed) and some in another scope. */
  void schedule(AudioUnit unit, Random& random, UInt32 frames) noexcept
  {
    // On the stack, so the list costs no heap call on the render thread; n is 1 to 4 to fit it.
    AudioUnitParameterEvent events[4];
    const UInt32 n = 1 + random.below(4);
    OSStatus expected = noErr;
    for (UInt32 i = 0; i < n; ++i)
    {
      AudioUnitParameterEvent& e = events[i];
      e = AudioUnitParameterEvent{};
      e.scope = random.chance(0.05) ? kAudioUnitScope_Input : kAudioUnitScope_Global;
      e.parameter = hostileId(random);
      const Float32 value = hostileValue(random, e.parameter);
      if (random.chance(0.2))
      {
        // A ramp from value to the same value over the slice. The continue leaves it out of
        // expected, so a ramp with an unacceptable value must not turn the status into an error.
        e.eventType = kParameterEvent_Ramped;
        e.eventValues.ramp.startBufferOffset = 0;
        e.eventValues.ramp.durationInFrames = frames;
        e.eventValues.ramp.startValue = value;
        e.eventValues.ramp.endValue = value;
        continue;
      }
      e.eventType = kParameterEvent_Immediate;
      // An offset inside the slice; with no frames there is none to draw, so below(0) is avoided.
      e.eventValues.immediate.bufferOffset = frames ? random.below(frames) : 0;
      e.eventValues.immediate.value = value;
      const OSStatus want = e.scope != kAudioUnitScope_Global ? OSStatus{kAudioUnitErr_InvalidProperty}
                                                              : expectedSetStatus(e.parameter, value);
      // The first refused event decides the status of the whole call: if the second and the third
      // event are both bad, the second one's status is wanted.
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
    const UInt32 id = random.below(kParameterCount);
    Float32 value = 0;
    const OSStatus s = AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value);
    ++reads;
    if ((s != noErr || !inRange(id, value)) && outOfRange++ == 0)
      firstOutOfRange = {id, value, s};
  }

  // Called after each render on the thread that made it. Samples of a failed render are not
  // scanned, as its buffers may hold anything.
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

  // Call after the thread that wrote this log has joined, since the fields are plain numbers. The
  // messages are built even when the checks pass, so the first* structs must print sensibly while
  // still zero.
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

/** Output buffers for renders of up to kMaxBlock frames. */
struct Buffers
{
  // Allocates up front, so that the threads render into ready memory. At most two channels fit in
  // pointers, and these point into data, so do not resize data or copy the object.
  explicit Buffers(UInt32 channels)
    : data(channels, std::vector<float>(kMaxBlock))
  {
    for (UInt32 c = 0; c < channels; ++c)
      pointers[c] = data[c].data();
  }
  Signal data;
  float* pointers[2] = {};
};

/** Every parameter readable and in range, and a few renders finite: the instance works. */
void expectWorking(CheckOutcome& out, Session& s, const std::string& when)
{
  for (UInt32 id = 0; id < kParameterCount; ++id)
  {
    const Float32 v = s.instance.parameter(id);
    out.expect(inRange(id, v), when + ": parameter " + std::to_string(id) + " is " + text(v));
  }
  const Signal in = testSignal(s.channels(), kMaxBlock);
  Buffers y(s.channels());
  // Eight full blocks, 4096 frames, so that a fault that needs some blocks to build up has a
  // chance to show.
  for (int b = 0; b < 8; ++b)
  {
    const OSStatus status = s.renderInto(in, 0, kMaxBlock, y.pointers);
    size_t bad = 0;
    for (UInt32 c = 0; c < s.channels(); ++c)
      bad += nonFinite(y.pointers[c], kMaxBlock);
    out.expect(status == noErr && bad == 0, when + ": a render answers " + statusText(status) + " with " +
                                              std::to_string(bad) + " samples not finite");
  }
}

// ---- random automation

/** The render side of the automation: scheduled events and sets from inside the pull. */
struct RenderSide
{
  explicit RenderSide(uint64_t seed)
    : random(seed)
  {
  }
  // Used by the render loop and by pullHook, which runs inside that loop's own render call: one
  // thread, so no lock.
  Random random;
  ThreadLog log;

  // Reaches the unit while it is in the middle of a render, which the schedule call before
  // renderInto cannot do.
  static void pullHook(void* context, AudioUnit unit, UInt32 frames)
  {
    auto* self = static_cast<RenderSide*>(context);
    self->log.schedule(unit, self->random, frames);
    if (self->random.chance(0.5))
      self->log.set(unit, self->random);
  }
};

// Two phases: one thread alone can check the value read back after each set; with three threads
// another set may land in between, so from then on statuses, ranges and finite samples are checked
// instead.
void checkAutomation(const StrictOptions& options, const ValidationContext& ctx, CheckOutcome& out)
{
  // One thread first: every refused value changes nothing, every accepted one reads back fitted.
  long fittingTries = 0;
  {
    Instance unit(ctx.component, Road::kFactory);
    Random random(options.seed ^ 0xA11);
    long wrong = 0;
    for (long n = 0; n < options.iterations * 2; ++n)
    {
      const UInt32 id = hostileId(random);
      const Float32 value = hostileValue(random, id);
      Float32 before = 0;
      // An unknown id has no value to read; before stays 0 and goes unused, as the loop continues
      // before it is needed.
      if (id < kParameterCount)
        before = unit.parameter(id);
      const OSStatus got = AudioUnitSetParameter(unit.unit(), id, kAudioUnitScope_Global, 0, value, 0);
      const OSStatus expected = expectedSetStatus(id, value);
      ++fittingTries;
      // A wrong status or an unknown id ends the pass here: there is then no sound expectation for
      // the value read back.
      if (!out.expect(got == expected, "parameter " + std::to_string(id) + " = " + text(value) + " answers " +
                                         statusText(got) + ", expected " + statusText(expected)) ||
          id >= kParameterCount)
        continue;
      const Float32 after = unit.parameter(id);
      // An accepted value must read back as fitted() has it, a refused one must leave the old
      // value. fitted()'s result is converted to Float32 because that is what the unit returns.
      const Float32 want = got == noErr ? static_cast<Float32>(strict::fitted(id, value)) : before;
      // Up to three bad values are reported one by one. With five, wrong++ gives 0, 1 and 2 for
      // those reports, and the line after the loop adds the total of 5; with exactly three it adds
      // nothing.
      if (!(after == want) && wrong++ < 3)
        out.expect(false, "parameter " + std::to_string(id) + " set to " + text(value) + " reads " + text(after) +
                            ", expected " + text(want));
    }
    out.expect(wrong <= 3, std::to_string(wrong) + " values read back unfitted in all");
  }

  // Then three threads at once on one rendering instance.
  Session s(ctx, Road::kFactory, 48000, 2, kMaxBlock);
  s.applyBusySettings();
  s.instance.initialize();
  s.instance.reset();
  RenderSide renderSide(options.seed ^ 0x5E7);
  // Installed before the threads start and removed after they join, so the hook never changes
  // under a running render.
  s.setPullHook(&RenderSide::pullHook, &renderSide);
  const Signal in = testSignal(2, kMaxBlock);
  Buffers y(2);

  // Just a stop signal, hence the relaxed loads; the logs become visible to this thread through
  // join().
  std::atomic<bool> done{false};
  ThreadLog hostLogs[2];
  // Now and then the first host thread saves the state, as an autosave would, and the second
  // restores one, as a preset chosen meanwhile would.
  std::atomic<long> saves{0}, restores{0}, restoreRefusals{0};
  // Taken while the instance is still quiet, so the second host restores one known state each
  // time.
  const CFRef<CFPropertyListRef> preset = s.instance.classInfo();
  auto host = [&](int k) {
    // k shifts the seed, so the two hosts draw different sequences, and each writes its own log.
    Random random(options.seed ^ (0x4057 + static_cast<uint64_t>(k)));
    for (long i = 0; !done.load(std::memory_order_relaxed); ++i)
    {
      hostLogs[k].set(s.instance.unit(), random);
      hostLogs[k].read(s.instance.unit(), random);
      // Passes 63, 127, 191 and so on go further to a save or a restore.
      if (i % 64 != 63)
        continue;
      if (k == 0)
      {
        // The caller owns the reference that ClassInfo returns, so it is released once read.
        CFPropertyListRef saved = nullptr;
        UInt32 size = sizeof(saved);
        if (AudioUnitGetProperty(s.instance.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved,
                                 &size) == noErr &&
            saved)
          CFRelease(saved);
        ++saves;
      }
      else
      {
        // The property's data is the reference itself, hence the address of a local that holds it.
        CFPropertyListRef state = preset.get();
        restoreRefusals += AudioUnitSetProperty(s.instance.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global,
                                                0, &state, sizeof(state)) != noErr;
        ++restores;
      }
    }
  };
  std::thread hosts[2] = {std::thread(host, 0), std::thread(host, 1)};
  std::thread render([&] {
    Random& random = renderSide.random;
    for (long b = 0; b < options.iterations; ++b)
    {
      const UInt32 frames = random.below(kMaxBlock + 1);          // a slice of no frames now and then
      renderSide.log.schedule(s.instance.unit(), random, frames); // just before the render
      renderSide.log.rendered(s.renderInto(in, 0, frames, y.pointers), y.pointers, 2, frames);
      renderSide.log.read(s.instance.unit(), random);
    }
    // Ends the host loops, so they keep working until the last render is over.
    done = true;
  });
  render.join();
  for (std::thread& t : hosts)
    t.join();
  // The hook would otherwise go on changing parameters and adding to the log during
  // expectWorking()'s renders.
  s.setPullHook(nullptr, nullptr);

  renderSide.log.report(out, "render thread");
  hostLogs[0].report(out, "first host thread");
  hostLogs[1].report(out, "second host thread");
  out.expect(restoreRefusals == 0, std::to_string(restoreRefusals) + " restores of a saved state refused");
  expectWorking(out, s, "afterwards");

  const long values =
    fittingTries + renderSide.log.sets + renderSide.log.scheduled + hostLogs[0].sets + hostLogs[1].sets;
  out.count(values, "values tried");
  out.count(renderSide.log.sets + renderSide.log.scheduled, "of them from the render thread");
  out.count(renderSide.log.reads + hostLogs[0].reads + hostLogs[1].reads, "values read back");
  out.count(saves + restores, "saves and restores");
  out.count(renderSide.log.renders, "renders");
}

// ---- real-time safety

/** Counts latency notifications and where they arrive; reads the property as a host would. */
struct LatencyWatch
{
  // Atomic because the unit may call the listener from the thread that caused the change, and both
  // a host and the render thread make changes here.
  std::atomic<long> calls{0}, offRenderThread{0};

  static void proc(void* refCon, AudioUnit unit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
  {
    auto* self = static_cast<LatencyWatch*>(refCon);
    self->calls.fetch_add(1, std::memory_order_relaxed);
    if (!tOnRenderThread)
      self->offRenderThread.fetch_add(1, std::memory_order_relaxed);
    // The value is dropped. The read is there so that any allocation or lock it causes in the
    // listener is counted against the render.
    Float64 seconds = 0;
    UInt32 size = sizeof(seconds);
    AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size);
  }
};

/** Switches oversampling from inside the pull now and then: the latency moves between 16
 *  and 80 samples, and its listener runs on the render thread. */
struct LatencyMover
{
  long pulls = 0;
  static void pullHook(void* context, AudioUnit unit, UInt32)
  {
    auto* self = static_cast<LatencyMover*>(context);
    // Acts on pulls 5, 10, 15 and 20 with the values 1, 0, 1 and 0, so each event differs from the
    // one before.
    if (++self->pulls % 5 == 0)
    {
      AudioUnitParameterEvent e{};
      e.scope = kAudioUnitScope_Global;
      e.parameter = kOversampling;
      e.eventType = kParameterEvent_Immediate;
      e.eventValues.immediate.value = static_cast<Float32>((self->pulls / 5) % 2);
      AudioUnitScheduleParameters(unit, &e, 1);
    }
  }
};

/** A heap call, a platform lock and a mutex inside a render scope must all be counted, or the
 *  check would pass for want of probes. */
void selfTest(CheckOutcome& out, const realtime::Probes& probes)
{
  // Starts from zero, so counts left by earlier work cannot make a dead probe look alive.
  realtime::resetCounts();
  {
    const realtime::RenderScope rendering;
    // Calls through volatile pointers cannot be optimized away; a plain malloc and free pair could
    // be, and then nothing would be counted.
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
  // Wipes the deliberate calls, so checkRealtime() counts from zero.
  realtime::resetCounts();
}

void checkRealtime(const StrictOptions& options, const ValidationContext& ctx, CheckOutcome& out)
{
  realtime::observePlatformLocks();
  const realtime::Probes probes = realtime::probes();
  // A count of zero means nothing without a probe, so the check fails here and does not go on.
  if (!out.expect(probes.allocator, "this auhost has no allocator probe: real-time safety cannot be counted"))
    return;
  selfTest(out, probes);
  // A probe that failed its self-test would make the zeros below worthless.
  if (!out.failures().empty())
    return;

  long renders = 0, processed = 0, notifications = 0, offThread = 0;
  ThreadLog logs[2];
  int k = 0;
  // Counts are not reset between the two roads, so the totals below cover both; logs[0] is the
  // factory road and logs[1] the entry road, in the order of this list.
  for (Road road : {Road::kFactory, Road::kEntry})
  {
    const UInt32 channels = road == Road::kFactory ? 2 : 1;
    Session s(ctx, road, 48000, channels, kMaxBlock);
    s.applyBusySettings();
    LatencyWatch watch;
    // Added before initialize(), and removed below while watch still exists: the unit keeps its
    // address.
    check(AudioUnitAddPropertyListener(s.instance.unit(), kAudioUnitProperty_Latency, &LatencyWatch::proc, &watch),
          "adding a latency listener");
    s.instance.initialize();
    s.instance.reset();
    LatencyMover mover;
    s.setPullHook(&LatencyMover::pullHook, &mover);
    const Signal in = testSignal(channels, kMaxBlock);
    Buffers y(channels);

    // A host thread resets and sets parameters meanwhile; its calls are not the render's.
    // (Bypass stays off: while it is on the chain does not run and the latency cannot move.)
    std::atomic<bool> done{false};
    std::thread host([&] {
      Random random(options.seed ^ 0x4E5E7);
      for (long i = 0; !done.load(std::memory_order_relaxed); ++i)
      {
        // Resets on passes 0, 3, 6 and on; with the 200 us pause that is at most one every 0.6 ms.
        if (i % 3 == 0)
          AudioUnitReset(s.instance.unit(), kAudioUnitScope_Global, 0);
        const UInt32 id = random.below(kParameterCount);
        // Changing either from here would move the latency on this thread, and the check below
        // wants no notification off the render thread.
        if (id != kAllBypass && id != kOversampling)
          AudioUnitSetParameter(s.instance.unit(), id, kAudioUnitScope_Global, 0, hostileValue(random, id), 0);
        // Paced, so that most renders go through the chain rather than being turned away.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    ThreadLog& log = logs[k++];
    std::thread render([&] {
      // thread_local, so it has to be set by the thread itself; LatencyWatch reads it to tell
      // where it was called.
      tOnRenderThread = true;
      Random random(options.seed ^ 0x27);
      // At least 2000, so a small iteration count still gives the timed host thread and the
      // switches a chance to meet the renders.
      const long blocks = std::max(options.iterations, 2000L); // on each road
      for (long b = 0; b < blocks; ++b)
      {
        const UInt32 frames = random.below(kMaxBlock + 1);
        // Every seventh block sets the next value of a cycle of 0, 1, 1: block 0 sends 0, blocks 7
        // and 14 send 1, block 21 sends 0.
        if (b % 7 == 0) // the master switch: latency 0 while off
        {
          // This set is made between renders, so it needs a scope of its own for its calls, and
          // those of the listener it triggers, to be counted.
          const realtime::RenderScope rendering;
          AudioUnitSetParameter(s.instance.unit(), kAllBypass, kAudioUnitScope_Global, 0,
                                static_cast<Float32>((b / 7) % 3 != 0), 0);
        }
        AudioUnitRenderActionFlags flags = 0;
        log.rendered(s.renderInto(in, 0, frames, y.pointers, &flags), y.pointers, channels, frames, flags);
      }
    });
    render.join();
    // Set after the last render, so the host thread interferes throughout.
    done = true;
    host.join();
    // The hook and the listener point at mover and watch, which are declared after s and die
    // before it; both are taken out first.
    s.setPullHook(nullptr, nullptr);
    AudioUnitRemovePropertyListenerWithUserData(s.instance.unit(), kAudioUnitProperty_Latency, &LatencyWatch::proc,
                                                &watch);
    renders += log.renders;
    processed += log.renders - log.turnedAway;
    notifications += watch.calls;
    offThread += watch.offRenderThread;
  }

  // One snapshot for all the lines below, taken with both threads of each road gone.
  const realtime::Counts c = realtime::counts();
  logs[0].report(out, "factory road, stereo");
  logs[1].report(out, "entry road, mono");
  out.expect(c.allocations == 0, std::to_string(c.allocations) + " allocations on the render thread (the first of " +
                                   std::to_string(c.firstAllocationBytes) + " bytes)");
  out.expect(c.frees == 0, std::to_string(c.frees) + " frees on the render thread");
  out.expect(c.locks == 0, std::to_string(c.locks) + " platform locks taken on the render thread");
  // The text is put together even when nothing was counted, and firstBlockingCall may then be
  // null, which a std::string must not be given.
  out.expect(c.blockingCalls == 0, std::to_string(c.blockingCalls) +
                                     " blocking calls on the render thread (the first: " +
                                     (c.firstBlockingCall ? c.firstBlockingCall : "?") + ")");
  // Without a notification the zero off the render thread would prove nothing.
  out.expect(notifications > 0, "no latency notification reached the render thread's listener");
  out.expect(offThread == 0, std::to_string(offThread) + " latency notifications arrived off the render thread");

  // Strictly more than half: of 4000 renders 2001 will do and 2000 will not.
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

// ---- reconfiguration while rendering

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
    // A render notification comes both before and after the render; the pre-render flag picks one,
    // so a render counts once.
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

// This thread reconfigures the unit while one thread renders and another polls properties; the
// render thread sets the length of the run by raising done.
void checkReconfigure(const StrictOptions& options, const ValidationContext& ctx, CheckOutcome& out)
{
  Session s(ctx, Road::kFactory, 48000, 2, 4096);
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
  Buffers y(2);
  std::atomic<bool> done{false};
  ThreadLog log;
  // Plain variables, written by the render thread alone and read after its join.
  long slow = 0;
  double longest = 0;
  std::thread render([&] {
    tOnRenderThread = true;
    Random random(options.seed ^ 0x2EC0);
    for (long b = 0; b < options.iterations; ++b)
    {
      // 1 to 512 frames: within the smallest maximum set below, so a refusal cannot be put down to
      // the slice size.
      const UInt32 frames = 1 + random.below(kMaxBlock);
      AudioUnitRenderActionFlags flags = 0;
      // The clock stops before log.rendered() scans the samples, so the scan is not charged to the
      // render.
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
      // size is both input and output, so it is set again before each call.
      UInt32 size = sizeof(seconds);
      readRefusals +=
        AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size) != noErr;
      size = sizeof(seconds);
      readRefusals +=
        AudioUnitGetProperty(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &seconds, &size) != noErr;
      size = sizeof(frames);
      readRefusals += AudioUnitGetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                           &frames, &size) != noErr;
      size = sizeof(bypass);
      readRefusals +=
        AudioUnitGetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &bypass, &size) != noErr;
      size = sizeof(format);
      readRefusals +=
        AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, &size) != noErr;
      size = sizeof(state);
      readRefusals +=
        AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size) != noErr;
      if (state)
        CFRelease(state);
      // One for each property read above; change it along with them.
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
        // The rate moves on once per cycle: step 1 takes 44100, step 7 takes 48000, and step 31 is
        // back at 44100.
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
        // 1 at step 3 and 0 at step 5, so the format change at step 4 happens with bypass on.
        const UInt32 bypass = i % 6 == 3;
        status = AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &bypass,
                                      sizeof(bypass));
        break;
      }
      // Two entries ahead of case 1 in a list of five, so the rate differs from the one set three
      // steps before: 96000 at step 4 after 44100 at step 1.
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
  // watch dies before s, so the unit must drop its address first.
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
  // Also fails if nothing was rendered at all, since 0 < 0 is false.
  out.expect(log.turnedAway < log.renders, "every render was turned away: none reached the plug-in");
  out.expect(watch.listenerOnRenderThread == 0,
             std::to_string(watch.listenerOnRenderThread) + " property notifications reached the render thread");
  // The loop may have stopped at any step, with bypass on or another maximum; expectWorking()
  // renders slices of kMaxBlock and is meant to go through the plug-in.
  s.instance.setMaximumFramesPerSlice(kMaxBlock);
  s.instance.setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, UInt32{0}, "clearing bypass");
  expectWorking(out, s, "afterwards");

  out.count(log.renders, "renders");
  out.count(operations, "reconfigurations");
  out.count(reads, "property reads");
  out.count(watch.rendersDuring, "renders during one");
  out.count(log.turnedAway, "slices turned away silent");
  out.remark("longest render " + millis(longest));
}

void checkEditor(const StrictOptions& options, const ValidationContext& ctx, CheckOutcome& out)
{
  // editorCheck() names this number in its title.
  constexpr int kOpenings = 100;
  constexpr float kZoom = 1.5f;
  Session s(ctx, Road::kFactory, 48000, 2, kMaxBlock);
  s.applyBusySettings();
  s.instance.initialize();
  const AudioUnit unit = s.instance.unit();

  const Signal in = testSignal(2, kMaxBlock);
  Buffers y(2);
  std::atomic<bool> done{false};
  ThreadLog renderLog, hostLog;
  std::thread render([&] {
    tOnRenderThread = true;
    Random random(options.seed ^ 0xED17);
    // Here the editor loop sets the length, so this thread runs until done is raised.
    while (!done.load(std::memory_order_relaxed))
    {
      const UInt32 frames = 1 + random.below(kMaxBlock);
      AudioUnitRenderActionFlags flags = 0;
      renderLog.rendered(s.renderInto(in, 0, frames, y.pointers, &flags), y.pointers, 2, frames, flags);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread host([&] {
    Random random(options.seed ^ 0x5E75);
    while (!done.load(std::memory_order_relaxed))
    {
      hostLog.set(unit, random);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });

  // The editor and its timers belong to the main thread, which this check runs on.
  int opened = 0, wrongSize = 0, wrongState = 0;
  std::string firstWrong;
  // 1185 by 320: 213 x 1.5 is 319.5, and lround rounds halves away from zero.
  const long expectedWidth = std::lround(790 * kZoom), expectedHeight = std::lround(213 * kZoom);
  // An Error must not leave this function while the threads run: destroying a joinable std::thread
  // ends the process. It is caught and reported, and the threads are then stopped and joined.
  try
  {
    for (int i = 0; i < kOpenings; ++i)
    {
      Editor editor(unit, "KORVA");
      // Counted once the constructor has returned, so an opening that throws leaves opened short
      // of kOpenings.
      ++opened;
      if (i == 0)
        applyZoom(s.instance, kZoom); // zooms the open editor; every later opening remembers it
      // Gives the editor's timers up to 20 ms before the size is measured; this loop would
      // otherwise not let them run.
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, false);
      const NSSize size = editor.view()->frame().size;
      if ((std::lround(size.width) != expectedWidth || std::lround(size.height) != expectedHeight) && wrongSize++ == 0)
        firstWrong = "opening " + std::to_string(i + 1) + " is " + std::to_string(std::lround(size.width)) + "x" +
                     std::to_string(std::lround(size.height)) + " points";
      editor.close();
      const EditorState remembered = editorState(s.instance);
      // The state keeps the unzoomed 790 by 213 and the zoom apart, and 1.5 has an exact float
      // form, so a plain comparison works.
      if ((remembered.width != 790 || remembered.height != 213 || remembered.zoom != kZoom) && wrongState++ == 0)
        firstWrong += (firstWrong.empty() ? "" : "; ") + std::string("after closing ") + std::to_string(i + 1) +
                      " the state holds " + std::to_string(remembered.width) + "x" + std::to_string(remembered.height) +
                      " at zoom " + text(remembered.zoom);
    }
  }
  catch (const Error& e)
  {
    out.expect(false, std::string("opening the editor: ") + e.what());
  }
  done = true;
  render.join();
  host.join();

  renderLog.report(out, "render thread");
  hostLog.report(out, "host thread");
  out.expect(opened == kOpenings,
             "the editor opened " + std::to_string(opened) + " of " + std::to_string(kOpenings) + " times");
  out.expect(wrongSize == 0 && wrongState == 0, std::to_string(wrongSize) + " openings at the wrong size, " +
                                                  std::to_string(wrongState) +
                                                  " closings that lost the size or "
                                                  "zoom: " +
                                                  firstWrong);
  expectWorking(out, s, "afterwards");
  out.count(opened, "openings");
  out.count(renderLog.renders, "renders");
  out.count(hostLog.sets, "parameter sets");
}

} // namespace

Check automationCheck(const StrictOptions& options)
{
  // The lambda copies options, because it runs after this function has returned and the caller's
  // object may be gone.
  return {"random automation from the render thread and two host threads",
          [options](const ValidationContext& ctx, CheckOutcome& out) { checkAutomation(options, ctx, out); },
          "automation"};
}

Check realtimeCheck(const StrictOptions& options)
{
  return {"no allocation, lock or blocking call on the render thread",
          [options](const ValidationContext& ctx, CheckOutcome& out) { checkRealtime(options, ctx, out); }, "realtime"};
}

Check editorCheck(const StrictOptions& options)
{
  return {"the editor opened and closed 100 times while rendering and automating",
          [options](const ValidationContext& ctx, CheckOutcome& out) { checkEditor(options, ctx, out); }, "editor"};
}

Check reconfigureCheck(const StrictOptions& options)
{
  return {"reset, rate, block-size and bypass changes while rendering",
          [options](const ValidationContext& ctx, CheckOutcome& out) { checkReconfigure(options, ctx, out); },
          "reconfigure"};
}

} // namespace auhost::strict
