// KORVA built into this test binary and opened through the AudioToolbox calls, as a host
// opens it; its editor's images and font are found in the built bundle.
#pragma once

#include <string>

#include <AudioToolbox/AudioToolbox.h>
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include "IPlugAUFactory.h"
#include "KORVA.h"
#include "KORVAConfig.h"

namespace korva::test
{

inline AudioComponent KORVAInProcess()
{
  static AudioComponent component = [] {
    const AudioComponentDescription desc{kAudioUnitType_Effect, FourCC(kUniqueIDCode), FourCC(kMfrIDCode), 0, 0};
    return AudioComponentRegister(&desc, CFSTR("KORVA (in process)"), kVersion,
                                  &iplug::IPlugAUFactory<KORVA, false>::Factory);
  }();
  return component;
}

/** Opens an instance and finds the plug-in object behind it. The bundle is made known first:
 *  the plug-in finds its editor's files through the bundle's identifier. */
inline void OpenInProcess(AudioUnit& unit, KORVA*& plug)
{
  const std::string path = KORVA_BUNDLE_DIR;
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
    kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.c_str()), static_cast<CFIndex>(path.size()), true);
  CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
  CFRelease(url);
  ASSERT_NE(bundle, nullptr);
  CFRelease(bundle);

  ASSERT_EQ(AudioComponentInstanceNew(KORVAInProcess(), &unit), noErr);
  UInt32 size = sizeof(plug);
  ASSERT_EQ(AudioUnitGetProperty(unit, iplug::IPlugAU::kIPlugObjectPropertyID, kAudioUnitScope_Global, 0, &plug, &size),
            noErr);
}

} // namespace korva::test
