/*
 * Renders blocks through a whole plug-in instance and compares its inner state and output with
 * values worked out here. Parameters are set and mapped first, and a render then steps the
 * smoothers, redesigns the filter sections and updates the latency, so most checks follow a
 * render. A reset moves the smoothers straight to their targets, which gives many tests a known
 * start. Sections come in left and right pairs: low shelf at 0, high shelf at 2, low-mid at 4, mid
 * at 6 and high-mid at 8. Many comparisons are exact, so expected values repeat the order of the
 * chain's arithmetic.
 */
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "KORVAChunk.h"
#include "KORVAFixture.h"

namespace korva::test
{

namespace
{

// One smoothing step, worked out apart from the smoother's own code. A result whose exponent bits
// are all zero is a zero or a subnormal and becomes +0, so a glide towards 0 ends there instead of
// lingering in subnormals.
double StepRef(const ParamSmoother& s, double z, double target)
{
  double v = s.a * z + s.b * target;
  if ((std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) == 0)
    v = 0.0;
  return v;
}

class Chain : public KORVAFixture
{
protected:
  Chain() { inspect.ConnectChannels(2, 2); }

  /** Renders one block of `n` frames of the given constant (or per-frame) input. */
  void Render(int n, double left = 0.0, double right = 0.0)
  {
    inL.assign(static_cast<size_t>(n), left);
    inR.assign(static_cast<size_t>(n), right);
    RenderBuffers();
  }

  void RenderBuffers()
  {
    // The filler 7 marks samples that a render did not write; the test with one connected channel
    // relies on it.
    outL.assign(inL.size(), 7.0);
    outR.assign(inR.size(), 7.0);
    double* ins[] = {inL.data(), inR.data()};
    double* outs[] = {outL.data(), outR.data()};
    plug->ProcessBlock(ins, outs, static_cast<int>(inL.size()));
  }

  std::vector<double> inL, inR, outL, outR;
};

} // namespace

TEST_F(Chain, SmoothingPairComesFromTheSampleRate)
{
  for (double fs : {48000.0, 44100.0, 8000.0, 384000.0})
  {
    inspect.SetSampleRate(fs);
    // An empty block is enough to make the smoothers take up the new rate.
    Render(0);
    // The time constant is 1 ms: at 48 kHz a = exp(-2π / 48), about 0.877, and b is the remaining
    // 0.123.
    const double a = std::exp(-6.283185307179586 / (0.001 * fs));
    for (ParamSmoother* s : inspect.Smoothers())
    {
      EXPECT_EQ(s->a, a) << fs;
      EXPECT_EQ(s->b, 1.0 - a) << fs;
    }
  }
  // Confirms that 0.001 * 48000.0 causes no rounding difference from a plain 48 in the result.
  EXPECT_EQ(std::exp(-6.283185307179586 / 48.0), std::exp(-6.283185307179586 / (0.001 * 48000.0)));
}

TEST_F(Chain, GlideCountsBlocksForFiltersAndFramesForTheTrim)
{
  plug->OnReset();
  Set(kLowMidFreq, 400.);
  Set(kLowGain, 6.);
  Set(kTrim, -6.);
  // Copies of the starting values, taken after the parameters were set: setting one moves the
  // target but not z.
  const double z0Freq = inspect.LowMidFreqSmoother().z;
  const double z0Gain = inspect.LowGainSmoother().z;
  const double z0Trim = inspect.TrimSmoother().z;

  constexpr int kFrames = 5;
  Render(kFrames);

  const ParamSmoother& f = inspect.LowMidFreqSmoother();
  EXPECT_EQ(f.z, StepRef(f, StepRef(f, z0Freq, 400.), 400.)); // twice per block
  const ParamSmoother& g = inspect.LowGainSmoother();
  EXPECT_EQ(g.z, StepRef(g, z0Gain, 6.)); // once per block
  EXPECT_EQ(inspect.LowGainInUse(), g.z);

  const ParamSmoother& t = inspect.TrimSmoother();
  double trim = z0Trim;
  // The trim takes two steps per frame, so 5 frames make 10 steps, while the block length does not
  // matter to the filter smoothers.
  for (int i = 0; i < 2 * kFrames; ++i)
    trim = StepRef(t, trim, inspect.TrimGain());
  EXPECT_EQ(t.z, trim);
}

TEST_F(Chain, ProcessingOffCopiesTheConnectedChannelsWithoutDelay)
{
  Render(64, 0.25, -0.5); // latency 16 reported
  ASSERT_EQ(plug->GetLatency(), 16);
  // The switch reads 1 as processing on, so 0 turns the chain off.
  Set(kAllBypass, 0.);
  const double offset = inspect.DenormalOffset();

  inL = {0.1, -0.2, 0.3, 1e-30};
  inR = {0.7, 0.0, -0.0, 5.0};
  RenderBuffers();
  EXPECT_EQ(outL, inL);
  EXPECT_EQ(outR, inR);
  EXPECT_EQ(plug->GetLatency(), 0);
  // Copying leaves the chain's denormal offset as the last processed block left it.
  EXPECT_EQ(inspect.DenormalOffset(), offset);

  inspect.ConnectChannels(1, 1);
  RenderBuffers();
  EXPECT_EQ(outL, inL);
  EXPECT_EQ(outR, std::vector<double>(4, 7.0)); // the unconnected output is not written
}

TEST_F(Chain, ReportedLatencyFollowsTheSwitches)
{
  struct Case
  {
    int allOn;
    int oversampling;
    int latency;
  };
  // The cases build on each other in one instance. With processing off the latency is 0 whatever
  // the oversampling, and switching back on must bring back 80 rather than 16. The new value is
  // read only after a render.
  for (const Case c : {Case{1, 0, 16}, Case{1, 1, 80}, Case{0, 1, 0}, Case{1, 1, 80}, Case{0, 0, 0}, Case{1, 0, 16}})
  {
    Set(kAllBypass, c.allOn);
    Set(kOversampling, c.oversampling);
    Render(8);
    EXPECT_EQ(plug->GetLatency(), c.latency);
  }
}

TEST_F(Chain, EmptyBlockStillStepsDesignsAndReports)
{
  Render(0);
  EXPECT_EQ(plug->GetLatency(), 16);
  // Sections are constructed as lowpass, so another type proves that the empty block designed
  // them.
  for (Biquad* s : inspect.Sections())
    EXPECT_NE(s->type, kLowpass);
  // No reset came first, so the glide starts from the constructed 0 and takes the usual two steps
  // towards 295.
  EXPECT_EQ(inspect.LowMidFreqSmoother().z,
            StepRef(inspect.LowMidFreqSmoother(), StepRef(inspect.LowMidFreqSmoother(), 0., 295.), 295.));
}

TEST_F(Chain, ShelfSwitchActsAtOnceAndResumes)
{
  plug->OnReset();
  Set(kLowGain, 6.);
  Set(kHighGain, -4.);
  // Two short blocks leave both gains partway to their targets, so a frozen smoother can be told
  // from one that has arrived or restarted.
  Render(1);
  Render(1);
  const double heldLow = inspect.LowGainSmoother().z;
  const double heldHigh = inspect.HighGainSmoother().z;

  Set(kLFHFBypass, 0.);
  Render(1);
  // The gain in use drops to 0 at once while the smoother keeps its place, which is what lets the
  // glide resume later.
  EXPECT_EQ(inspect.LowGainInUse(), 0.0);
  EXPECT_EQ(inspect.HighGainInUse(), 0.0);
  EXPECT_EQ(inspect.LowGainSmoother().z, heldLow);
  EXPECT_EQ(inspect.HighGainSmoother().z, heldHigh);
  for (int i = 0; i < 4; ++i) // both shelves designed flat
  {
    const Biquad& s = *inspect.Sections()[static_cast<size_t>(i)];
    EXPECT_EQ(s.peakGain, 0.0);
    EXPECT_EQ(s.a1, s.b1);
    EXPECT_EQ(s.a2, s.b2);
  }

  Set(kLFHFBypass, 1.);
  Render(1);
  // One step on from the held value: the time spent switched off neither moved nor reset the
  // glide.
  EXPECT_EQ(inspect.LowGainSmoother().z, StepRef(inspect.LowGainSmoother(), heldLow, 6.));
}

TEST_F(Chain, BellSwitchedOffGlidesToExactlyZeroAndKeepsRunning)
{
  Set(kLowMidGain, 6.);
  // Puts the gain smoother at 6 before the switch goes off, so the fall towards 0 starts from
  // there. Unlike the shelves, a bell glides out.
  plug->OnReset();
  Set(kLowMidBypass, 0.);
  Render(4);
  EXPECT_GT(inspect.LowMidGainSmoother().z, 0.0);
  EXPECT_LT(inspect.LowMidGainSmoother().z, 6.0);
  // Empty blocks still step the smoothers, so a long glide needs no audio.
  for (int i = 0; i < 3000; ++i)
    Render(0);
  // Comparing bits tells +0 from -0, which == would not.
  EXPECT_EQ(std::bit_cast<uint64_t>(inspect.LowMidGainSmoother().z), 0u); // +0, not a subnormal
  EXPECT_EQ(inspect.Sections()[4]->type, kPeak);
}

// At 0 dB the bell uses a fixed Q of 0.7. Otherwise it is 0.125 * |gain| * (Q parameter / 3) +
// 0.3, so it widens as the gain shrinks and jumps at 0 dB: 0.1 dB with Q 2 gives 0.0083 + 0.3. It
// follows the parameters rather than the smoothers, as one empty block already gives the exact
// value.
TEST_F(Chain, BellAndShelfQ)
{
  struct BellCase
  {
    double gain;
    double qParam;
    double q;
  };
  const BellCase bells[] = {
    {0., 2., 0.7},
    {12., 5., (0.125 * 12.) * (5. / 3.) + 0.3},    // 2.8
    {-6., 0.7, (-0.125 * -6.) * (0.7 / 3.) + 0.3}, // 0.475
    {0.1, 2., (0.125 * 0.1) * (2. / 3.) + 0.3},    // just above 0.3
    {-0.1, 2., (-0.125 * -0.1) * (2. / 3.) + 0.3},
  };
  for (const BellCase& c : bells)
  {
    Set(kMidGain, c.gain);
    Set(kMidQ, c.qParam);
    Set(kMidBypass, 0.); // the rule ignores the switch
    Render(0);
    EXPECT_EQ(inspect.MidBellQ(), c.q) << c.gain << " dB, Q " << c.qParam;
  }
  EXPECT_NEAR(inspect.MidBellQ(), 0.3083333, 1e-7);

  // The shelf frequency target is the parameter divided by 5, and Q is 10 over that target: 110
  // gives 22 and a Q of about 0.45.
  for (const auto& [freq, q] : {std::pair{110., 10. / 22.}, std::pair{30., 10. / 6.}, std::pair{300., 10. / 60.}})
  {
    Set(kLowFreq, freq);
    Render(0);
    EXPECT_EQ(inspect.LowShelfQ(), q);
    EXPECT_EQ(inspect.Sections()[0]->Q, q);
  }
}

TEST_F(Chain, OversampledDriveKeepsTheLevel)
{
  Set(kDrive, 12.); // unity drive gain
  auto settledLevel = [&](int oversampling) {
    Set(kOversampling, oversampling);
    plug->OnReset();
    // Eight blocks of 64 frames outlast the 80 frames of latency, so the last sample is a settled
    // one.
    for (int i = 0; i < 8; ++i)
      Render(64, 1e-3, 1e-3);
    return outL.back();
  };
  const double plain = settledLevel(0);
  const double oversampled = settledLevel(1);
  EXPECT_NEAR(plain, 1e-3, 1e-5);
  EXPECT_NEAR(oversampled, plain, 1e-7);
}

TEST_F(Chain, ResetClearsTheFiltersStatesAndSetsSmoothersToTargets)
{
  Set(kOversampling, 1.);
  Set(kLowMidGain, 4.);
  Set(kLowMidBypass, 0.);
  Set(kLowGain, 6.);
  Set(kMidGain, -5.);
  Set(kHighMidGain, 3.);
  // Oversampling is on only for this block, so that both paths leave state behind for the reset to
  // clear.
  Render(3, 0.5, -0.5); // an odd number of calls on each oversampling filter pair
  Set(kOversampling, 0.);
  Render(64, 0.5, -0.5); // the sections that are not flat ring
  std::vector<double> offsets;
  for (OSAA* f : inspect.Oversamplers())
    offsets.push_back(f->offset);
  const double chainOffset = inspect.DenormalOffset();
  std::vector<Biquad> sections;
  // Stores copies rather than pointers, because the reset changes the live sections.
  for (Biquad* s : inspect.Sections())
    sections.push_back(*s);
  // A state that was already zero would let the checks after the reset pass without proving
  // anything.
  for (size_t i : {0, 1, 6, 7, 8, 9}) // low shelf, mid, high-mid
    ASSERT_NE(sections[i].z1, 0.0) << "section " << i;

  plug->OnReset();

  for (size_t i = 0; i < offsets.size(); ++i)
  {
    OSAA& f = *inspect.Oversamplers()[i];
    // The offset is compared before this loop processes a sample, since processing may change it.
    EXPECT_EQ(f.offset, offsets[i]);
    // A cleared line gives back exactly the offset it held, on silence.
    EXPECT_EQ(f.process(0.0), offsets[i]);
  }
  for (OSEQ* d : inspect.Decimators())
    EXPECT_EQ(d->process(0.0, 0.0), 0.0);
  EXPECT_EQ(inspect.DenormalOffset(), chainOffset);
  // The sections' states are cleared; their settings and coefficients stay.
  for (size_t i = 0; i < sections.size(); ++i)
  {
    const Biquad& s = *inspect.Sections()[i];
    const Biquad& before = sections[i];
    EXPECT_EQ(s.z1, 0.0);
    EXPECT_EQ(s.z2, 0.0);
    EXPECT_EQ(s.type, before.type);
    // Bits are compared so that even a changed sign of zero counts as a difference.
    for (const auto& [now, then] : {std::pair{s.Fc, before.Fc},
                                    {s.Q, before.Q},
                                    {s.peakGain, before.peakGain},
                                    {s.a0, before.a0},
                                    {s.a1, before.a1},
                                    {s.a2, before.a2},
                                    {s.b1, before.b1},
                                    {s.b2, before.b2}})
      EXPECT_EQ(std::bit_cast<uint64_t>(now), std::bit_cast<uint64_t>(then)) << "section " << i;
  }

  EXPECT_EQ(inspect.LowMidGainSmoother().z, 4.0);    // not gated by the switch
  EXPECT_EQ(inspect.LowMidQSmoother().z, 2.0 / 3.0); // the Q target, not the bell Q
  EXPECT_EQ(inspect.LowFreqSmoother().z, 22.0);
  EXPECT_EQ(inspect.TrimSmoother().z, 1.0);
}

TEST_F(Chain, RecoversFromNonFiniteInput)
{
  plug->OnReset();
  inL.assign(64, 0.1);
  inR.assign(64, 0.1);
  inL[10] = std::numeric_limits<double>::quiet_NaN();
  RenderBuffers();
  // With 16 frames of latency the bad sample of frame 10 is out by frame 26, so frame 30 shows
  // that it lives on in the filters for the rest of the block.
  EXPECT_TRUE(std::isnan(outL[30]));
  for (int i = 0; i < 3; ++i)
  {
    Render(64, 0.1, 0.1);
    // The very first sample of the next block must already be finite, so the bad state may not
    // carry over.
    for (double v : outL)
      ASSERT_TRUE(std::isfinite(v));
  }
  EXPECT_NEAR(outL.back(), 0.1, 1e-3);
}

TEST_F(Chain, SectionsStayStableAtLowRatesWithTheHighestFrequencies)
{
  inspect.SetSampleRate(8000.);
  // At 8 kHz, 30 kHz is 3.75 times the sample rate, far above half of it, and the design limits
  // the ratio to 0.45.
  Set(kHighFreq, 25.); // 30 kHz
  Set(kHighGain, 12.);
  Set(kHighMidFreq, 16.);
  Set(kHighMidGain, 12.);
  plug->OnReset();
  uint32_t seed = 1;
  for (int block = 0; block < 200; ++block)
  {
    inL.resize(64);
    inR.resize(64);
    for (int i = 0; i < 64; ++i)
    {
      // Unsigned arithmetic wraps by definition, so the fixed seed gives the same noise in each
      // run. The upper 24 bits become a value from -0.5 up to just below 0.5.
      seed = seed * 1664525u + 1013904223u;
      inL[static_cast<size_t>(i)] = inR[static_cast<size_t>(i)] = (seed >> 8) / double(1 << 24) - 0.5;
    }
    RenderBuffers();
    // A loose bound: the boosted noise stays well inside it, while an unstable section would grow
    // past it over 200 blocks.
    for (double v : outL)
      ASSERT_LT(std::fabs(v), 100.0);
  }
  EXPECT_EQ(inspect.Sections()[2]->Fc, 0.45);
}

// The host receives 32-bit floats: an output counts as out of range where it would not fit one,
// also where it would round down to the largest float rather than up to infinity.
TEST(ChainOutput, BeyondFloatRangeIsNaNOrAMagnitudeAboveTheLargestFloat)
{
  constexpr double kMax = FLT_MAX;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct
  {
    double value;
    bool beyond;
  } cases[] = {
    {0.0, false},
    {-0.0, false},
    {5e-324, false},
    {-1.0, false},
    {kMax, false},
    {-kMax, false},
    {std::nextafter(kMax, kInf), true}, // a float cast gives FLT_MAX
    {-std::nextafter(kMax, kInf), true},
    {0x1.ffffffp127, true}, // the first value a float cast takes to infinity
    {std::numeric_limits<double>::max(), true},
    {kInf, true},
    {-kInf, true},
    {std::numeric_limits<double>::quiet_NaN(), true},
    {-std::numeric_limits<double>::quiet_NaN(), true},
  };
  for (const auto& c : cases)
  {
    // The mask has bit 0 for the left lane and bit 1 for the right, hence 1 and 2. The other lane
    // holds a value in range, so a result that leaks across lanes fails.
    EXPECT_EQ(_mm_movemask_pd(BeyondFloatRange(Lanes(c.value, 1.0))), c.beyond ? 1 : 0) << c.value << " left";
    EXPECT_EQ(_mm_movemask_pd(BeyondFloatRange(Lanes(0.5, c.value))), c.beyond ? 2 : 0) << c.value << " right";
  }
  // Shows why the test must be made in double: a value just above FLT_MAX still casts to FLT_MAX,
  // and only from halfway to the next power of two does the cast give infinity.
  EXPECT_EQ(static_cast<float>(std::nextafter(kMax, kInf)), FLT_MAX);
  EXPECT_TRUE(std::isinf(static_cast<float>(0x1.ffffffp127)));
}

// A host may hand the same buffers for input and output: each frame's input is read before
// its output is written, so in-place processing gives the same samples as separate buffers.
TEST_F(Chain, ProcessingInPlaceMatchesSeparateBuffers)
{
  KORVA other(MakeInstanceInfo());
  KORVAInspector otherInspect{other};
  otherInspect.ConnectChannels(2, 2);
  // Both instances must go through the same settings, reset and blocks in the same order, as their
  // states carry over from one block to the next.
  for (KORVA* k : {plug.get(), &other})
  {
    k->GetParam(kMidGain)->Set(4.);
    k->OnParamChange(kMidGain);
    k->OnReset();
  }
  uint32_t seed = 3;
  for (int oversampling : {0, 1})
  {
    for (KORVA* k : {plug.get(), &other})
    {
      k->GetParam(kOversampling)->Set(oversampling);
      k->OnParamChange(kOversampling);
    }
    for (int frames : {1, 70, 300})
    {
      inL.resize(static_cast<size_t>(frames));
      inR.resize(static_cast<size_t>(frames));
      for (size_t i = 0; i < inL.size(); ++i)
      {
        seed = seed * 1664525u + 1013904223u;
        inL[i] = (seed >> 8) / double(1 << 24) - 0.5;
        // The right channel differs from the left, so swapped or mixed channels would show.
        inR[i] = -0.5 * inL[i];
      }
      // Copies of the input, taken because the in-place call overwrites it.
      std::vector<double> bufL = inL, bufR = inR;
      RenderBuffers();
      double* inPlace[] = {bufL.data(), bufR.data()};
      other.ProcessBlock(inPlace, inPlace, frames);
      EXPECT_EQ(bufL, outL) << oversampling << ", " << frames;
      EXPECT_EQ(bufR, outR) << oversampling << ", " << frames;
    }
  }
}

// Every section holds the design of its stored settings, whether the glides are still moving
// (left and right settings differ) or have settled (the right section may take the left
// one's design).
TEST_F(Chain, EverySectionHoldsTheDesignOfItsSettings)
{
  Set(kLowGain, 5.);
  Set(kMidGain, -7.);
  Set(kHighMidGain, 2.5);
  plug->OnReset();
  // Set after the reset, so the smoother stands at the old frequency and has to travel to 700.
  Set(kMidFreq, 700.); // starts a glide
  for (int block = 0; block < 400; ++block)
  {
    // Lengths of 0, 1 and 2 frames: designs advance with each block, however short.
    Render(block % 3);
    // Block 0 catches the glide in motion and block 399 the settled state.
    if (block != 0 && block != 399)
      continue;
    for (const Biquad* s : inspect.Sections())
    {
      Biquad fresh;
      fresh.setBiquad(s->type, s->Fc, s->Q, s->peakGain);
      for (const auto& [got, want] :
           {std::pair{s->a0, fresh.a0}, {s->a1, fresh.a1}, {s->a2, fresh.a2}, {s->b1, fresh.b1}, {s->b2, fresh.b2}})
        EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << "block " << block;
    }
  }
  // The mid band has settled: both of its sections have the same settings.
  EXPECT_EQ(inspect.Sections()[6]->Fc, inspect.Sections()[7]->Fc);
}

} // namespace korva::test
