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

#include "ChainBenchSetup.h"

namespace korva::bench
{

namespace
{

void BM_ProcessBlock(benchmark::State& state)
{
  auto plug = makeInstance(static_cast<int>(state.range(0)));
  timeBlocks(state, [&](double* inL, double* inR, double* outL, double* outR) {
    double* ins[] = {inL, inR};
    double* outs[] = {outL, outR};
    plug->ProcessBlock(ins, outs, kBlockFrames);
  });
}

// Arg: the "Oversampling" parameter, 0 (off) or 1 (on).
BENCHMARK(BM_ProcessBlock)->ArgName("oversampling")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace korva::bench

BENCHMARK_MAIN();
