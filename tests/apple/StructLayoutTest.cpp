// Apple's published layouts and values, checked at compile time: the structures hosts and
// plug-ins exchange must match byte for byte, and the four-character codes must spell out.
#include <AudioToolbox/AudioToolbox.h>
#include <AudioToolbox/AudioComponentBundles.h>
#include <AudioUnit/AudioUnit.h>
#include <CoreServices/CoreServices.h>

#include <cstddef>

namespace {

constexpr UInt32 fourCC(const char (&s)[5]) {
  return (UInt32(UInt8(s[0])) << 24) | (UInt32(UInt8(s[1])) << 16) | (UInt32(UInt8(s[2])) << 8) | UInt32(UInt8(s[3]));
}

}  // namespace

// LP64 layouts.
static_assert(sizeof(AudioStreamBasicDescription) == 40);
static_assert(offsetof(AudioStreamBasicDescription, mFormatID) == 8);
static_assert(offsetof(AudioStreamBasicDescription, mChannelsPerFrame) == 28);
static_assert(sizeof(AudioBuffer) == 16 && offsetof(AudioBuffer, mData) == 8);
static_assert(sizeof(AudioBufferList) == 24 && offsetof(AudioBufferList, mBuffers) == 8);
static_assert(sizeof(SMPTETime) == 24);
static_assert(sizeof(AudioTimeStamp) == 64 && offsetof(AudioTimeStamp, mSMPTETime) == 32 &&
              offsetof(AudioTimeStamp, mFlags) == 56);
static_assert(sizeof(AudioComponentDescription) == 20 && sizeof(ComponentDescription) == 20);
static_assert(sizeof(AudioComponentPlugInInterface) == 32 && offsetof(AudioComponentPlugInInterface, Lookup) == 16);
static_assert(offsetof(ComponentParameters, what) == 2 && offsetof(ComponentParameters, params) == 8);
static_assert(sizeof(ComponentResult) == 4);
static_assert(sizeof(AudioUnitParameterInfo) == 104);
static_assert(offsetof(AudioUnitParameterInfo, unitName) == 56 && offsetof(AudioUnitParameterInfo, clumpID) == 64 &&
              offsetof(AudioUnitParameterInfo, cfNameString) == 72 && offsetof(AudioUnitParameterInfo, unit) == 80 &&
              offsetof(AudioUnitParameterInfo, flags) == 96);
static_assert(sizeof(AudioUnitCocoaViewInfo) == 16);
static_assert(sizeof(AudioUnitParameterEvent) == 32 && offsetof(AudioUnitParameterEvent, eventValues) == 16);
static_assert(sizeof(AudioUnitConnection) == 16 && sizeof(AURenderCallbackStruct) == 16);
static_assert(sizeof(AUPreset) == 16 && sizeof(AUChannelInfo) == 4);
static_assert(sizeof(HostCallbackInfo) == 40);
static_assert(sizeof(AudioUnitParameter) == 24 && sizeof(AudioUnitEvent) == 32 &&
              offsetof(AudioUnitEvent, mArgument) == 8);
static_assert(sizeof(AudioUnitParameterStringFromValue) == 24 && sizeof(AudioUnitParameterValueFromString) == 24);
static_assert(sizeof(MusicDeviceNoteParams) == 20);
static_assert(sizeof(AudioChannelDescription) == 20 && sizeof(AudioChannelLayout) == 32);
static_assert(kAudioChannelLayoutTag_Stereo == 0x00650002);
static_assert(sizeof(Boolean) == 1 && sizeof(OSStatus) == 4 && sizeof(UInt64) == 8 && sizeof(CFIndex) == 8);

// Four-character codes.
static_assert(kAudioFormatLinearPCM == fourCC("lpcm"));
static_assert(kAudioUnitType_Effect == fourCC("aufx") && kAudioUnitType_Output == fourCC("auou") &&
              kAudioUnitType_MusicDevice == fourCC("aumu") && kAudioUnitType_MusicEffect == fourCC("aumf") &&
              kAudioUnitType_FormatConverter == fourCC("aufc") && kAudioUnitType_Mixer == fourCC("aumx") &&
              kAudioUnitType_Panner == fourCC("aupn") && kAudioUnitType_Generator == fourCC("augn") &&
              kAudioUnitType_OfflineEffect == fourCC("auol") && kAudioUnitType_MIDIProcessor == fourCC("aumi"));
static_assert(kAudioUnitManufacturer_Apple == fourCC("appl"));
static_assert(kAudio_BadFilePathError == static_cast<OSStatus>(fourCC("!pth")));
static_assert(kAudioComponentBundleErr_NotABundle == static_cast<OSStatus>(fourCC("!bnd")) &&
              kAudioComponentBundleErr_NoInfoPlist == static_cast<OSStatus>(fourCC("!inf")) &&
              kAudioComponentBundleErr_NoAudioComponents == static_cast<OSStatus>(fourCC("!acp")) &&
              kAudioComponentBundleErr_InvalidEntry == static_cast<OSStatus>(fourCC("!ent")) &&
              kAudioComponentBundleErr_NotLoadable == static_cast<OSStatus>(fourCC("!lod")) &&
              kAudioComponentBundleErr_MissingSymbol == static_cast<OSStatus>(fourCC("!sym")));

// Values the wrapper and the host rely on.
static_assert(kAudioFormatFlagsNativeFloatPacked == 9);
static_assert(kAudioUnitParameterFlag_IsWritable == 0x80000000u && kAudioUnitParameterFlag_IsReadable == 0x40000000u);
static_assert(badComponentSelector == -2147450878 && badComponentInstance == -2147450879);
static_assert(kCFStringEncodingUTF8 == 0x08000100);
