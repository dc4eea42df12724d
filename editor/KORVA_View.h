// KORVA's Cocoa view factory: the class a host instantiates by the name the Cocoa view
// property gives ("KORVA_View") to obtain the editor's view.
#pragma once

#include <AudioUnit/AUCocoaUIView.h>

/** Everything here is [main-thread]. */
class KORVA_View : public AUCocoaUIBase
{
public:
  /** mPlug nil, then the superclass's init. */
  KORVA_View* init() override;
  /** Fetches the plug-in through its private instance property and opens its editor; nil when
   *  the property fails, the plug-in is missing or has no editor, or no editor could be made.
   *  The preferred size is not looked at: the view has the editor's own size. The view belongs
   *  to the editor. */
  NSView* uiViewForAudioUnit(AudioUnit inAudioUnit, NSSize inPreferredSize) override;
  /** 0. */
  UInt32 interfaceVersion() override;
  /** "KORVA View", autoreleased. */
  NSString* description() override;

protected:
  /** The plug-in object (an IPlugAU) from the last successful query; never owned. */
  void* mPlug = nullptr;
};
