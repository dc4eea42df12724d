// What the chain benchmarks share: the block size and rate, the input signal, and an instance
// set up with every section on at a non-zero gain and the drive at its default.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "KORVA.h"

namespace korva::bench
{

constexpr int kBlockFrames = 512;
constexpr double kSampleRateHz = 48000.0; // the platform's rate until a host sets one
constexpr std::size_t kInputFrames = 8 * kBlockFrames;

// Pink-ish noise (one-pole-filtered white) plus a 440 Hz sine, peaking near 0.5.
inline std::vector<double> testSignal(std::uint32_t seed)
{
  std::vector<double> v(kInputFrames);
  double lp = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i)
  {
    seed = seed * 1664525u + 1013904223u;
    const double white = (seed >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0;
    lp = 0.9 * lp + 0.1 * white;
    v[i] = 0.8 * lp + 0.2 * std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / kSampleRateHz);
  }
  return v;
}

// An instance with the benchmarks' settings, "Oversampling" at `oversampling` (0 or 1), reset.
inline std::unique_ptr<KORVA> makeInstance(int oversampling)
{
  auto plug = std::make_unique<KORVA>(MakeInstanceInfo());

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
  set(kOversampling, static_cast<double>(oversampling));
  plug->OnReset();
  return plug;
}

// Runs `process(inL, inR, outL, outR)` on successive blocks of kBlockFrames of the test signal
// for as long as the benchmark asks, and reports the frame counters: ns_per_frame and
// realtime, plain values rather than rates so that the console shows them without a unit.
template <class Process>
void timeBlocks(benchmark::State& state, Process&& process)
{
  std::vector<double> inL = testSignal(12345), inR = testSignal(54321);
  std::vector<double> outL(kBlockFrames), outR(kBlockFrames);

  std::size_t at = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
  {
    process(inL.data() + at, inR.data() + at, outL.data(), outR.data());
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
    at = (at + kBlockFrames) % kInputFrames;
  }
  const double elapsedNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  const double frames = double(state.iterations()) * kBlockFrames;
  state.counters["ns_per_frame"] = elapsedNs / frames;
  state.counters["realtime"] = (frames / kSampleRateHz) / (elapsedNs * 1e-9);
}

} // namespace korva::bench
