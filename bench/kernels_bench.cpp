// ns per call of the filter kernels. Each half-band kernel runs next to a plain loop of the
// same multiply-adds (same pairs, same order) on a fixed line that never moves, so the cost of
// the kernel's ring is the difference, and next to the shifting-line form that the ring
// replaces.
//
//   korva_kernels_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "Biquad.h"
#include "HalfBandSum.h"
#include "OSAA.h"
#include "OSEQ.h"
#include "ShiftingFirs.h"
#include "TestSignals.h"

namespace korva::bench
{

namespace
{

using namespace korva::test; // the shifting-line forms and the test signals

constexpr std::size_t kInputs = 4096; // a power of two: the input index wraps with a mask

const std::array<double, kInputs>& inputs()
{
  static const std::array<double, kInputs> values = [] {
    std::array<double, kInputs> v{};
    for (std::size_t i = 0; i < kInputs; ++i)
      v[i] = 0.5 * noise(i);
    return v;
  }();
  return values;
}

// --- Biquad

void BM_BiquadProcess(benchmark::State& state)
{
  Biquad b(kPeak, 1855.0 / 96000.0, 0.7, 3.0);
  std::array<float, kInputs> in{};
  for (std::size_t i = 0; i < kInputs; ++i)
    in[i] = static_cast<float>(inputs()[i]);
  std::size_t i = 0;
  for (auto _ : state)
  {
    float y = b.process(in[i]);
    benchmark::DoNotOptimize(y);
    i = (i + 1) & (kInputs - 1);
  }
}
BENCHMARK(BM_BiquadProcess);

void BM_BiquadSetBiquad(benchmark::State& state)
{
  Biquad b;
  std::size_t i = 0;
  for (auto _ : state)
  {
    const double x = inputs()[i]; // in [-0.5, 0.5)
    b.setBiquad(kPeak + static_cast<int>(i % 3), 0.01 + 0.4 * (x + 0.5), 0.7 + x, 24.0 * x);
    benchmark::DoNotOptimize(b);
    i = (i + 1) & (kInputs - 1);
  }
}
BENCHMARK(BM_BiquadSetBiquad);

// --- Half-band filters: each kernel, its shifting-line form, and the plain loop.

template <class Decimator> // OSEQ or ShiftingOSEQ
void BM_Decimator(benchmark::State& state)
{
  Decimator d;
  std::size_t i = 0;
  for (auto _ : state)
  {
    double y = d.process(inputs()[i], inputs()[i + 1]);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
    i = (i + 2) & (kInputs - 1);
  }
}

template <class Oversampler> // OSAA or ShiftingOSAA
void BM_Oversampler(benchmark::State& state)
{
  Oversampler f;
  std::size_t i = 0;
  for (auto _ : state)
  {
    double y = f.process(inputs()[i]);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
    i = (i + 1) & (kInputs - 1);
  }
}

template <std::size_t N>
struct OddTaps
{
  double at[N]; // at[j]: the tap at distance 2j + 1
};

template <std::size_t N>
constexpr OddTaps<N> oddTaps(const std::array<HalfBandTap, N>& taps)
{
  OddTaps<N> odd{};
  for (std::size_t j = 0; j < N; ++j)
    odd.at[j] = taps[j].value;
  return odd;
}

constexpr auto kDecimatorOdd = oddTaps(kDecimatorTaps);
constexpr auto kOversamplerOdd = oddTaps(kOversamplerTaps);

// The kernels' multiply-adds (pairs outermost first, then the centre) on a fixed line that
// never moves. Each call writes its new input into weighted slots, so every call sees new
// data; ClobberMemory keeps the compiler from hoisting the unchanged pairs.
template <std::size_t Length, std::size_t Centre, std::size_t Pairs>
void plainLoop(benchmark::State& state, const OddTaps<Pairs>& taps, double gain)
{
  std::array<double, Length> line{};
  for (std::size_t k = 0; k < Length; ++k)
    line[k] = inputs()[k];
  benchmark::DoNotOptimize(line.data());
  std::size_t i = 0;
  for (auto _ : state)
  {
    line[Centre] = inputs()[i];
    line[Centre - 1] = inputs()[i + 1];
    double y = gain * korva::halfBandSum(line.data() + Centre, taps.at);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
    i = (i + 2) & (kInputs - 1);
  }
}

// 17 products (16 pairs and the centre) on a 65-entry line, result doubled as OSEQ does.
void BM_DecimatorPlainLoop(benchmark::State& state) { plainLoop<65, 33>(state, kDecimatorOdd, 2.0); }

// 33 products (32 pairs and the centre) on a 129-entry line.
void BM_OversamplerPlainLoop(benchmark::State& state) { plainLoop<129, 64>(state, kOversamplerOdd, 1.0); }

// Each kernel between its floor and the form it replaces.
BENCHMARK_TEMPLATE(BM_Decimator, OSEQ);
BENCHMARK(BM_DecimatorPlainLoop);
BENCHMARK_TEMPLATE(BM_Decimator, ShiftingOSEQ);
BENCHMARK_TEMPLATE(BM_Oversampler, OSAA);
BENCHMARK(BM_OversamplerPlainLoop);
BENCHMARK_TEMPLATE(BM_Oversampler, ShiftingOSAA);

} // namespace

} // namespace korva::bench

BENCHMARK_MAIN();
