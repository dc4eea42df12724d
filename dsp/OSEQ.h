#pragma once

// OSEQ: the 2:1 half-band decimator that brings the twice-rate equaliser back to the host rate.
//
// A 65-tap linear-phase half-band low-pass FIR with the decimation folded into the call:
// each call takes the two twice-rate sub-samples of one host sample and returns one
// host-rate sample, twice the filter's output. So a zero-stuffed stream (c, 0), (c, 0), ...
// comes out as exactly c, while (c, c) repeated gives 1.999988 c (twice the DC gain).
//   Delay:     16 host samples (32 sub-samples). A first sub-sample reaches the output only
//              through the centre tap, with weight exactly 1.
//   Passband:  within 1.67e-5 of unity up to 0.4 of the host rate.
//   Stopband:  at or below -95.5 dB from 0.6 to 1.0 times the host rate (the twice rate's
//              Nyquist frequency).
// Taps: ideal half-band sinc, Kaiser window (65 points, beta 9.62046), rounded to six decimals.
//
// The delay line is a ring in which every value is stored twice, one ring length apart, so
// each call reads one contiguous window and nothing shifts. The products and the order of
// the sums are those of a 65-entry line shifted by two per call: results are identical to the
// bit, whatever the input (non-finite values enter the arithmetic unchanged and leave the
// line after 33 calls).
//
// Value type: no allocation, nothing to destroy. Clear it by assigning a value-initialised
// object (`decimator = OSEQ{};`) [any-thread, one caller per object]; a cleared
// decimator behaves exactly like a new one.

#include "HalfBandSum.h"

namespace korva
{

class OSEQ
{
public:
  // [audio-thread] first: the earlier sub-sample of the host sample (the sample's own),
  // second: the later one (the zero's). Returns the decimated host-rate sample.
  // Fixed work, no allocation, no call, no branch on the data.
  double process(double first, double second) noexcept
  {
    mNewest = (mNewest == 0 ? kRing : mNewest) - 2;
    mLine[mNewest] = second;
    mLine[mNewest + 1] = first;
    mLine[mNewest + kRing] = second;
    mLine[mNewest + kRing + 1] = first;

    // w[i] is the sub-sample i places back from the newest; w[kCentre] the first sub-sample
    // of 16 calls back.
    const double* w = mLine + mNewest;
    const double sum = halfBandSum(w + kCentre, kTaps);
    return 2.0 * sum;
  }

  // [any-thread, one caller per object] Whether every value in the line is finite.
  // A NaN or infinity that entered stays in the line until it has passed through.
  bool isFinite() const noexcept { return allFinite(mLine, kRing); }

private:
  friend class OSEQPair; // steps two decimators side by side, on a copy of their lines

  static constexpr int kLength = 65;        // sub-samples the filter spans
  static constexpr int kCentre = 33;        // newest-first index of the centre tap
  static constexpr int kPairs = 16;         // weighted symmetric pairs, at odd distances 1..31
  static constexpr int kRing = kLength + 1; // a whole number of pairs

  // Taps at the odd distances 1, 3, ..., 31 from the centre, h(-d) = h(d). The centre tap is
  // 0.5; the taps at even distances are zero and take no part.
  static constexpr double kTaps[kPairs] = {
    0.316897, -0.101933, 0.056928, -0.036479, 0.0245,   -0.016631, 0.011189, -0.007364,
    0.00469,  -0.002862, 0.001653, -0.000891, 0.000438, -0.000189, 0.000067, -0.000016,
  };

  double mLine[2 * kRing] = {}; // mLine[i] == mLine[i + kRing] for the live entries
  int mNewest = 0;              // index of the newest sub-sample in the first copy
};

} // namespace korva
