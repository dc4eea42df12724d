// Renders at every rate and block size the unit may meet, mono and stereo, in each of the
// product's render variants where auhost knows the product (KORVA's: oversampling off and on):
// finite output, the latency it reports, silence after the tail, and no slow-down on silence
// (the mark of subnormal numbers in the recursions).
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Errors.h"
#include "validate/strict/StrictSupport.h"

namespace auhost::validate::strict
{

namespace
{

constexpr double kRates[] = {8000, 22050, 44100, 48000, 88200, 96000, 192000, 384000};
constexpr UInt32 kBlocks[] = {1, 7, 64, 512, 4096};
constexpr double kQuiet = 1e-9;

/** A way of rendering: the product's variant (its setting and latency) where auhost knows the
 *  product, otherwise the unit as it is, at the latency it reports. */
using Variant = const ProductProfile::Variant*;

void applyVariant(Session& s, Variant variant)
{
  if (variant)
    s.instance.setParameter(variant->setting.first, variant->setting.second);
}

size_t roundUp(double frames, UInt32 block)
{
  const auto n = static_cast<size_t>(std::ceil(frames / block));
  return std::max<size_t>(n, 1) * block;
}

/** One channel of no samples: the session's pull callback then delivers silence. */
const Signal& silence()
{
  static const Signal s(1);
  return s;
}

struct RunTotals
{
  size_t frames = 0;
  double longestTailSeconds = 0;
  double worstTimeRatio = 0;
};

/** The time of one render of `block` frames, over a round of `blocks` renders. */
double renderSeconds(Session& s, const Signal& in, UInt32 block, size_t blocks, OutputBuffers& out, size_t& frames)
{
  const Clock::time_point start = Clock::now();
  for (size_t k = 0; k < blocks; ++k)
    s.renderInto(in, k * block, block, out.pointers);
  frames += blocks * block;
  return std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(blocks);
}

double median(std::vector<double> v)
{
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

/** A session with every section busy. */
std::unique_ptr<Session> busySession(const ValidationContext& ctx, double rate, UInt32 channels, UInt32 block,
                                     Variant variant)
{
  auto s = std::make_unique<Session>(ctx, EntryPoint::kFactory, rate, channels, block);
  if (ctx.profile)
    for (const auto& [id, value] : ctx.profile->allSections)
      s->instance.setParameter(id, value);
  applyVariant(*s, variant);
  s->instance.initialize();
  s->instance.reset();
  return s;
}

/** Every section busy: finite output, then silence below kQuiet after the tail, never NaN,
 *  then the time per block on that silence against the time on signal. */
void busyRun(const ValidationContext& ctx, CheckOutcome& out, double rate, UInt32 channels, UInt32 block,
             Variant variant, RunTotals& totals, const std::string& where)
{
  const std::unique_ptr<Session> session = busySession(ctx, rate, channels, block, variant);
  Session& s = *session;
  OutputBuffers y(channels, block);

  const size_t signalFrames = roundUp(std::max(8.0 * block, rate * 0.05), block);
  const Signal in = testSignal(channels, signalFrames);
  size_t bad = 0;
  double energy = 0;
  for (size_t pos = 0; pos < signalFrames; pos += block)
  {
    const OSStatus status = s.renderInto(in, pos, block, y.pointers);
    if (!out.expect(status == noErr, where + ": render answers " + statusText(status)))
      return;
    for (const auto& channel : y.data)
    {
      bad += nonFinite(channel.data(), block);
      for (float v : channel)
        energy += std::isfinite(v) ? double{v} * v : 0.0;
    }
  }
  totals.frames += signalFrames;
  out.expect(bad == 0, where + ": " + std::to_string(bad) + " samples of the signal's output are not finite");
  out.expect(energy > 0, where + ": the output is silent");

  // The tail: silence in until a span of output stays below kQuiet.
  const size_t quietSpan = roundUp(std::max<double>(block, rate * 0.02), block);
  const size_t longest = roundUp(rate * 4, block);
  size_t rendered = 0, quietFor = 0, lastLoud = 0, nans = 0;
  while (quietFor < quietSpan && rendered < longest)
  {
    s.renderInto(silence(), 0, block, y.pointers);
    for (UInt32 i = 0; i < block; ++i)
    {
      bool quiet = true;
      for (UInt32 c = 0; c < channels; ++c)
      {
        const float v = y.data[c][i];
        nans += std::isnan(v);
        quiet = quiet && std::fabs(v) < kQuiet;
      }
      quietFor = quiet ? quietFor + 1 : 0;
      if (!quiet)
        lastLoud = rendered + i + 1;
    }
    rendered += block;
  }
  totals.frames += rendered;
  out.expect(nans == 0, where + ": " + std::to_string(nans) + " NaN samples on silence");
  if (!out.expect(quietFor >= quietSpan,
                  where + ": still at or above 1e-9 after " + text(longest / rate) + " s of silence"))
    return;
  totals.longestTailSeconds = std::max(totals.longestTailSeconds, static_cast<double>(lastLoud) / rate);

  // Subnormal numbers show as time: renders on this deep silence against renders of a twin
  // instance on signal, in alternate rounds so that a change in the machine's speed meets both.
  const std::unique_ptr<Session> twin = busySession(ctx, rate, channels, block, variant);
  const size_t blocks = std::max<size_t>(8, (4096 + block - 1) / block);
  const Signal busy = testSignal(channels, blocks * block);
  renderSeconds(*twin, busy, block, blocks, y, totals.frames);
  // A fade that ends far below hearing first: the recursions pass through the smallest
  // numbers on their way to silence.
  Signal faint = busy;
  for (auto& channel : faint)
    for (float& v : channel)
      v *= 1e-30f;
  renderSeconds(s, faint, block, blocks, y, totals.frames);
  constexpr int kRounds = 15;
  std::vector<double> onSilence, onSignal;
  for (int r = 0; r < kRounds; ++r)
  {
    onSilence.push_back(renderSeconds(s, silence(), block, blocks, y, totals.frames));
    onSignal.push_back(renderSeconds(*twin, busy, block, blocks, y, totals.frames));
  }
  const double silent = median(onSilence), signal = median(onSignal), ratio = silent / signal;
  totals.worstTimeRatio = std::max(totals.worstTimeRatio, ratio);
  out.expect(ratio <= 2.0, where + ": a block of silence takes " + text(ratio) + " times as long as one of signal (" +
                             millis(silent) + " against " + millis(signal) + ")");
}

/** All gains at 0 dB: an impulse comes out delayed by the latency the unit reports. */
void latencyRun(const ValidationContext& ctx, CheckOutcome& out, double rate, UInt32 channels, UInt32 block,
                Variant variant, RunTotals& totals, const std::string& where)
{
  Session s(ctx, EntryPoint::kFactory, rate, channels, block);
  applyVariant(s, variant);
  s.instance.initialize();
  s.instance.reset();
  const size_t frames = roundUp(400, block);
  Signal impulse(channels, std::vector<float>(frames, 0.f));
  for (auto& channel : impulse)
    channel[0] = 0.25f;
  Signal y;
  const OSStatus status = s.renderAll(impulse, block, y);
  if (!out.expect(status == noErr, where + ": render answers " + statusText(status)))
    return;
  totals.frames += frames;
  size_t bad = 0;
  for (const auto& channel : y)
    bad += nonFinite(channel.data(), channel.size());
  out.expect(bad == 0, where + ": " + std::to_string(bad) + " samples of the impulse's output are not finite");

  const double reported = s.instance.latencySeconds() * rate;
  const int expected = variant ? variant->latencySamples : static_cast<int>(std::lround(reported));
  out.expect(std::fabs(reported - expected) < 1e-6, where + ": reports a latency of " + text(reported) +
                                                      " samples, expected " +
                                                      (variant ? std::to_string(expected) : "a whole number"));
  for (UInt32 c = 0; c < channels; ++c)
  {
    const auto peak =
      std::max_element(y[c].begin(), y[c].end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
      y[c].begin();
    out.expect(peak == expected, where + ": channel " + std::to_string(c) + "'s impulse comes out at frame " +
                                   std::to_string(peak) + ", the latency is " + std::to_string(expected));
  }
}

Check renderCheck(double rate, UInt32 channels, const ProductProfile* profile)
{
  const std::string name = "render at " + text(rate) + " Hz, " + (channels == 1 ? "mono" : "stereo") +
                           ", blocks of 1 to 4096" + (profile ? std::string(", ") + profile->variantsText : "");
  return {name,
          [rate, channels](const ValidationContext& ctx, CheckOutcome& out) {
            std::vector<Variant> variants = {nullptr};
            if (ctx.profile)
            {
              variants.clear();
              for (const ProductProfile::Variant& v : ctx.profile->variants)
                variants.push_back(&v);
            }
            RunTotals totals;
            int runs = 0;
            for (UInt32 block : kBlocks)
              for (Variant variant : variants)
              {
                const std::string where =
                  "block " + std::to_string(block) + (variant ? std::string(", ") + variant->name : "");
                busyRun(ctx, out, rate, channels, block, variant, totals, where);
                latencyRun(ctx, out, rate, channels, block, variant, totals, where);
                ++runs;
              }
            out.count(runs, "runs");
            out.count(static_cast<long long>(totals.frames), "frames");
            out.remark("longest tail " + millis(totals.longestTailSeconds));
            out.remark("silence/signal time up to " + text(std::round(totals.worstTimeRatio * 100) / 100));
          },
          "render"};
}

} // namespace

std::vector<Check> renderChecks(const StrictOptions&, const ProductProfile* profile)
{
  std::vector<Check> checks;
  for (double rate : kRates)
    for (UInt32 channels : {1u, 2u})
      checks.push_back(renderCheck(rate, channels, profile));
  return checks;
}

} // namespace auhost::validate::strict
