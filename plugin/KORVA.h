// KORVA: a mono/stereo equaliser with a soft-saturating drive stage, as an Audio Unit effect.
#pragma once

#include "Biquad.h"
#include "IPlugAU.h"
#include "KORVAParams.h"
#include "OSAA.h"
#include "OSEQ.h"
#include "RelaxedAtomic.h"

namespace korva
{

/** A one-pole glide: z <- a * z + b * target once per step. */
struct ParamSmoother
{
  double a = 0.9741597847140443;   // exp(-2 pi / 240); overwritten every block
  double b = 0.025840215285955703; // 1 - a
  double z = 0.0;
};

/** The creation record iplug::MakePlug hands KORVA's constructor: the view-factory class's
 *  name, which the wrapper copies. Tests and benchmarks that build KORVA themselves use it too.
 *  [any-thread] */
iplug::InstanceInfo MakeInstanceInfo();

namespace test
{
struct KORVAInspector;
}

} // namespace korva

class KORVA final : public iplug::IPlugAU
{
public:
  /** Builds the configuration, the filters and smoothers, declares the parameters, installs
   *  the editor functions, and maps every parameter so the targets hold defined values.
   *  [host-thread, the one that opens the instance] */
  explicit KORVA(const iplug::InstanceInfo& info);
  /** [host-thread, the one that closes the instance] */
  ~KORVA() override;

  /** Turns parameter `paramIdx`'s value into its processing targets. Constant time, no
   *  allocation, no lock. [any-thread] */
  void OnParamChange(int paramIdx) noexcept override;
  /** The platform's three-argument form stays visible: it passes the index on to the one above. */
  using IPlugAU::OnParamChange;

  /** Appends the 188-byte chunk: editor width, height (int32), zoom (float32), 22 float64
   *  values. [host-thread] */
  bool SerializeState(iplug::IByteChunk& chunk) const override;
  /** Reads such a chunk from startPos, the editor part and then the values; returns the
   *  position behind it, or -1 when the chunk ran short. [host-thread] */
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;

  /** Drive, twice-rate equaliser, decimator and trim on channels 0 and 1. A channel whose
   *  output in a block did not fit a 32-bit float starts the next block from states that fit.
   *  [audio-thread] */
  void ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) noexcept override;
  /** Clears the equaliser sections' states and the half-band filters' lines, and puts the
   *  smoothers at their targets. [host-thread, never during a render] */
  void OnReset() noexcept override;

private:
  friend struct korva::test::KORVAInspector; // white-box access for the test suites

  static constexpr int kLeft = 0;
  static constexpr int kRight = 1;

  struct RangeMap
  {
    korva::RelaxedAtomic<double> inMin, inMax, outMin, outMax, last;
  };

  /** The parameters from kParamSpecs, then their display texts. [host-thread, from the constructor] */
  void DeclareParameters();
  /** Steps the equaliser's smoothers for the block and designs the ten sections. [audio-thread] */
  void DesignSections(double fs) noexcept;
  /** Zeroes z1 and z2 of the channel's five sections; their coefficients and settings stay.
   *  [any-thread, one caller per object] */
  void ClearSectionStates(int channel) noexcept;
  /** After a processed block, for each channel whose output did not fit a 32-bit float: clears
   *  its sections' states, its decimator and its half-band lines that are not finite; then puts
   *  the smoothers that are not finite at their targets. [audio-thread] */
  void RecoverFromOutputBeyondFloat(bool left, bool right) noexcept;

  // Glides, in their declaration order.
  korva::ParamSmoother mLowGainSmoother;
  korva::ParamSmoother mLowFreqSmoother;
  korva::ParamSmoother mLowMidFreqSmoother;
  korva::ParamSmoother mLowMidGainSmoother;
  korva::ParamSmoother mLowMidQSmoother;
  korva::ParamSmoother mMidGainSmoother;
  korva::ParamSmoother mMidFreqSmoother;
  korva::ParamSmoother mMidQSmoother;
  korva::ParamSmoother mHighMidGainSmoother;
  korva::ParamSmoother mHighMidFreqSmoother;
  korva::ParamSmoother mHighMidQSmoother;
  korva::ParamSmoother mHighGainSmoother;
  korva::ParamSmoother mHighFreqSmoother;
  korva::ParamSmoother mTrimSmoother;

  // Processing targets (written by OnParamChange on any thread) and per-block values (render
  // thread only), in the object's order. A target holds its parameter's value as shown (dB, Hz,
  // a switch) unless its comment says otherwise.
  double mLowShelfQ = 0.0;                 // 10 / mLowFreqTarget, every block
  korva::RelaxedAtomic<double> mDriveGain; // linear: 10^(x / 20) with x = 2 * Drive - 24 dB, the drive map's result
  korva::RelaxedAtomic<double> mTrimGain;  // linear: 10^(Trim / 20)
  korva::RelaxedAtomic<double> mLowGainTarget;
  double mLowGainInUse = 0.0;
  korva::RelaxedAtomic<double> mLowFreqTarget; // Low Frequency / 5: 22 at the default 110 Hz
  korva::RelaxedAtomic<double> mLowMidGainTarget;
  double mLowMidGainInUse = 0.0;
  korva::RelaxedAtomic<double> mLowMidFreqTarget;
  korva::RelaxedAtomic<double> mLowMidQTarget; // Low Mid Q / 3
  double mLowMidBellQ = 0.0;
  korva::RelaxedAtomic<double> mMidGainTarget;
  double mMidGainInUse = 0.0;
  korva::RelaxedAtomic<double> mMidFreqTarget;
  korva::RelaxedAtomic<double> mMidQTarget; // Mid Q / 3
  double mMidBellQ = 0.0;
  korva::RelaxedAtomic<double> mHighMidGainTarget;
  double mHighMidGainInUse = 0.0;
  korva::RelaxedAtomic<double> mHighMidFreqTarget; // High Mid Frequency (kHz) * 1000: in Hz
  korva::RelaxedAtomic<double> mHighMidQTarget;    // High Mid Q / 3
  double mHighMidBellQ = 0.0;
  korva::RelaxedAtomic<double> mHighGainTarget;
  double mHighGainInUse = 0.0;
  korva::RelaxedAtomic<double> mHighFreqTarget; // High Frequency (kHz) * 1200, not 1000: 11160 at the default 9.3
  korva::RelaxedAtomic<int> mAllOn;             // the switches: 1 while their section runs
  korva::RelaxedAtomic<int> mShelvesOn;
  korva::RelaxedAtomic<int> mLowMidOn;
  korva::RelaxedAtomic<int> mMidOn;
  korva::RelaxedAtomic<int> mHighMidOn;
  korva::RelaxedAtomic<int> mOversampleFactor; // Oversampling 0 or 1 gives 0 or 2
  korva::RelaxedAtomic<int> mLatencyWhenOn;    // Oversampling 0 or 1 gives 16 or 80 samples

  // Filters, left then right. The equaliser runs in this order: low shelf, high shelf, bells.
  korva::Biquad mLowShelf[2];
  korva::Biquad mHighShelf[2];
  korva::Biquad mLowMidBell[2];
  korva::Biquad mMidBell[2];
  korva::Biquad mHighMidBell[2];
  korva::OSAA mUpsampler[2];
  korva::OSAA mDownsampler[2];
  korva::OSEQ mDecimator[2];

  /** Subtracted at the input and added back at the output; flips sign every processed sample
   *  so the recursions never decay into subnormal numbers on silence. */
  double mDenormalOffset = 1e-15;

  RangeMap mDriveMap;
};
