// ns per call of the filter kernels. Each half-band kernel runs next to a plain loop of the
// same multiply-adds (same pairs, same order) on a fixed line that never moves: the kernel's
// ring costs what the kernel takes beyond that loop. The shifting-line forms show what the
// ring replaces.
//
//   korva_kernels_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "Biquad.h"
#include "OSAA.h"
#include "OSEQ.h"
#include "ShiftingFirs.h"
#include "TestSignals.h"

namespace {

constexpr std::size_t kInputs = 4096;  // a power of two: the input index wraps with a mask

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
  for (auto _ : state) {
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
  for (auto _ : state) {
    const double x = inputs()[i];  // in [-0.5, 0.5)
    b.setBiquad(kPeak + static_cast<int>(i % 3), 0.01 + 0.4 * (x + 0.5), 0.7 + x, 24.0 * x);
    benchmark::DoNotOptimize(b);
    i = (i + 1) & (kInputs - 1);
  }
}
BENCHMARK(BM_BiquadSetBiquad);

// --- Half-band filters

template <std::size_t N>
constexpr std::array<double, N> oddTaps(const std::array<HalfBandTap, N>& taps)
{
  std::array<double, N> v{};
  for (std::size_t j = 0; j < N; ++j)
    v[j] = taps[j].value;  // v[j] at distance 2j + 1
  return v;
}

constexpr auto kDecimatorOdd = oddTaps(kDecimatorTaps);
constexpr auto kOversamplerOdd = oddTaps(kOversamplerTaps);

// The kernels' arithmetic without their line: pairs around the centre, outermost first, then
// the centre product.
template <std::size_t Pairs>
double plainHalfBand(const double* centre, const std::array<double, Pairs>& taps)
{
  constexpr int outer = 2 * static_cast<int>(Pairs) - 1;
  double sum = taps[Pairs - 1] * (centre[-outer] + centre[outer]);
  for (int j = static_cast<int>(Pairs) - 2; j >= 0; --j) {
    const int d = 2 * j + 1;
    sum += taps[static_cast<std::size_t>(j)] * (centre[-d] + centre[d]);
  }
  sum += 0.5 * centre[0];
  return sum;
}

void BM_OSEQProcess(benchmark::State& state)
{
  OSEQ d;
  std::size_t i = 0;
  for (auto _ : state) {
    double y = d.process(inputs()[i], inputs()[i + 1]);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
    i = (i + 2) & (kInputs - 1);
  }
}
BENCHMARK(BM_OSEQProcess);

// 17 products (16 pairs and the centre) on a fixed 65-entry line; the new pair goes into two
// weighted slots so each call sees new data.
void BM_OSEQPlainLoop(benchmark::State& state)
{
  std::array<double, 65> line{};
  for (std::size_t k = 0; k < line.size(); ++k)
    line[k] = inputs()[k];
  benchmark::DoNotOptimize(line.data());
  std::size_t i = 0;
  for (auto _ : state) {
    line[33] = inputs()[i];
    line[32] = inputs()[i + 1];
    double y = 2.0 * plainHalfBand(line.data() + 33, kDecimatorOdd);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
    i = (i + 2) & (kInputs - 1);
  }
}
BENCHMARK(BM_OSEQPlainLoop);

void BM_OSEQShiftingLine(benchmark::State& state)
{
  ShiftingOSEQ d;
  std::size_t i = 0;
  for (auto _ : state) {
    double y = d.process(inputs()[i], inputs()[i + 1]);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
    i = (i + 2) & (kInputs - 1);
  }
}
BENCHMARK(BM_OSEQShiftingLine);

void BM_OSAAProcess(benchmark::State& state)
{
  OSAA f;
  std::size_t i = 0;
  for (auto _ : state) {
    double y = f.process(inputs()[i]);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
    i = (i + 1) & (kInputs - 1);
  }
}
BENCHMARK(BM_OSAAProcess);

// 33 products (32 pairs and the centre) on a fixed 129-entry line; the new sample goes into a
// weighted slot so each call sees new data.
void BM_OSAAPlainLoop(benchmark::State& state)
{
  std::array<double, 129> line{};
  for (std::size_t k = 0; k < line.size(); ++k)
    line[k] = inputs()[k];
  benchmark::DoNotOptimize(line.data());
  std::size_t i = 0;
  for (auto _ : state) {
    line[63] = inputs()[i];
    double y = plainHalfBand(line.data() + 64, kOversamplerOdd);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
    i = (i + 1) & (kInputs - 1);
  }
}
BENCHMARK(BM_OSAAPlainLoop);

void BM_OSAAShiftingLine(benchmark::State& state)
{
  ShiftingOSAA f;
  std::size_t i = 0;
  for (auto _ : state) {
    double y = f.process(inputs()[i]);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
    i = (i + 1) & (kInputs - 1);
  }
}
BENCHMARK(BM_OSAAShiftingLine);

}  // namespace

BENCHMARK_MAIN();
