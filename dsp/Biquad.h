#pragma once

// Biquad: one second-order IIR section (seven types), its coefficient design and its
// per-sample step in the transposed direct form II.
//
//   H(z) = (a0 + a1 z^-1 + a2 z^-2) / (1 + b1 z^-1 + b2 z^-2)
//
// Note the naming: a is the numerator, b the denominator (whose leading 1 is not stored).
//
// Settings and units:
//   Fc        corner/centre frequency in cycles per sample at the rate the section runs.
//   Q         quality factor, a plain ratio.
//   peakGain  gain in dB for kPeak, kLowShelf and kHighShelf; the other types ignore it.
// Stable for 0 < Fc < 0.5, Q > 0 and a finite peakGain. The design's tangent has its pole
// at Fc 0.5: at or above it the result is unusable and above it the poles leave the unit
// circle. The section does not guard against that; its owner keeps Fc inside (0, 0.5).
// Nothing is checked: a non-finite input or setting enters the state and stays there (no
// operation clears z1 and z2); an owner recovers by assigning a new section.
//
// Arithmetic is double throughout and rounded step by step in a fixed order (no fused
// multiply-add), so designs and outputs are reproducible to the bit.
//
// Value type: allocates nothing, owns nothing. No locks; the operations on one section must
// not overlap. [audio-thread] for everything but construction and destruction, which run
// with the owner.

#include <cmath>
#include <numbers>

namespace korva
{

enum BiquadType
{
  kLowpass = 0,  // second-order lowpass
  kHighpass = 1, // second-order highpass
  kBandpass = 2, // bandpass, gain 1 at Fc
  kNotch = 3,    // notch at Fc
  kPeak = 4,     // bell, boost or cut at Fc
  kLowShelf = 5, // boost or cut below Fc
  kHighShelf = 6 // boost or cut above Fc
};

class Biquad
{
public:
  // A pass-through (a0 1, the rest 0) with zero state. The stored settings (kLowpass, Fc 0.5,
  // Q 0.707, 0 dB) are not designed; Fc 0.5 is the design's pole, so set a valid Fc with or
  // before the first design.
  Biquad() noexcept = default;

  // Stores the settings, designs, and starts from zero state.
  Biquad(int filterType, double fc, double q, double peakGainDb) noexcept
  {
    setBiquad(filterType, fc, q, peakGainDb);
    z1 = 0.0;
    z2 = 0.0;
  }

  ~Biquad() = default;

  // --- Design. Each setter stores its setting and redesigns from all four. The new
  //     coefficients apply from the next process(); z1 and z2 carry over unchanged.
  //     Cost: one exp10 and one tan. [audio-thread], once per block, never per sample.

  void setBiquad(int filterType, double fc, double q, double peakGainDb) noexcept
  {
    type = filterType;
    Fc = fc;
    Q = q;
    peakGain = peakGainDb;
    calcBiquad();
  }

  // A type outside 0..6 is stored, and every design keeps the previous coefficients until a
  // type in range is set again.
  void setType(int filterType) noexcept
  {
    type = filterType;
    calcBiquad();
  }
  void setQ(double q) noexcept
  {
    Q = q;
    calcBiquad();
  }
  void setFc(double fc) noexcept
  {
    Fc = fc;
    calcBiquad();
  }
  void setPeakGain(double peakGainDb) noexcept
  {
    peakGain = peakGainDb;
    calcBiquad();
  }

  // Designs a0..b2 by the bilinear transform (prewarped so that Fc maps exactly) of the
  // type's analogue prototype. Writes nothing but the five coefficients.
  void calcBiquad() noexcept
  {
    // glibc's exp10 (declared under _GNU_SOURCE, which g++ always defines).
    const double V = ::exp10(std::fabs(peakGain) / 20.0);
    const double K = std::tan(std::numbers::pi * Fc);
    const double K2 = K * K;

    if (type < kLowpass || type > kHighShelf)
      return;

    if (type <= kNotch)
    {
      const double k = K / Q;
      const double n = 1.0 / (1.0 + k + K2);
      b1 = 2.0 * (K2 - 1.0) * n;
      b2 = (1.0 - k + K2) * n;
      switch (type)
      {
        case kLowpass:
          a0 = K2 * n;
          a1 = 2.0 * a0;
          a2 = a0;
          break;
        case kHighpass:
          a0 = n;
          a1 = -2.0 * n;
          a2 = n;
          break;
        case kBandpass:
          a0 = k * n;
          a1 = 0.0;
          a2 = -a0;
          break;
        default:
          a0 = (1.0 + K2) * n;
          a1 = b1;
          a2 = a0;
          break; // kNotch
      }
      return;
    }

    // Gain types: `flat` is the z-domain form of the prototype's denominator, `shaped` that
    // of its boost numerator. A cut is the reciprocal of the boost with the same |gain|, so
    // it swaps the two; -0 dB counts as a boost.
    const double k = (1.0 / Q) * K;
    const double kV = (V / Q) * K;
    const double VK2 = (V * K) * K;
    const Poly flat{1.0 + k + K2, 2.0 * (K2 - 1.0), 1.0 - k + K2};
    Poly shaped;
    switch (type)
    {
      case kPeak: shaped = {1.0 + kV + K2, 2.0 * (K2 - 1.0), 1.0 - kV + K2}; break;
      case kLowShelf: shaped = {1.0 + kV + VK2, 2.0 * (VK2 - 1.0), 1.0 - kV + VK2}; break;
      default: shaped = {V + kV + K2, 2.0 * (K2 - V), V - kV + K2}; break; // kHighShelf
    }
    const bool boost = peakGain >= 0.0;
    const Poly& num = boost ? shaped : flat;
    const Poly& den = boost ? flat : shaped;
    const double n = 1.0 / den.c0;
    a0 = num.c0 * n;
    a1 = num.c1 * n;
    a2 = num.c2 * n;
    b1 = den.c1 * n;
    b2 = den.c2 * n;
  }

  // --- Processing. [audio-thread] Inline, no call, no allocation, no branch.

  // Filters one sample: the caller's sample is rounded to single precision on the way in,
  // the step runs in double, and the result is rounded to single precision on the way out.
  // The state keeps the unrounded double output. Subnormal state is not flushed.
  float process(float in) noexcept
  {
    const double x = in;
    const double out = a0 * x + z1;
    z1 = a1 * x + z2 - b1 * out;
    z2 = a2 * x - b2 * out;
    return static_cast<float>(out);
  }

  int type = kLowpass;   // a BiquadType; any int can be stored
  double a0 = 1.0;       // numerator, current input
  double a1 = 0.0;       // numerator, one input back
  double a2 = 0.0;       // numerator, two inputs back
  double b1 = 0.0;       // denominator, one output back (subtracted)
  double b2 = 0.0;       // denominator, two outputs back (subtracted)
  double Fc = 0.5;       // cycles per sample, valid in (0, 0.5)
  double Q = 0.707;      // the decimal 0.707, not 1/sqrt(2); valid above 0
  double peakGain = 0.0; // dB
  double z1 = 0.0;       // transposed direct form II state
  double z2 = 0.0;

private:
  struct Poly
  {
    double c0, c1, c2; // coefficients of z^0, z^-1, z^-2
  };
};

} // namespace korva
