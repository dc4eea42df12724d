#pragma once

// Helpers shared by the filter tests: exact comparison and reproducible input streams.

#include <bit>
#include <cmath>
#include <cstdint>

namespace korva::test
{

// Same double to the bit (so +0 and -0 differ), or both NaN whatever their payloads.
inline bool identical(double a, double b)
{
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// A well-mixed 64-bit value for each index (splitmix64), so a stream is a pure function of n.
inline std::uint64_t mix(std::uint64_t n)
{
  std::uint64_t z = n + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Uniform in [-1, 1), reproducible per index.
inline double noise(std::uint64_t n) { return static_cast<double>(mix(n) >> 11) * 0x1.0p-52 - 1.0; }

} // namespace korva::test
