#pragma once

// OSAA: the half-band filter of the 2x-oversampled drive stage, used as interpolator (fed
// samples and zeros in turn, outputs doubled by the caller) and as decimator (every other
// output kept).
//
// A 129-tap linear-phase half-band low-pass FIR, one sample in and one out per call, at
// whatever rate it is called.
//   Delay:     64 samples at the rate it runs (32 host samples in the drive stage).
//   DC gain:   0.999994.
//   Passband:  within 1.55e-5 of unity up to 0.22 of its rate; 0.5 at 0.25.
//   Stopband:  at or below -96.2 dB from 0.28 of its rate up to 0.5 (gain 6e-6 at 0.5).
// Taps: ideal half-band sinc, Kaiser window (129 points, beta 9.62046), rounded to six decimals.
//
// Anti-denormal offset: every call flips the sign of `offset` (magnitude 1e-15), adds it to
// the input and subtracts it from the output. The alternating offsets sit at the filter's
// Nyquist frequency, where it all but removes them, so on silent input the line holds values
// of the order of 1e-15, never subnormal, and the output alternates at about +-1e-15.
//
// The delay line is a ring in which every value is stored twice, one ring length apart, so
// each call reads one contiguous window and nothing shifts. The products and the order of
// the sums are those of a 129-entry line shifted by one per call: results are identical to
// the bit, whatever the input (non-finite values enter the arithmetic unchanged and leave the
// line after 129 calls).
//
// Value type: no allocation, nothing to destroy.

#include "HalfBandSum.h"

namespace korva
{

class OSAA
{
public:
  // [audio-thread] One sample in, one sample out. Fixed work, no allocation, no call, no
  // branch on the data.
  double process(double x) noexcept
  {
    offset = -offset;
    mNewest = (mNewest == 0 ? kRing : mNewest) - 1;
    const double entry = x + offset;
    mLine[mNewest] = entry;
    mLine[mNewest + kRing] = entry;

    // w[i] is the input of i calls back (plus its offset); w[kCentre] that of 64 calls back.
    const double* w = mLine + mNewest;
    const double sum = halfBandSum(w + kCentre, kTaps);
    return sum - offset;
  }

  // [any-thread, one caller per object] Empties the delay line and keeps
  // `offset`, value and sign. Afterwards the filter differs from a new one only in that sign.
  void clearLine() noexcept
  {
    const double keep = offset;
    *this = OSAA{};
    offset = keep;
  }

  // The anti-denormal offset: 1e-15 when constructed, its sign flipped by every call, so the
  // first call uses -1e-15. Public so that an owner can read or restore it.
  double offset = 1e-15;

  // [any-thread, one caller per object] Whether every value in the line is finite.
  // A NaN or infinity that entered stays in the line until it has passed through.
  bool isFinite() const noexcept { return allFinite(mLine, kRing); }

private:
  friend class OSAAPair; // steps two filters side by side, on a copy of their lines

  static constexpr int kLength = 129; // samples the filter spans
  static constexpr int kCentre = 64;  // newest-first index of the centre tap
  static constexpr int kPairs = 32;   // weighted symmetric pairs, at odd distances 1..63
  static constexpr int kRing = kLength;

  // Taps at the odd distances 1, 3, ..., 63 from the centre, g(-d) = g(d). The centre tap is
  // 0.5; the taps at even distances are zero and take no part.
  static constexpr double kTaps[kPairs] = {
    0.317956, -0.105047, 0.061915, -0.043056, 0.032309, -0.025272, 0.020254, -0.01647,
    0.013505, -0.011119, 0.009163, -0.007542, 0.006187, -0.005051, 0.004099, -0.003301,
    0.002635, -0.002082, 0.001627, -0.001255, 0.000954, -0.000713, 0.000524, -0.000377,
    0.000264, -0.00018,  0.000118, -0.000075, 0.000045, -0.000025, 0.000012, -0.000005,
  };

  double mLine[2 * kRing] = {}; // mLine[i] == mLine[i + kRing] for the live entries
  int mNewest = 0;              // index of the newest sample in the first copy
};

} // namespace korva
