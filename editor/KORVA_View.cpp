#include "KORVA_View.h"

#include <AudioToolbox/AudioToolbox.h>

#include "IPlugAU.h"

// The record by which a host finds the class in the loaded bundle.
OBJC_DEFINE_CLASS(KORVA_View, NSObject);

KORVA_View* KORVA_View::init()
{
  mPlug = nullptr;
  return static_cast<KORVA_View*>(AUCocoaUIBase::init());
}

NSView* KORVA_View::uiViewForAudioUnit(AudioUnit inAudioUnit, NSSize inPreferredSize)
{
  (void)inPreferredSize;
  void* plug = nullptr;
  UInt32 size = sizeof(plug);
  if (AudioUnitGetProperty(inAudioUnit, iplug::IPlugAU::kIPlugObjectPropertyID, kAudioUnitScope_Global, 0, &plug,
                           &size) != noErr)
    return nullptr;
  mPlug = plug;

  // IPlugAU derives first from the editor delegate, at the same address.
  auto* pPlug = static_cast<iplug::IPlugAU*>(mPlug);
  if (!pPlug || !pPlug->HasUI())
    return nullptr;
  return static_cast<NSView*>(pPlug->OpenWindow(nullptr));
}

UInt32 KORVA_View::interfaceVersion() { return 0; }

NSString* KORVA_View::description() { return NSString::stringWithUTF8String("KORVA View"); }
