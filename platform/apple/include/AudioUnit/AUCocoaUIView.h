// Stands in for AudioUnit's AUCocoaUIView.h: the protocol of an Audio Unit's Cocoa view
// factory, which a host instantiates by the class name that kAudioUnitProperty_CocoaUI gives.
// The protocol is an abstract class here, conformance answered by conformsToProtocol.
#pragma once

#include <AppKit/NSView.h>
#include <AudioUnit/AudioUnit.h>
#include <string.h>

/** A host obtains the class (objc_getClass), makes an instance (class_createInstance, then
 *  init), checks conformsToProtocol("AUCocoaUIBase") and asks it for the view.
 *  [main-thread] */
class AUCocoaUIBase : public NSObject
{
public:
  static constexpr const char* kProtocolName = "AUCocoaUIBase";

  /** The version of the protocol the class implements. */
  virtual UInt32 interfaceVersion() = 0;
  /** The unit's view (owned by the unit's editor: retain it, or add it to a superview, to keep
   *  it), or nullptr when there is none. The preferred size is a hint. */
  virtual NSView* uiViewForAudioUnit(AudioUnit inAudioUnit, NSSize inPreferredSize) = 0;

  bool conformsToProtocol(const char* protocolName) const override
  {
    return protocolName && strcmp(protocolName, kProtocolName) == 0;
  }
};
