// The literal per-sample form of the chain (ReferenceChain: one sample and one channel at a
// time, each step in the order of the chain's equations, on the scalar filter kernels), with
// the same settings, signal and blocks as BM_ProcessBlock. Its output is KORVA's to the bit;
// the plug-in's reference test checks that.

#include <benchmark/benchmark.h>

#include "ChainBenchSetup.h"
#include "ReferenceChain.h"

namespace korva::bench
{

namespace
{

using test::ReferenceChain;

void BM_ReferenceChain(benchmark::State& state)
{
  // The instance only gives the parameters their values, as a host would have set them.
  ReferenceChain ref;
  {
    const auto plug = makeInstance(static_cast<int>(state.range(0)));
    for (int i = 0; i < kNumParams; ++i)
      ref.p[i] = plug->GetParam(i)->Value();
  }
  ref.map();
  ref.reset();

  timeBlocks(state, [&](double* inL, double* inR, double* outL, double* outR) {
    ref.process(inL, inR, outL, outR, kBlockFrames, kSampleRateHz);
  });
}

// Arg: the "Oversampling" parameter, 0 (off) or 1 (on).
BENCHMARK(BM_ReferenceChain)->ArgName("oversampling")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace korva::bench
