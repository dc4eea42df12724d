// The whole signal chain, KORVA::ProcessBlock, in stereo at 48 kHz in blocks of 512 frames,
// with every section on at a non-zero gain and the drive at its default, without and with
// the drive stage's oversampling; next to it (reference_chain_bench.cpp) the same chain in
// its literal per-sample form.
//
// Counters: ns_per_frame (wall-clock nanoseconds per stereo frame) and realtime (seconds of
// audio processed per second). The machine is shared: use repetitions and read the medians.
//
//   korva_chain_bench --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
//
// bench/compare-chain runs it in rounds and prints the ratios of the two forms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include "ChainBenchSetup.h"

namespace korva::bench
{

namespace
{

void BM_ProcessBlock(benchmark::State& state)
{
  auto plug = makeInstance(static_cast<int>(state.range(0)));

  std::vector<double> inL = testSignal(12345), inR = testSignal(54321);
  std::vector<double> outL(kBlockFrames), outR(kBlockFrames);
  double* outs[] = {outL.data(), outR.data()};

  std::size_t at = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
  {
    double* ins[] = {inL.data() + at, inR.data() + at};
    plug->ProcessBlock(ins, outs, kBlockFrames);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
    at = (at + kBlockFrames) % kInputFrames;
  }
  setFrameCounters(state, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
}

// Arg: the "Oversampling" parameter, 0 (off) or 1 (on).
BENCHMARK(BM_ProcessBlock)->ArgName("oversampling")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace korva::bench

BENCHMARK_MAIN();
