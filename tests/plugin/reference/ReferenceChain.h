// The signal chain written out step by step, one sample and one channel at a time, with
// nothing shared with KORVA but the three filter kernels and the parameter indices: the
// literal per-sample form that KORVA::ProcessBlock must match to the bit.
#pragma once

#include "Biquad.h"
#include "KORVA.h"
#include "OSAA.h"
#include "OSEQ.h"

namespace korva::test
{

/** One-pole glide with the chain's flush of zero and subnormal results to +0. */
struct RefSmoother
{
  double a = 0.9741597847140443, b = 0.025840215285955703, z = 0.0;
  double step(double t);
};

/** The chain of one instance. Set p to the parameters' values and call map() whenever they
 *  change; reset() is the plug-in's reset. */
struct ReferenceChain
{
  double p[kNumParams] = {};

  double trim, drive, lowGain, lowFreq, lmGain, lmFreq, lmQ, mGain, mFreq, mQ, hmGain, hmFreq, hmQ, hGain, hFreq;
  int allOn, shelvesOn, lmOn, mOn, hmOn, factor = 0, latencyOn = 16;

  RefSmoother sLowGain, sLowFreq, sLmFreq, sLmGain, sLmQ, sMGain, sMFreq, sMQ, sHmGain, sHmFreq, sHmQ, sHGain, sHFreq,
    sTrim;
  Biquad ls[2], hs[2], lm[2], mb[2], hm[2];
  OSAA up[2], down[2];
  OSEQ dec[2];
  double offset = 1e-15;
  int latency = 0;

  /** The parameter values in p to the processing targets. */
  void map();
  /** Clears the sections' states and the half-band lines and puts the smoothers at their
   *  targets. */
  void reset();
  /** One block: run(), then, if processing was on, recover() for the channels whose output in
   *  the block did not fit a 32-bit float (NaN, or a magnitude above the largest float). */
  void process(const double* inL, const double* inR, double* outL, double* outR, int n, double fs);
  /** One block of the chain alone, without any recovery from non-finite values. */
  void run(const double* inL, const double* inR, double* outL, double* outR, int n, double fs);
  /** For each channel named: its sections' states and its decimator are cleared, and its
   *  drive-stage half-band lines that are not finite. If either is named, the smoothers that
   *  are not finite are set to their targets. */
  void recover(bool left, bool right);

  static double S(double v);
  static double bellQ(double g, double q);
};

} // namespace korva::test
