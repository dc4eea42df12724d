#include "KORVA.h"

#include <cmath>
#include <new>

#include "KORVAConfig.h"
#include "KORVAGraphics.h"
#include "KORVALayout.h"

using namespace iplug;
using namespace korva;
using iplug::igraphics::IGraphics;

namespace
{

// An effect without MIDI input is what the wrapper answers as the type that Info.plist names.
static_assert(FourCC(kAUTypeCode) == kAudioUnitType_Effect);

Config MakeConfig()
{
  return Config{
    kNumParams, // parameters
    1,          // preset slots: one, never filled, pruned when the instance opens
    kChannelIO,
    kPluginName,
    kProductName,
    kMfrName,
    kVersion,
    static_cast<int>(FourCC(kUniqueIDCode)),
    static_cast<int>(FourCC(kMfrIDCode)),
    0,     // latency until the chain reports one
    false, // MIDI in
    false, // MIDI out
    false, // MPE
    true,  // state chunks
    kEffect,
    true, // has editor
    kEditorWidth,
    kEditorHeight,
    kEditorMinWidth,
    kEditorMaxWidth,
    kEditorMinHeight,
    kEditorMaxHeight,
    false, // host resize
    kBundleID,
  };
}

} // namespace

KORVA::KORVA(const InstanceInfo& info)
  : IPlugAU(info, MakeConfig())
{
  DeclareParameters();

  // The editor's context: the design size at 60 frames per second, zoom 1.
  mMakeGraphicsFunc = [this]() {
    return igraphics::MakeGraphics(*this, korva::kEditorWidth, korva::kEditorHeight, korva::kEditorFPS, 1.f);
  };
  // What the editor shows, laid out afresh at every opening.
  mLayoutFunc = [](IGraphics* pGraphics) { LayoutEditor(pGraphics); };

  // Give every target its value now rather than at the host's first initialisation, so a
  // reset or render that comes before it reads the defaults.
  OnParamReset(kReset);
}

KORVA::~KORVA() = default;

void KORVA::DeclareParameters()
{
  for (const ParamSpec& spec : kParamSpecs)
  {
    IParam& param = *GetParam(spec.index);
    if (spec.kind == EParamKind::kDouble)
      param.InitDouble(spec.name, spec.defaultValue, spec.minValue, spec.maxValue, spec.step, spec.label);
    else
      param.InitInt(spec.name, static_cast<int>(spec.defaultValue), static_cast<int>(spec.minValue),
                    static_cast<int>(spec.maxValue));
  }
  for (const ParamDisplayText& text : kParamDisplayTexts)
    GetParam(text.index)->SetDisplayText(text.value, text.text);
}

void KORVA::OnParamChange(int paramIdx) noexcept
{
  if (paramIdx < 0 || paramIdx >= kNumParams)
    return;

  const double v = GetParam(paramIdx)->Value();

  switch (paramIdx)
  {
    case kTrim: mTrimGain = ::exp10(v / 20.0); break;
    case kLowGain: mLowGainTarget = v; break;
    case kLowFreq: mLowFreqTarget = v / 5.0; break;
    case kLowMidGain: mLowMidGainTarget = v; break;
    case kLowMidFreq: mLowMidFreqTarget = v; break;
    case kLowMidQ: mLowMidQTarget = v / 3.0; break;
    case kHighMidGain: mHighMidGainTarget = v; break;
    case kHighMidFreq: mHighMidFreqTarget = v * 1000.0; break;
    case kHighMidQ: mHighMidQTarget = v / 3.0; break;
    case kHighGain: mHighGainTarget = v; break;
    case kHighFreq: mHighFreqTarget = v * 1200.0; break; // 1200, not 1000: 9.3 puts the shelf at 11160 Hz
    case kSpare: break;
    case kMidGain: mMidGainTarget = v; break;
    case kMidFreq: mMidFreqTarget = v; break;
    case kMidQ: mMidQTarget = v / 3.0; break;
    case kDrive:
    {
      // The map's input range is 0..24, not the parameter's -24..24, and it does not clamp:
      // x = 2v - 24, so Drive's lower half extrapolates down to -72 dB.
      constexpr double inMin = 0.0, inMax = 24.0, outMin = -24.0, outMax = 24.0;
      mDriveMap.inMin = inMin;
      mDriveMap.inMax = inMax;
      mDriveMap.outMin = outMin;
      mDriveMap.outMax = outMax;
      const double x = (v - inMin) / (inMax - inMin) * (outMax - outMin) + outMin;
      mDriveMap.last = x;
      mDriveGain = ::exp10(x / 20.0);
      break;
    }
    case kAllBypass: mAllOn = static_cast<int>(v); break;
    case kLFHFBypass: mShelvesOn = static_cast<int>(v); break;
    case kLowMidBypass: mLowMidOn = static_cast<int>(v); break;
    case kMidBypass: mMidOn = static_cast<int>(v); break;
    case kHighMidBypass: mHighMidOn = static_cast<int>(v); break;
    case kOversampling:
    {
      const int n = static_cast<int>(v);
      if (n == 1)
      {
        mOversampleFactor = 2;
        mLatencyWhenOn = 80;
      }
      else if (n == 0)
      {
        mOversampleFactor = 0;
        mLatencyWhenOn = 16;
      }
      break;
    }
    default: break;
  }
}

bool KORVA::SerializeState(IByteChunk& chunk) const
{
  SerializeEditorState(chunk);
  SerializeParams(chunk);
  return true;
}

int KORVA::UnserializeState(const IByteChunk& chunk, int startPos)
{
  const int pos = UnserializeEditorState(chunk, startPos);
  return UnserializeParams(chunk, pos);
}

InstanceInfo korva::MakeInstanceInfo()
{
  InstanceInfo info;
  info.mCocoaViewFactoryClassName.Set(kViewFactoryClassName);
  return info;
}

namespace iplug
{

IPlugAU* MakePlug(void* memory)
{
  // The record is needed only for the constructor's call.
  const InstanceInfo info = korva::MakeInstanceInfo();
  return memory ? new (memory) KORVA(info) : new KORVA(info);
}

} // namespace iplug
