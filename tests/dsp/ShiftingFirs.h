#pragma once

// The two half-band filters written the plain way: a delay line shifted on every call and a
// per-instance slot table refilled on every call, summed outermost pair first. The
// ring-buffer kernels OSEQ and OSAA must match these to the bit (RingLineIdentityTest), and
// the kernels' benchmark measures them side by side.
//
// The tap tables here are typed in separately from the kernels' own, by distance from the
// centre, each the double nearest the six-decimal figure.

#include <array>
#include <cstddef>

namespace korva::test
{

struct HalfBandTap
{
  int distance;
  double value;
};

// 65-tap decimator; centre tap 0.5, zero at even distances.
inline constexpr std::array<HalfBandTap, 16> kDecimatorTaps{{
  {1, 0.316897},
  {3, -0.101933},
  {5, 0.056928},
  {7, -0.036479},
  {9, 0.0245},
  {11, -0.016631},
  {13, 0.011189},
  {15, -0.007364},
  {17, 0.00469},
  {19, -0.002862},
  {21, 0.001653},
  {23, -0.000891},
  {25, 0.000438},
  {27, -0.000189},
  {29, 0.000067},
  {31, -0.000016},
}};

// 129-tap oversampling filter; centre tap 0.5, zero at even distances.
inline constexpr std::array<HalfBandTap, 32> kOversamplerTaps{{
  {1, 0.317956},   {3, -0.105047},  {5, 0.061915},   {7, -0.043056},  {9, 0.032309},   {11, -0.025272}, {13, 0.020254},
  {15, -0.01647},  {17, 0.013505},  {19, -0.011119}, {21, 0.009163},  {23, -0.007542}, {25, 0.006187},  {27, -0.005051},
  {29, 0.004099},  {31, -0.003301}, {33, 0.002635},  {35, -0.002082}, {37, 0.001627},  {39, -0.001255}, {41, 0.000954},
  {43, -0.000713}, {45, 0.000524},  {47, -0.000377}, {49, 0.000264},  {51, -0.00018},  {53, 0.000118},  {55, -0.000075},
  {57, 0.000045},  {59, -0.000025}, {61, 0.000012},  {63, -0.000005},
}};

// Tap at a distance from the centre (either side), zero where the table has none.
template <std::size_t N>
constexpr double tapAt(const std::array<HalfBandTap, N>& taps, int distance)
{
  if (distance < 0)
    distance = -distance;
  if (distance == 0)
    return 0.5;
  for (const HalfBandTap& t : taps)
    if (t.distance == distance)
      return t.value;
  return 0.0;
}

// The slot layout the reference forms fill on every call: slot i holds the tap at distance
// Slots - 1 - i, the last slot the centre.
template <std::size_t Slots, std::size_t N>
constexpr std::array<double, Slots> slotTable(const std::array<HalfBandTap, N>& taps)
{
  std::array<double, Slots> slots{};
  for (std::size_t i = 0; i < Slots; ++i)
    slots[i] = tapAt(taps, static_cast<int>(Slots - 1 - i));
  return slots;
}

inline constexpr auto kDecimatorSlots = slotTable<33>(kDecimatorTaps);
inline constexpr auto kOversamplerSlots = slotTable<65>(kOversamplerTaps);

// Newest first; buffer[2j] / buffer[2j+1] hold the second / first sub-sample of j calls back.
// coeffs[i] is the tap at distance 32 - i. Clear by assigning ShiftingOSEQ{}.
struct ShiftingOSEQ
{
  double buffer[65] = {};
  double coeffs[33] = {};

  double process(double first, double second)
  {
    for (int i = 0; i <= 32; ++i)
      coeffs[i] = kDecimatorSlots[static_cast<std::size_t>(i)];
    for (int k = 62; k >= 0; --k)
      buffer[k + 2] = buffer[k];
    buffer[1] = first;
    buffer[0] = second;
    double sum = coeffs[32 - 31] * (buffer[33 - 31] + buffer[33 + 31]);
    for (int d = 29; d >= 1; d -= 2)
      sum += coeffs[32 - d] * (buffer[33 - d] + buffer[33 + d]);
    sum += 0.5 * buffer[33];
    return 2.0 * sum;
  }
};

// Newest first; buffer[k] holds the input of k calls back plus that call's offset.
// coeffs[i] is the tap at distance 64 - i.
struct ShiftingOSAA
{
  double offset = 1e-15;
  double buffer[129] = {};
  double coeffs[65] = {};

  double process(double x)
  {
    for (int i = 0; i <= 64; ++i)
      coeffs[i] = kOversamplerSlots[static_cast<std::size_t>(i)];
    offset = -offset;
    for (int k = 127; k >= 0; --k)
      buffer[k + 1] = buffer[k];
    buffer[0] = x + offset;
    double sum = coeffs[64 - 63] * (buffer[64 - 63] + buffer[64 + 63]);
    for (int d = 61; d >= 1; d -= 2)
      sum += coeffs[64 - d] * (buffer[64 - d] + buffer[64 + d]);
    sum += 0.5 * buffer[64];
    return sum - offset;
  }

  // Line and table to zero; the offset keeps its value and sign.
  void clearLine()
  {
    for (double& v : buffer)
      v = 0.0;
    for (double& v : coeffs)
      v = 0.0;
  }
};

} // namespace korva::test
