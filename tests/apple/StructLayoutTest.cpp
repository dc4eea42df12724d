// Apple's published layouts and values, checked at compile time: the structures hosts and
// plug-ins exchange must match byte for byte, and the four-character codes must spell out.
#include <AudioToolbox/AudioComponentBundles.h>
#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>
#include <CoreServices/CoreServices.h>

#include <cstddef>

namespace
{

} // namespace

// LP64 layouts.
static_assert(sizeof(AudioStreamBasicDescription) == 40);
// The Float64 sample rate fills the first 8 bytes.
static_assert(offsetof(AudioStreamBasicDescription, mFormatID) == 8);
// Five 4-byte fields starting at 8 come first: 8 + 5 * 4 = 28.
static_assert(offsetof(AudioStreamBasicDescription, mChannelsPerFrame) == 28);
static_assert(sizeof(AudioBuffer) == 16 && offsetof(AudioBuffer, mData) == 8);
// The 4-byte count is padded to 8 to align the pointer inside AudioBuffer. One buffer is included,
// so a list of n takes 8 + 16 * n bytes.
static_assert(sizeof(AudioBufferList) == 24 && offsetof(AudioBufferList, mBuffers) == 8);
static_assert(sizeof(SMPTETime) == 24);
// Four 8-byte times come first, then the 24-byte SMPTETime: 32 + 24 = 56, leaving 8 bytes for the
// flags and a reserved word.
static_assert(sizeof(AudioTimeStamp) == 64 && offsetof(AudioTimeStamp, mSMPTETime) == 32 &&
              offsetof(AudioTimeStamp, mFlags) == 56);
// Five 4-byte fields each, with no padding.
static_assert(sizeof(AudioComponentDescription) == 20 && sizeof(ComponentDescription) == 20);
static_assert(sizeof(AudioComponentPlugInInterface) == 32 && offsetof(AudioComponentPlugInInterface, Lookup) == 16);
// Two single bytes precede the selector; 4 bytes of padding after it align the long slots to 8.
static_assert(offsetof(ComponentParameters, what) == 2 && offsetof(ComponentParameters, params) == 8);
static_assert(sizeof(ComponentResult) == 4);
// The last field, flags, ends at 100, and pointer alignment rounds the size up to 104.
static_assert(sizeof(AudioUnitParameterInfo) == 104);
// The 52-byte name is padded to 56 before the unitName pointer, and the 4-byte clumpID to 72
// before cfNameString.
static_assert(offsetof(AudioUnitParameterInfo, unitName) == 56 && offsetof(AudioUnitParameterInfo, clumpID) == 64 &&
              offsetof(AudioUnitParameterInfo, cfNameString) == 72 && offsetof(AudioUnitParameterInfo, unit) == 80 &&
              offsetof(AudioUnitParameterInfo, flags) == 96);
static_assert(sizeof(AudioUnitCocoaViewInfo) == 16);
// Four 4-byte fields precede the union, whose larger member, the ramp, takes 16 bytes.
static_assert(sizeof(AudioUnitParameterEvent) == 32 && offsetof(AudioUnitParameterEvent, eventValues) == 16);
static_assert(sizeof(AudioUnitConnection) == 16 && sizeof(AURenderCallbackStruct) == 16);
static_assert(sizeof(AUPreset) == 16 && sizeof(AUChannelInfo) == 4);
static_assert(sizeof(HostCallbackInfo) == 40);
// AudioUnitParameter holds 8 + 3 * 4 = 20 bytes, rounded up to 24; the event puts its type and
// padding in front of that, giving 32.
static_assert(sizeof(AudioUnitParameter) == 24 && sizeof(AudioUnitEvent) == 32 &&
              offsetof(AudioUnitEvent, mArgument) == 8);
static_assert(sizeof(AudioUnitParameterStringFromValue) == 24 && sizeof(AudioUnitParameterValueFromString) == 24);
static_assert(sizeof(MusicDeviceNoteParams) == 20);
// The layout has three 4-byte fields and one description: 12 + 20 = 32.
static_assert(sizeof(AudioChannelDescription) == 20 && sizeof(AudioChannelLayout) == 32);
// The upper 16 bits number the layout, 0x65 = 101, and the lower 16 give its channel count, 2.
static_assert(kAudioChannelLayoutTag_Stereo == 0x00650002);
static_assert(sizeof(Boolean) == 1 && sizeof(OSStatus) == 4 && sizeof(UInt64) == 8 && sizeof(CFIndex) == 8);

// Four-character codes.
static_assert(kAudioFormatLinearPCM == FourCC("lpcm"));
static_assert(kAudioUnitType_Effect == FourCC("aufx") && kAudioUnitType_Output == FourCC("auou") &&
              kAudioUnitType_MusicDevice == FourCC("aumu") && kAudioUnitType_MusicEffect == FourCC("aumf") &&
              kAudioUnitType_FormatConverter == FourCC("aufc") && kAudioUnitType_Mixer == FourCC("aumx") &&
              kAudioUnitType_Panner == FourCC("aupn") && kAudioUnitType_Generator == FourCC("augn") &&
              kAudioUnitType_OfflineEffect == FourCC("auol") && kAudioUnitType_MIDIProcessor == FourCC("aumi"));
static_assert(kAudioUnitManufacturer_Apple == FourCC("appl"));
// FourCC yields an unsigned value while OSStatus is signed, hence the cast. A leading '!' is 0x21,
// so the code stays positive.
static_assert(kAudio_BadFilePathError == static_cast<OSStatus>(FourCC("!pth")));
static_assert(kAudioComponentBundleErr_NotABundle == static_cast<OSStatus>(FourCC("!bnd")) &&
              kAudioComponentBundleErr_NoInfoPlist == static_cast<OSStatus>(FourCC("!inf")) &&
              kAudioComponentBundleErr_NoAudioComponents == static_cast<OSStatus>(FourCC("!acp")) &&
              kAudioComponentBundleErr_InvalidEntry == static_cast<OSStatus>(FourCC("!ent")) &&
              kAudioComponentBundleErr_NotLoadable == static_cast<OSStatus>(FourCC("!lod")) &&
              kAudioComponentBundleErr_MissingSymbol == static_cast<OSStatus>(FourCC("!sym")));

// Values the wrapper and the host rely on.
static_assert(kAudioFormatFlagsNativeFloatPacked == 9);
static_assert(kAudioUnitParameterFlag_IsWritable == 0x80000000u && kAudioUnitParameterFlag_IsReadable == 0x40000000u);
// As 32-bit patterns these are 0x80008002 and 0x80008001.
static_assert(badComponentSelector == -2147450878 && badComponentInstance == -2147450879);
static_assert(kCFStringEncodingUTF8 == 0x08000100);

#include <gtest/gtest.h>

TEST(AudioFormats, FourCharCodesAndLinearPCMFormatsAreBuiltAsAppleDefinesThem)
{
  // A string that is not four characters long gives 0, and bytes above 0x7f keep their value, with
  // the first one placed highest.
  static_assert(FourCC("aufx") == kAudioUnitType_Effect && FourCC("longer") == 0 &&
                FourCC("\xff\x01\x02\x03") == 0xff010203u);

  AudioStreamBasicDescription f;
  // The struct starts uninitialized, so every field checked below, mReserved included, must have
  // been written by this call.
  FillOutASBDForLPCM(f, 44100.0, 2, 32, 32, true, false, true); // the Audio Unit canonical format
  EXPECT_EQ(f.mSampleRate, 44100.0);
  EXPECT_EQ(f.mFormatID, kAudioFormatLinearPCM);
  EXPECT_EQ(f.mFormatFlags, kAudioFormatFlagsAudioUnitCanonical);
  // Non-interleaved buffers hold one channel each, so the size is 32 / 8 = 4 bytes despite the two
  // channels.
  EXPECT_EQ(f.mBytesPerPacket, 4u);
  EXPECT_EQ(f.mFramesPerPacket, 1u);
  EXPECT_EQ(f.mBytesPerFrame, 4u);
  EXPECT_EQ(f.mChannelsPerFrame, 2u);
  EXPECT_EQ(f.mBitsPerChannel, 32u);
  EXPECT_EQ(f.mReserved, 0u);

  FillOutASBDForLPCM(f, 48000.0, 2, 24, 32, false, true); // interleaved, big-endian, aligned high
  // Compared as a whole, so a stray packed flag would fail: 24 valid bits do not fill a 32-bit
  // container.
  EXPECT_EQ(f.mFormatFlags,
            kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsAlignedHigh);
  // Interleaved frames hold both channels in full containers: 2 * 32 / 8 = 8 bytes, while the bit
  // depth below stays at the 24 valid bits.
  EXPECT_EQ(f.mBytesPerFrame, 8u);
  EXPECT_EQ(f.mBitsPerChannel, 24u);
}
