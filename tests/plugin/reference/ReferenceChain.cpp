// Each step as the chain's equations give it, in their order; nothing here is arranged for
// speed.
#include "ReferenceChain.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace korva::test
{

// Turns parameter values into output samples in double precision, with the biquad sections fed
// 32-bit floats. map() derives the targets from p, and reset() copies them into the smoothers, so
// map() has to come first. run() glides the smoothers, sets the section coefficients once per
// block, then takes each sample through the drive stage, five sections, the decimator and the
// trim. process() wraps run() and repairs state that went out of range, which then serves the next
// block.
double RefSmoother::step(double t)
{
  double v = a * z + b * t;
  // The mask picks out the exponent bits, which are all clear for either zero and for subnormals.
  // NaN and infinity have them all set, so they stay in z until recover() replaces them.
  if ((std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) == 0)
    v = 0.0;
  return z = v;
}

double ReferenceChain::S(double v) { return std::tanh(v) + (1e-6 * std::tanh(v * v) + 0.001 * std::tanh(v * (v * v))); }

double ReferenceChain::bellQ(double g, double q)
{
  // Q grows with the size of the gain: g = 8 or -8 with q = 1 gives 1.3. A gain of exactly 0 gives
  // 0.7, not the 0.3 that both slopes approach.
  return g > 0 ? (0.125 * g) * q + 0.3 : g < 0 ? (-0.125 * g) * q + 0.3 : 0.7;
}

void ReferenceChain::map()
{
  trim = ::exp10(p[kTrim] / 20.0);
  lowGain = p[kLowGain];
  lowFreq = p[kLowFreq] / 5.0;
  lmGain = p[kLowMidGain];
  lmFreq = p[kLowMidFreq];
  lmQ = p[kLowMidQ] / 3.0;
  hmGain = p[kHighMidGain];
  hmFreq = p[kHighMidFreq] * 1000.0;
  hmQ = p[kHighMidQ] / 3.0;
  hGain = p[kHighGain];
  hFreq = p[kHighFreq] * 1200.0;
  mGain = p[kMidGain];
  mFreq = p[kMidFreq];
  mQ = p[kMidQ] / 3.0;
  // Maps 0..24 onto -24..+24 dB: 12 gives a factor of 1, and 24 gives about 15.85.
  drive = ::exp10(((p[kDrive] - 0.0) / (24.0 - 0.0) * (24.0 - -24.0) + -24.0) / 20.0);
  // Non-zero means on for these switches: 1 in kAllBypass runs the chain, 0 copies the input.
  allOn = int(p[kAllBypass]);
  shelvesOn = int(p[kLFHFBypass]);
  lmOn = int(p[kLowMidBypass]);
  mOn = int(p[kMidBypass]);
  hmOn = int(p[kHighMidBypass]);
  factor = int(p[kOversampling]) == 1 ? 2 : 0;
  latencyOn = factor ? 80 : 16;
}

void ReferenceChain::reset()
{
  for (Biquad* b : {&ls[0], &ls[1], &hs[0], &hs[1], &lm[0], &lm[1], &mb[0], &mb[1], &hm[0], &hm[1]})
    b->z1 = b->z2 = 0.0;
  for (OSAA* f : {&up[0], &up[1], &down[0], &down[1]})
    f->clearLine();
  dec[0] = OSEQ{};
  dec[1] = OSEQ{};
  sLowGain.z = lowGain;
  sLowFreq.z = lowFreq;
  sLmFreq.z = lmFreq;
  sLmGain.z = lmGain;
  sLmQ.z = lmQ;
  sMGain.z = mGain;
  sMFreq.z = mFreq;
  sMQ.z = mQ;
  sHmGain.z = hmGain;
  sHmFreq.z = hmFreq;
  sHmQ.z = hmQ;
  sHGain.z = hGain;
  sHFreq.z = hFreq;
  sTrim.z = trim;
}

void ReferenceChain::recover(bool left, bool right)
{
  const bool channel[2] = {left, right};
  for (int c = 0; c < 2; ++c)
  {
    if (!channel[c])
      continue;
    for (Biquad* b : {&ls[c], &hs[c], &lm[c], &mb[c], &hm[c]})
      b->z1 = b->z2 = 0.0;
    for (OSAA* f : {&up[c], &down[c]})
      if (!f->isFinite())
        f->clearLine();
    dec[c] = OSEQ{};
  }
  if (!left && !right)
    return;
  // Both channels share the smoothers, so one bad channel is enough to repair them; finite ones
  // carry on gliding.
  const std::pair<RefSmoother*, double> targets[] = {
    {&sLowGain, lowGain}, {&sLowFreq, lowFreq}, {&sLmFreq, lmFreq}, {&sLmGain, lmGain}, {&sLmQ, lmQ},
    {&sMGain, mGain},     {&sMFreq, mFreq},     {&sMQ, mQ},         {&sHmGain, hmGain}, {&sHmFreq, hmFreq},
    {&sHmQ, hmQ},         {&sHGain, hGain},     {&sHFreq, hFreq},   {&sTrim, trim}};
  for (const auto& [s, t] : targets)
    if (!std::isfinite(s->z))
      s->z = t;
}

void ReferenceChain::process(const double* inL, const double* inR, double* outL, double* outR, int n, double fs)
{
  const bool processing = allOn;
  run(inL, inR, outL, outR, n, fs);
  if (!processing)
    return;
  auto beyondFloat = [n](const double* out) {
    // Written as a negated <= so that NaN, which fails every comparison, counts as beyond range.
    for (int i = 0; i < n; ++i)
      if (!(std::fabs(out[i]) <= double(std::numeric_limits<float>::max())))
        return true;
    return false;
  };
  recover(beyondFloat(outL), beyondFloat(outR));
}

void ReferenceChain::run(const double* inL, const double* inR, double* outL, double* outR, int n, double fs)
{
  // The coefficient applies per step() call, not per sample. At fs = 48000 the exponent is -6.2832
  // / 48, so a is about 0.877.
  const double a = std::exp(-6.283185307179586 / (0.001 * fs));
  for (RefSmoother* s : {&sLowGain, &sLowFreq, &sLmFreq, &sLmGain, &sLmQ, &sMGain, &sMFreq, &sMQ, &sHmGain, &sHmFreq,
                         &sHmQ, &sHGain, &sHFreq, &sTrim})
  {
    s->a = a;
    s->b = 1.0 - a;
  }
  // With the shelves off their gain is 0 at once, and the two gain smoothers stand still until the
  // shelves return.
  double lowIn = 0, highIn = 0;
  if (shelvesOn)
  {
    lowIn = sLowGain.step(lowGain);
    highIn = sHGain.step(hGain);
  }
  const double lowQ = 10.0 / lowFreq;
  // Each channel takes its own step, so the right one is a step further along the glide. The 0.5
  // is there because the sections process two values per input sample.
  for (int c = 0; c < 2; ++c)
    ls[c].setBiquad(kLowShelf, sLowFreq.step(lowFreq) / fs * 0.5, lowQ, lowIn);
  for (int c = 0; c < 2; ++c)
    hs[c].setBiquad(kHighShelf, sHFreq.step(hFreq) / fs * 0.5, 0.4, highIn);

  auto bell = [&](Biquad* sec, RefSmoother& sf, RefSmoother& sq, RefSmoother& sg, double f, double q, double g,
                  int on) {
    // Q follows the unbypassed gain, so switching a bell off glides its gain to 0 without moving
    // its Q target.
    const double qIn = bellQ(g, q);
    const double gIn = on ? g : 0.0;
    for (int c = 0; c < 2; ++c)
    {
      const double fc = sf.step(f) / fs * 0.5;
      const double qq = sq.step(qIn);
      const double gg = sg.step(gIn);
      sec[c].setBiquad(kPeak, fc, qq, gg);
    }
  };
  bell(lm, sLmFreq, sLmQ, sLmGain, lmFreq, lmQ, lmGain, lmOn);
  bell(mb, sMFreq, sMQ, sMGain, mFreq, mQ, mGain, mOn);
  bell(hm, sHmFreq, sHmQ, sHmGain, hmFreq, hmQ, hmGain, hmOn);

  // Tested only after the coefficients are set, so the filter glides advance even while the input
  // is merely copied.
  if (!allOn)
  {
    for (int i = 0; i < n; ++i)
    {
      outL[i] = inL[i];
      outR[i] = inR[i];
    }
    latency = 0;
    return;
  }

  for (int i = 0; i < n; ++i)
  {
    // The offset changes sign every sample, is taken from the input and is added back before the
    // trim, so silence enters the chain as 1e-15 or -1e-15.
    const double d = offset;
    offset = -d;
    double x[2] = {inL[i] - d, inR[i] - d}, w[2];
    for (int c = 0; c < 2; ++c)
    {
      if (factor > 0)
      {
        // Oversampling feeds the sample and then a zero; the factor 2 makes up for the level the
        // zero costs. The second down result is dropped, but the call must stay because it
        // advances the filter.
        w[c] = down[c].process(S(2.0 * (up[c].process(x[c]) * drive)) / drive);
        down[c].process(S(2.0 * (up[c].process(0.0) * drive)) / drive);
      }
      else
      {
        w[c] = S(x[c] * drive) / drive;
      }
    }
    double o[2];
    for (int c = 0; c < 2; ++c)
    {
      Biquad* chain[] = {&ls[c], &hs[c], &lm[c], &mb[c], &hm[c]};
      // The sections also run at twice the rate, on the sample and then a zero, and the decimator
      // joins both results into one.
      float s0 = float(w[c]), s1 = 0.0f;
      for (Biquad* b : chain)
        s0 = b->process(s0);
      for (Biquad* b : chain)
        s1 = b->process(s1);
      o[c] = dec[c].process(s0, s1);
    }
    // sTrim steps twice per sample, left first, so swapping these lines changes the output bits.
    outL[i] = (o[0] + d) * sTrim.step(trim);
    outR[i] = (o[1] + d) * sTrim.step(trim);
  }
  latency = latencyOn;
}

} // namespace korva::test
