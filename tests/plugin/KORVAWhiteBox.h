// White-box access to a KORVA instance for the test suites.
#pragma once

#include <vector>

#include "KORVA.h"

namespace korva::test
{

// Holds a reference and no copies: each call reads the instance as it is at that moment, and the
// instance must outlive the inspector.
struct KORVAInspector
{
  KORVA& k;

  // Targets
  double TrimGain() const { return k.mTrimGain; }
  // A linear factor, not decibels: a drive of 24 gives 10^(24 / 20), about 15.85.
  double DriveGain() const { return k.mDriveGain; }
  double DriveMapLast() const { return k.mDriveMap.last; }
  double LowGainTarget() const { return k.mLowGainTarget; }
  // A fifth of the parameter's value, so 200 reads here as 40.
  double LowFreqTarget() const { return k.mLowFreqTarget; }
  double LowMidGainTarget() const { return k.mLowMidGainTarget; }
  double LowMidFreqTarget() const { return k.mLowMidFreqTarget; }
  double LowMidQTarget() const { return k.mLowMidQTarget; }
  // Stays in the parameter's own unit, unlike the drive and trim gains: a mid gain of 12 reads as
  // 12.
  double MidGainTarget() const { return k.mMidGainTarget; }
  double MidFreqTarget() const { return k.mMidFreqTarget; }
  double MidQTarget() const { return k.mMidQTarget; }
  double HighMidGainTarget() const { return k.mHighMidGainTarget; }
  double HighMidFreqTarget() const { return k.mHighMidFreqTarget; }
  double HighMidQTarget() const { return k.mHighMidQTarget; }
  double HighGainTarget() const { return k.mHighGainTarget; }
  double HighFreqTarget() const { return k.mHighFreqTarget; }
  // Follows the value of kAllBypass directly, without inverting it: a stored 1 reads as 1.
  int AllOn() const { return k.mAllOn; }
  int ShelvesOn() const { return k.mShelvesOn; }
  int LowMidOn() const { return k.mLowMidOn; }
  int MidOn() const { return k.mMidOn; }
  int HighMidOn() const { return k.mHighMidOn; }
  int OversampleFactor() const { return k.mOversampleFactor; }
  int LatencyWhenOn() const { return k.mLatencyWhenOn; }

  // Per-block values
  double LowShelfQ() const { return k.mLowShelfQ; }
  double LowMidBellQ() const { return k.mLowMidBellQ; }
  double MidBellQ() const { return k.mMidBellQ; }
  double HighMidBellQ() const { return k.mHighMidBellQ; }
  double LowGainInUse() const { return k.mLowGainInUse; }
  double HighGainInUse() const { return k.mHighGainInUse; }

  // State
  std::vector<ParamSmoother*> Smoothers() const
  {
    // The low-mid section lists frequency before gain, while the mid and high-mid sections list
    // gain first, so index this list with care. The pointers are writable although the method is
    // const, because constness does not reach through a reference member.
    return {&k.mLowGainSmoother,     &k.mLowFreqSmoother,     &k.mLowMidFreqSmoother, &k.mLowMidGainSmoother,
            &k.mLowMidQSmoother,     &k.mMidGainSmoother,     &k.mMidFreqSmoother,    &k.mMidQSmoother,
            &k.mHighMidGainSmoother, &k.mHighMidFreqSmoother, &k.mHighMidQSmoother,   &k.mHighGainSmoother,
            &k.mHighFreqSmoother,    &k.mTrimSmoother};
  }
  // These return the live smoothers, so a test can change their state as well as read it.
  ParamSmoother& LowGainSmoother() { return k.mLowGainSmoother; }
  ParamSmoother& HighGainSmoother() { return k.mHighGainSmoother; }
  ParamSmoother& LowFreqSmoother() { return k.mLowFreqSmoother; }
  ParamSmoother& LowMidFreqSmoother() { return k.mLowMidFreqSmoother; }
  ParamSmoother& LowMidGainSmoother() { return k.mLowMidGainSmoother; }
  ParamSmoother& LowMidQSmoother() { return k.mLowMidQSmoother; }
  ParamSmoother& TrimSmoother() { return k.mTrimSmoother; }

  /** The ten sections in member order: low shelf L, R, high shelf L, R, low-mid, mid, high-mid. */
  std::vector<Biquad*> Sections() const
  {
    // Callers index into this order; the reference test takes element 0 as the left low shelf and
    // overwrites its state.
    return {&k.mLowShelf[0],   &k.mLowShelf[1], &k.mHighShelf[0], &k.mHighShelf[1],   &k.mLowMidBell[0],
            &k.mLowMidBell[1], &k.mMidBell[0],  &k.mMidBell[1],   &k.mHighMidBell[0], &k.mHighMidBell[1]};
  }
  std::vector<OSAA*> Oversamplers() const
  {
    // Both upsamplers come first, so the downsamplers are elements 2 and 3.
    return {&k.mUpsampler[0], &k.mUpsampler[1], &k.mDownsampler[0], &k.mDownsampler[1]};
  }
  std::vector<OSEQ*> Decimators() const { return {&k.mDecimator[0], &k.mDecimator[1]}; }
  double DenormalOffset() const { return k.mDenormalOffset; }

  // Platform side
  void ConnectChannels(int nIn, int nOut)
  {
    // Both channels are disconnected first, so going from stereo to mono leaves no second channel
    // connected. Just two channels are cleared, so nIn and nOut must not exceed 2.
    k.SetChannelConnections(iplug::kInput, 0, 2, false);
    k.SetChannelConnections(iplug::kOutput, 0, 2, false);
    k.SetChannelConnections(iplug::kInput, 0, nIn, true);
    k.SetChannelConnections(iplug::kOutput, 0, nOut, true);
  }
  // The tests that use this call OnReset themselves once rate and parameters are set.
  void SetSampleRate(double fs) { k.SetSampleRate(fs); }
};

} // namespace korva::test
