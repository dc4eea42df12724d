// Random automation against one rendering instance: hostile values from one thread read back
// fitted, then from the render thread and two host threads at once, with saves and restores.
#include <atomic>
#include <thread>

#include "validate/strict/ThreadLog.h"

namespace auhost::validate::strict
{

namespace
{

/** The render side of the automation: scheduled events and sets from inside the pull. */
struct RenderSide
{
  RenderSide(uint64_t seed, const DeclaredParameters& params)
    : random(seed)
    , log(params)
  {
  }
  Random random;
  ThreadLog log;

  // Runs inside renderInto on the render thread, so it can share the random source and the log
  // with the render loop without a lock. It must not allocate or wait, as Session's PullHook
  // demands.
  static void pullHook(void* context, AudioUnit unit, UInt32 frames)
  {
    auto* self = static_cast<RenderSide*>(context);
    self->log.schedule(unit, self->random, frames);
    if (self->random.chance(0.5))
      self->log.set(unit, self->random);
  }
};

// Works in two phases: one thread first, where each answer can be predicted exactly, then three
// threads on one instance, where the logs judge what was seen. The first phase uses an instance of
// its own, closed before the second begins.
void checkAutomation(const StrictOptions& options, const ValidationContext& ctx, CheckOutcome& out)
{
  const DeclaredParameters& params = ctx.parameters;
  if (params.empty())
  {
    out.remark("the unit lists no parameters: nothing to automate");
    return;
  }
  // One thread first: every refused value changes nothing, every accepted one reads back fitted.
  long fittingTries = 0;
  {
    Instance unit(ctx.component, EntryPoint::kFactory);
    // Each random source mixes the seed with a different constant, so the threads do not draw the
    // same sequence.
    Random random(options.seed ^ 0xA11);
    long wrong = 0;
    for (long n = 0; n < options.iterations * 2; ++n)
    {
      const UInt32 id = hostileId(random, params);
      const Float32 value = hostileValue(random, params, id);
      // Negative for an ID the unit does not declare; then there is no earlier value to read, and
      // only the status is checked.
      const long index = params.indexOf(id);
      Float32 before = 0;
      if (index >= 0)
        before = unit.parameter(id);
      const OSStatus got = AudioUnitSetParameter(unit.unit(), id, kAudioUnitScope_Global, 0, value, 0);
      const OSStatus expected = expectedSetStatus(params, id, value);
      ++fittingTries;
      // A wrong status or an undeclared ID ends this try, since neither leaves a value to expect.
      if (!out.expect(got == expected, "parameter " + std::to_string(id) + " = " + text(value) + " answers " +
                                         statusText(got) + ", expected " + statusText(expected)) ||
          index < 0)
        continue;
      const Float32 after = unit.parameter(id);
      const Float32 want =
        got == noErr ? static_cast<Float32>(params.fitted(static_cast<size_t>(index), value)) : before;
      // The counter rises with each wrong value, but only the first three are described. With five
      // wrong, the line after the loop adds the total; with three or fewer it adds nothing. A NaN
      // read back is wrong too, as it equals nothing.
      if (!(after == want) && wrong++ < 3)
        out.expect(false, "parameter " + std::to_string(id) + " set to " + text(value) + " reads " + text(after) +
                            ", expected " + text(want));
    }
    out.expect(wrong <= 3, std::to_string(wrong) + " values read back unfitted in all");
  }

  // Then three threads at once on one rendering instance.
  Session s(ctx, EntryPoint::kFactory, 48000, 2, kMaxBlock);
  s.applyBusySettings();
  s.instance.initialize();
  s.instance.reset();
  RenderSide renderSide(options.seed ^ 0x5E7, params);
  // Set before any thread starts, so the hook and its context do not change during a render.
  s.setPullHook(&RenderSide::pullHook, &renderSide);
  const Signal in = testSignal(2, kMaxBlock);
  OutputBuffers y(2, kMaxBlock);

  std::atomic<bool> done{false};
  ThreadLog hostLogs[2] = {ThreadLog(params), ThreadLog(params)};
  // Now and then the first host thread saves the state, as an autosave would, and the second
  // restores one, as a preset chosen meanwhile would.
  std::atomic<long> saves{0}, restores{0}, restoreRefusals{0};
  // Saved before the threads start and kept until after they are joined; the second host thread
  // only reads it.
  const CFRef<CFPropertyListRef> preset = s.instance.classInfo();
  auto host = [&](int k) {
    Random random(options.seed ^ (0x4057 + static_cast<uint64_t>(k)));
    // Relaxed order is enough, because the flag only ends the loop; the joins are what make the
    // logs' contents visible to this thread.
    for (long i = 0; !done.load(std::memory_order_relaxed); ++i)
    {
      hostLogs[k].set(s.instance.unit(), random);
      hostLogs[k].read(s.instance.unit(), random);
      // True for all but every 64th round: the save or restore comes at i = 63, 127, 191 and so
      // on.
      if (i % 64 != 63)
        continue;
      if (k == 0)
      {
        // The caller owns the dictionary this property returns, so it is released at once;
        // otherwise each save would leak one.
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
        CFPropertyListRef state = preset.get();
        // The plain call gives a status to count, adding 1 for a refusal and 0 otherwise. An
        // exception leaving a thread function would end the process.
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
      // Events are scheduled here and again from the hook during the pull, so the unit gets them
      // both before and within a render.
      renderSide.log.schedule(s.instance.unit(), random, frames); // just before the render
      renderSide.log.rendered(s.renderInto(in, 0, frames, y.pointers), y.pointers, 2, frames);
      renderSide.log.read(s.instance.unit(), random);
    }
    // The host threads loop until this is set, so it must be reached however the renders went.
    done = true;
  });
  render.join();
  for (std::thread& t : hosts)
    t.join();
  // Removed before the last test, so that expectWorking runs without automation. renderSide is
  // also destroyed before the session that would call into it.
  s.setPullHook(nullptr, nullptr);

  renderSide.log.report(out, "render thread");
  hostLogs[0].report(out, "first host thread");
  hostLogs[1].report(out, "second host thread");
  out.expect(restoreRefusals == 0, std::to_string(restoreRefusals) + " restores of a saved state refused");
  expectWorking(out, params, s, "afterwards");

  // The plain counters of the logs are read only now that their threads have been joined.
  const long values =
    fittingTries + renderSide.log.sets + renderSide.log.scheduled + hostLogs[0].sets + hostLogs[1].sets;
  out.count(values, "values tried");
  out.count(renderSide.log.sets + renderSide.log.scheduled, "of them from the render thread");
  out.count(renderSide.log.reads + hostLogs[0].reads + hostLogs[1].reads, "values read back");
  out.count(saves + restores, "saves and restores");
  out.count(renderSide.log.renders, "renders");
}

} // namespace

Check automationCheck(const StrictOptions& options)
{
  // The options are captured by copy, because the check runs after this function has returned.
  return {"random automation from the render thread and two host threads",
          [options](const ValidationContext& ctx, CheckOutcome& out) { checkAutomation(options, ctx, out); },
          "automation"};
}

} // namespace auhost::validate::strict
