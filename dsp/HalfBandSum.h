#pragma once

// The sum shared by the half-band filters OSEQ and OSAA: the symmetric pairs around a centre
// entry, outermost first, each pair added before it meets its tap, then the centre tap 0.5.
// The order is part of the filters' exact results: the first product starts the sum (so an
// all -0 sum stays -0) and every step is rounded on its own.

#include <cstddef>

namespace korva {

// centre points at the centre entry of a line; taps[j] is the tap at distance 2j + 1 on both
// sides. Reads centre[-(2 Pairs - 1)] .. centre[2 Pairs - 1]. [any thread] Inline, no call.
template <std::size_t Pairs>
[[gnu::always_inline]] inline double halfBandSum(const double* centre,
                                                 const double (&taps)[Pairs]) noexcept
{
  static_assert(Pairs > 0);
  constexpr int outer = 2 * static_cast<int>(Pairs) - 1;
  double sum = taps[Pairs - 1] * (centre[-outer] + centre[outer]);
  for (int j = static_cast<int>(Pairs) - 2; j >= 0; --j) {
    const int d = 2 * j + 1;
    sum += taps[j] * (centre[-d] + centre[d]);
  }
  return sum + 0.5 * centre[0];
}

}  // namespace korva
