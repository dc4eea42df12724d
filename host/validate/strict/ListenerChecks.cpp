// Property listeners added and removed on several host threads at once while the render thread
// renders and the unit notifies: every registration the unit accepted is called by the next
// notification, a listener is called with its own data only, and none is called, or still
// running, once its removal has returned.
//
// What notifies is found by trying, not known in advance: the latency, which a unit reports
// from the render thread, moved by the first parameter whose ends give two latencies; a unit
// whose latency no parameter moves is checked on the notifications that setting a property
// makes (its maximum frames per slice, set to what it is) from a host thread of its own.
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "core/Errors.h"
#include "validate/strict/StrictSupport.h"

namespace auhost::validate::strict
{

namespace
{

constexpr UInt32 kMaxBlock = 512;
constexpr UInt32 kSlice = 64;
constexpr int kHostThreads = 4;
// Each host thread holds this many registrations at once: with the counter's, 25 in all.
constexpr int kPerRound = 6;
// A listener's call lasts this long, so that removals meet calls in progress.
constexpr auto kCallLength = std::chrono::microseconds(20);

/** What makes the unit notify, and on which property. */
struct Notifier
{
  AudioUnitPropertyID property = kAudioUnitProperty_Latency;
  bool fromRenderThread = true;
  // From the render thread: the parameter set to each value in turn before each slice.
  AudioUnitParameterID parameter = 0;
  Float32 values[2] = {};
  std::string description;
};

/** Counts the calls of one listener. */
struct CallCounter
{
  std::atomic<long> calls{0};

  static void proc(void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
  {
    static_cast<CallCounter*>(refCon)->calls.fetch_add(1, std::memory_order_relaxed);
  }
};

/** The first parameter whose ends give two latencies, as a notifier from the render thread. */
std::optional<Notifier> latencyMover(Session& s)
{
  const std::optional<LatencySwitch> sw = findLatencySwitch(s, kSlice);
  if (!sw)
    return std::nullopt;
  Notifier n;
  n.parameter = sw->id;
  n.values[0] = sw->values[0];
  n.values[1] = sw->values[1];
  n.description = "latency moved by parameter " + std::to_string(sw->id) + " (\"" + sw->name + "\") between " +
                  text(sw->values[0]) + " and " + text(sw->values[1]);
  return n;
}

/** Whether setting the maximum frames per slice to what it is calls its listeners. */
std::optional<Notifier> propertySetNotifier(Session& s)
{
  const AudioUnit unit = s.instance.unit();
  CallCounter counter;
  if (AudioUnitAddPropertyListener(unit, kAudioUnitProperty_MaximumFramesPerSlice, &CallCounter::proc, &counter) !=
      noErr)
    return std::nullopt;
  AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &kMaxBlock,
                       sizeof(kMaxBlock));
  AudioUnitRemovePropertyListenerWithUserData(unit, kAudioUnitProperty_MaximumFramesPerSlice, &CallCounter::proc,
                                              &counter);
  if (counter.calls == 0)
    return std::nullopt;
  Notifier n;
  n.property = kAudioUnitProperty_MaximumFramesPerSlice;
  n.fromRenderThread = false;
  n.description = "no parameter moves the latency: the maximum frames per slice set from a host thread";
  return n;
}

/** What the listeners saw, from every thread. */
struct Tally
{
  std::atomic<long> calls{0}, wrongData{0}, startedAfterRemove{0}, ranPastRemove{0};
};

/** One registration: its listener's data. */
struct Registration
{
  std::atomic<int> owner{-1}; // the host thread whose listener proc it was registered with
  std::atomic<long> calls{0};
  std::atomic<bool> removed{false}; // set once its removal has returned
  Tally* tally = nullptr;
};

/** The listener of host thread `Owner`: checks that its data is its own and that its removal
 *  has not returned, before and after a call of kCallLength. */
template <int Owner>
void listener(void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
{
  auto* r = static_cast<Registration*>(refCon);
  Tally& t = *r->tally;
  t.calls.fetch_add(1, std::memory_order_relaxed);
  r->calls.fetch_add(1, std::memory_order_relaxed);
  if (r->owner.load(std::memory_order_relaxed) != Owner)
    t.wrongData.fetch_add(1, std::memory_order_relaxed);
  if (r->removed.load(std::memory_order_acquire))
  {
    t.startedAfterRemove.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const Clock::time_point end = Clock::now() + kCallLength;
  while (Clock::now() < end)
  {
  }
  if (r->removed.load(std::memory_order_acquire))
    t.ranPastRemove.fetch_add(1, std::memory_order_relaxed);
}

constexpr AudioUnitPropertyListenerProc kListeners[kHostThreads] = {&listener<0>, &listener<1>, &listener<2>,
                                                                    &listener<3>};

/** Lets n threads on together once all have come. */
class SpinBarrier
{
public:
  explicit SpinBarrier(int n)
    : n_(n)
  {
  }
  void arriveAndWait()
  {
    const int generation = generation_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == n_)
    {
      arrived_.store(0, std::memory_order_relaxed);
      generation_.fetch_add(1, std::memory_order_release);
      return;
    }
    while (generation_.load(std::memory_order_acquire) == generation)
      std::this_thread::yield();
  }

private:
  const int n_;
  std::atomic<int> arrived_{0}, generation_{0};
};

/** What one host thread found, kept by that thread and read after it has joined. */
struct HostLog
{
  long accepted = 0, refused = 0, lost = 0, stalls = 0;
  OSStatus firstRefusal = noErr;
};

void checkListeners(const StrictOptions& options, const ValidationContext& ctx, CheckOutcome& out)
{
  const long rounds = std::clamp(options.iterations / 40, 10L, 500L);
  // Declared before the session, so that they outlive the unit and any call it still makes.
  Tally tally;
  CallCounter notifications;
  std::vector<std::unique_ptr<Registration[]>> pools;
  for (int h = 0; h < kHostThreads; ++h)
  {
    pools.push_back(std::make_unique<Registration[]>(static_cast<size_t>(rounds * kPerRound)));
    for (long i = 0; i < rounds * kPerRound; ++i)
      pools.back()[i].tally = &tally;
  }

  Session s(ctx, EntryPoint::kFactory, 48000, 2, kMaxBlock);
  s.instance.initialize();
  s.instance.reset();
  const AudioUnit unit = s.instance.unit();
  std::optional<Notifier> found = latencyMover(s);
  if (!found)
    found = propertySetNotifier(s);
  if (!found)
  {
    out.remark("the unit notifies no listener of its latency or of a property set: nothing to check");
    return;
  }
  const Notifier notifier = *found;
  out.remark(notifier.description);
  // Counts the notifications: they come one after another, from the one thread that makes them.
  check(AudioUnitAddPropertyListener(unit, notifier.property, &CallCounter::proc, &notifications),
        "adding the listener that counts notifications");

  std::atomic<bool> stop{false};
  std::atomic<long> renders{0}, renderErrors{0};
  OSStatus firstRenderError = noErr;
  std::thread render([&] {
    const Signal in = testSignal(2, kSlice);
    OutputBuffers y(2, kSlice);
    for (long k = 0; !stop.load(std::memory_order_relaxed); ++k)
    {
      if (notifier.fromRenderThread)
        AudioUnitSetParameter(unit, notifier.parameter, kAudioUnitScope_Global, 0, notifier.values[k % 2], 0);
      const OSStatus status = s.renderInto(in, 0, kSlice, y.pointers);
      renders.fetch_add(1, std::memory_order_relaxed);
      if (status != noErr && renderErrors.fetch_add(1, std::memory_order_relaxed) == 0)
        firstRenderError = status;
    }
  });
  std::thread propertySetter;
  if (!notifier.fromRenderThread)
    propertySetter = std::thread([&] {
      while (!stop.load(std::memory_order_relaxed))
      {
        AudioUnitSetProperty(unit, notifier.property, kAudioUnitScope_Global, 0, &kMaxBlock, sizeof(kMaxBlock));
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });

  // Three more notifications than were counted when the call began: the second of them began
  // after it, and has ended when the third is counted.
  const auto deadline = std::chrono::seconds(kSanitized ? 30 : 5);
  auto awaitNotifications = [&](long counted) {
    const Clock::time_point end = Clock::now() + deadline;
    while (notifications.calls.load(std::memory_order_relaxed) < counted + 3)
    {
      if (Clock::now() > end)
        return false;
      std::this_thread::sleep_for(std::chrono::microseconds(10));
    }
    return true;
  };

  SpinBarrier barrier(kHostThreads);
  HostLog logs[kHostThreads];
  auto host = [&](int h) {
    HostLog& log = logs[h];
    const AudioUnitPropertyListenerProc proc = kListeners[h];
    for (long round = 0; round < rounds; ++round)
    {
      Registration* batch = &pools[static_cast<size_t>(h)][round * kPerRound];
      bool added[kPerRound] = {};
      barrier.arriveAndWait(); // the threads add at the same moment
      for (int i = 0; i < kPerRound; ++i)
      {
        batch[i].owner.store(h, std::memory_order_relaxed);
        const OSStatus status = AudioUnitAddPropertyListener(unit, notifier.property, proc, &batch[i]);
        added[i] = status == noErr;
        log.accepted += added[i];
        if (!added[i] && log.refused++ == 0)
          log.firstRefusal = status;
      }
      if (!awaitNotifications(notifications.calls.load(std::memory_order_relaxed)))
        ++log.stalls;
      else
        for (int i = 0; i < kPerRound; ++i)
          log.lost += added[i] && batch[i].calls.load(std::memory_order_relaxed) == 0;
      // Each registration by its data, or all of this thread's at once by the proc alone.
      if (round % 2 == 0)
        for (int i = 0; i < kPerRound; ++i)
        {
          AudioUnitRemovePropertyListenerWithUserData(unit, notifier.property, proc, &batch[i]);
          batch[i].removed.store(true, std::memory_order_release);
        }
      else
      {
        AudioUnitRemovePropertyListener(unit, notifier.property, proc);
        for (int i = 0; i < kPerRound; ++i)
          batch[i].removed.store(true, std::memory_order_release);
      }
    }
  };
  std::vector<std::thread> hosts;
  for (int h = 0; h < kHostThreads; ++h)
    hosts.emplace_back(host, h);
  for (std::thread& t : hosts)
    t.join();
  // A few more notifications with every registration removed: none may be called.
  const bool settled = awaitNotifications(notifications.calls.load(std::memory_order_relaxed));
  stop = true;
  render.join();
  if (propertySetter.joinable())
    propertySetter.join();
  AudioUnitRemovePropertyListenerWithUserData(unit, notifier.property, &CallCounter::proc, &notifications);

  HostLog all;
  for (const HostLog& log : logs)
  {
    all.accepted += log.accepted;
    all.lost += log.lost;
    all.stalls += log.stalls;
    if (log.refused && all.refused == 0)
      all.firstRefusal = log.firstRefusal;
    all.refused += log.refused;
  }
  out.expect(all.stalls == 0 && settled, "the notifications stopped for " + text(deadline.count()) + " s");
  out.expect(all.accepted > 0, "every registration was refused, the first with " + statusText(all.firstRefusal) +
                                 ": the check proved nothing");
  out.expect(all.lost == 0, std::to_string(all.lost) + " of " + std::to_string(all.accepted) +
                              " registrations the unit accepted were not called by the next notification");
  out.expect(tally.wrongData == 0,
             std::to_string(tally.wrongData) + " calls of a listener with another registration's data");
  out.expect(tally.startedAfterRemove == 0,
             std::to_string(tally.startedAfterRemove) + " calls of a listener after its removal had returned");
  out.expect(tally.ranPastRemove == 0,
             std::to_string(tally.ranPastRemove) + " calls of a listener still running when its removal returned");
  out.expect(renderErrors == 0,
             std::to_string(renderErrors) + " renders refused, the first with " + statusText(firstRenderError));
  out.count(all.accepted, "registrations");
  if (all.refused)
    out.count(all.refused, "refused");
  out.count(tally.calls, "listener calls");
  out.count(notifications.calls, "notifications");
  out.count(renders, "renders");
}

} // namespace

Check listenerCheck(const StrictOptions& options)
{
  return {"listeners added and removed on four host threads while the unit notifies",
          [options](const ValidationContext& ctx, CheckOutcome& out) { checkListeners(options, ctx, out); },
          "listeners"};
}

} // namespace auhost::validate::strict
