// The whole signal chain, KORVA::ProcessBlock, in stereo at 48 kHz in blocks of 512 frames,
// with every section on at a non-zero gain and the drive at its default, without and with
// the drive stage's oversampling.
//
// Counters: ns_per_frame (wall-clock nanoseconds per stereo frame) and realtime (seconds of
// audio processed per second). The machine is shared: use repetitions and read the medians.
//
//   korva_chain_bench --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
//
// bench/compare-chain runs it next to the naive reference chain and prints the ratios.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "KORVA.h"

namespace {

constexpr int kBlockFrames = 512;
constexpr double kSampleRateHz = 48000.0;  // the platform's rate until a host sets one
constexpr std::size_t kInputFrames = 8 * kBlockFrames;

// Pink-ish noise (one-pole-filtered white) plus a 440 Hz sine, peaking near 0.5.
std::vector<double> testSignal(std::uint32_t seed)
{
  std::vector<double> v(kInputFrames);
  double lp = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double white = (seed >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0;
    lp = 0.9 * lp + 0.1 * white;
    v[i] = 0.8 * lp + 0.2 * std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / kSampleRateHz);
  }
  return v;
}

void BM_ProcessBlock(benchmark::State& state)
{
  iplug::InstanceInfo info;
  info.mCocoaViewFactoryClassName.Set("KORVA_View");
  auto plug = std::make_unique<KORVA>(info);

  auto set = [&](int idx, double value) {
    plug->GetParam(idx)->Set(value);
    plug->OnParamChange(idx);
  };
  // Every section on (the switches' defaults) with a non-zero gain; drive at its default.
  set(kLowGain, 3.0);
  set(kLowMidGain, -3.0);
  set(kMidGain, 3.0);
  set(kHighMidGain, -3.0);
  set(kHighGain, 3.0);
  set(kTrim, -3.0);
  set(kOversampling, static_cast<double>(state.range(0)));
  plug->OnReset();

  std::vector<double> inL = testSignal(12345), inR = testSignal(54321);
  std::vector<double> outL(kBlockFrames), outR(kBlockFrames);
  double* outs[] = {outL.data(), outR.data()};

  std::size_t at = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    double* ins[] = {inL.data() + at, inR.data() + at};
    plug->ProcessBlock(ins, outs, kBlockFrames);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
    at = (at + kBlockFrames) % kInputFrames;
  }

  const double elapsedNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();

  // Plain values, not rates, so that the console shows them without a unit.
  const double frames = double(state.iterations()) * kBlockFrames;
  state.counters["ns_per_frame"] = elapsedNs / frames;
  state.counters["realtime"] = (frames / kSampleRateHz) / (elapsedNs * 1e-9);
}

// Arg: the "Oversampling" parameter, 0 (off) or 1 (on).
BENCHMARK(BM_ProcessBlock)->ArgName("oversampling")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
