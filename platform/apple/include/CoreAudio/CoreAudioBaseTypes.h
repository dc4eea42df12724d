// Stands in for CoreAudio's CoreAudioBaseTypes.h: stream formats, buffers, time stamps and the general audio statuses, with Apple's layouts and values; leaves out most channel-layout tags and labels, the compressed-format flags and the HAL types.
#pragma once

#include <CoreFoundation/CFAvailability.h>
#include <MacTypes.h>

// Describes audio as plain C records: a stream description says how samples are packed, buffer
// lists point at the sample bytes, time stamps place them in time, and channel layouts say which
// channel is which. Validity and length travel inside the records, as flag words that say which
// time fields hold data and as counts for the trailing arrays. For C++, two inline helpers build a
// linear PCM description: FillOutASBDForLPCM works out the sizes and takes the flag word from
// CalculateLPCMFlags.
CF_EXTERN_C_BEGIN

// General statuses of the audio calls.
CF_ENUM(OSStatus){
  kAudio_UnimplementedError = -4,
  kAudio_FileNotFoundError = -43,
  kAudio_FilePermissionError = -54,
  kAudio_TooManyFilesOpenError = -42,
  kAudio_BadFilePathError = 0x21707468, // '!pth'
  kAudio_ParamError = -50,
  kAudio_MemFullError = -108,
};

typedef struct AudioValueRange
{
  Float64 mMinimum;
  Float64 mMaximum;
} AudioValueRange;

typedef struct AudioBuffer
{
  UInt32 mNumberChannels; // interleaved channels in this buffer
  // Counts bytes, not frames: 512 frames of interleaved stereo Float32 take 512 * 2 * 4 = 4096.
  UInt32 mDataByteSize;
  void* mData;
} AudioBuffer; // 16 bytes

// A variable-length list: mBuffers holds mNumberBuffers entries.
typedef struct AudioBufferList
{
  UInt32 mNumberBuffers;
  // Declared with one entry only so that it can be indexed. The pointer in AudioBuffer aligns the
  // array to offset 8, so a list of n buffers needs 8 + n * 16 bytes, 40 for two. Copying the
  // struct by value copies the first buffer only.
  AudioBuffer mBuffers[1];
} AudioBufferList; // 24 bytes with one buffer

typedef UInt32 AudioFormatID;
typedef UInt32 AudioFormatFlags;

// One stream's format. For linear PCM: bytes per packet = bytes per frame (one frame per
// packet); with kAudioFormatFlagIsNonInterleaved every buffer holds one channel and
// mBytesPerFrame describes one channel's sample.
typedef struct AudioStreamBasicDescription
{
  Float64 mSampleRate;
  AudioFormatID mFormatID;
  AudioFormatFlags mFormatFlags;
  UInt32 mBytesPerPacket;
  UInt32 mFramesPerPacket;
  UInt32 mBytesPerFrame;
  // Counts the channels of the whole stream even when they are not interleaved, so mBytesPerFrame
  // / mChannelsPerFrame gives the sample size only for interleaved data.
  UInt32 mChannelsPerFrame;
  // The valid bits, which can be fewer than the sample occupies: 24 bits held in 32 give 24 here
  // but 4 bytes per sample in mBytesPerFrame.
  UInt32 mBitsPerChannel;
  UInt32 mReserved;
} AudioStreamBasicDescription; // 40 bytes

#define kAudioStreamAnyRate 0.0

CF_ENUM(AudioFormatID){
  kAudioFormatLinearPCM = 0x6C70636D,     // 'lpcm'
  kAudioFormatAC3 = 0x61632D33,           // 'ac-3'
  kAudioFormatMPEG4AAC = 0x61616320,      // 'aac '
  kAudioFormatAppleLossless = 0x616C6163, // 'alac'
  kAudioFormatMIDIStream = 0x6D696469,    // 'midi'
};

// Bits to be combined, with two exceptions. kAudioFormatFlagsNativeEndian is 0, so masking with it
// tells nothing; check that the big-endian bit is clear instead. The sample fraction is a number
// in bits 7 to 12, so 24 fraction bits are stored as 24 << 7 = 0xC00.
CF_ENUM(AudioFormatFlags){
  kAudioFormatFlagIsFloat = (1U << 0),
  kAudioFormatFlagIsBigEndian = (1U << 1),
  kAudioFormatFlagIsSignedInteger = (1U << 2),
  kAudioFormatFlagIsPacked = (1U << 3),
  kAudioFormatFlagIsAlignedHigh = (1U << 4),
  kAudioFormatFlagIsNonInterleaved = (1U << 5),
  kAudioFormatFlagIsNonMixable = (1U << 6),
  kAudioFormatFlagsAreAllClear = 0x80000000U,

  kLinearPCMFormatFlagIsFloat = kAudioFormatFlagIsFloat,
  kLinearPCMFormatFlagIsBigEndian = kAudioFormatFlagIsBigEndian,
  kLinearPCMFormatFlagIsSignedInteger = kAudioFormatFlagIsSignedInteger,
  kLinearPCMFormatFlagIsPacked = kAudioFormatFlagIsPacked,
  kLinearPCMFormatFlagIsAlignedHigh = kAudioFormatFlagIsAlignedHigh,
  kLinearPCMFormatFlagIsNonInterleaved = kAudioFormatFlagIsNonInterleaved,
  kLinearPCMFormatFlagIsNonMixable = kAudioFormatFlagIsNonMixable,
  kLinearPCMFormatFlagsSampleFractionShift = 7,
  kLinearPCMFormatFlagsSampleFractionMask = (0x3FU << kLinearPCMFormatFlagsSampleFractionShift),
  kLinearPCMFormatFlagsAreAllClear = kAudioFormatFlagsAreAllClear,

  kAudioFormatFlagsNativeEndian = 0, // x86-64 is little-endian
  kAudioFormatFlagsCanonical = kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian | kAudioFormatFlagIsPacked,
  kAudioFormatFlagsAudioUnitCanonical = kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian |
                                        kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved,
  kAudioFormatFlagsNativeFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian |
                                       kAudioFormatFlagIsPacked,
};

typedef struct AudioStreamPacketDescription
{
  SInt64 mStartOffset;
  UInt32 mVariableFramesInPacket;
  UInt32 mDataByteSize;
} AudioStreamPacketDescription;

typedef UInt32 SMPTETimeType;
// Consecutive numbers, not bits, so compare them with ==. A zeroed SMPTETime reads as
// kSMPTETimeType24, so look at mFlags before relying on the type.
CF_ENUM(SMPTETimeType){
  kSMPTETimeType24 = 0,     kSMPTETimeType25 = 1,       kSMPTETimeType30Drop = 2, kSMPTETimeType30 = 3,
  kSMPTETimeType2997 = 4,   kSMPTETimeType2997Drop = 5, kSMPTETimeType60 = 6,     kSMPTETimeType5994 = 7,
  kSMPTETimeType60Drop = 8, kSMPTETimeType5994Drop = 9, kSMPTETimeType50 = 10,    kSMPTETimeType2398 = 11,
};

typedef UInt32 SMPTETimeFlags;
CF_ENUM(SMPTETimeFlags){
  kSMPTETimeUnknown = 0,
  kSMPTETimeValid = (1U << 0),
  kSMPTETimeRunning = (1U << 1),
};

typedef struct SMPTETime
{
  SInt16 mSubframes;
  SInt16 mSubframeDivisor;
  UInt32 mCounter;
  SMPTETimeType mType;
  SMPTETimeFlags mFlags;
  SInt16 mHours;
  SInt16 mMinutes;
  SInt16 mSeconds;
  SInt16 mFrames;
} SMPTETime; // 24 bytes

typedef UInt32 AudioTimeStampFlags;
// One bit for each time field of AudioTimeStamp. kAudioTimeStampSampleHostTimeValid is two bits
// (value 3), so testing for both needs (flags & 3) == 3; a non-zero result alone is met by either
// one.
CF_ENUM(AudioTimeStampFlags){
  kAudioTimeStampNothingValid = 0,
  kAudioTimeStampSampleTimeValid = (1U << 0),
  kAudioTimeStampHostTimeValid = (1U << 1),
  kAudioTimeStampRateScalarValid = (1U << 2),
  kAudioTimeStampWordClockTimeValid = (1U << 3),
  kAudioTimeStampSMPTETimeValid = (1U << 4),
  kAudioTimeStampSampleHostTimeValid = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid,
};

typedef struct AudioTimeStamp
{
  Float64 mSampleTime;
  // In the ticks of AudioGetCurrentHostTime, which are nanoseconds: 48 frames at 48 kHz last
  // 1000000 ticks.
  UInt64 mHostTime;
  Float64 mRateScalar;
  UInt64 mWordClockTime;
  SMPTETime mSMPTETime;
  // Check the matching bit before reading a field: 0 is a possible sample time, so the value
  // itself cannot show that it is absent.
  AudioTimeStampFlags mFlags;
  UInt32 mReserved;
} AudioTimeStamp; // 64 bytes

typedef struct AudioClassDescription
{
  OSType mType;
  OSType mSubType;
  OSType mManufacturer;
} AudioClassDescription;

typedef UInt32 AudioChannelLabel;
typedef UInt32 AudioChannelBitmap;
typedef UInt32 AudioChannelFlags;
typedef UInt32 AudioChannelLayoutTag; // (layout number << 16) | number of channels

// The low 16 bits give the channel count: Stereo is 0x00650002, and masking with 0xFFFF gives 2.
// The first two tags give 0, so the count must come from the descriptions or the bitmap. The last
// two need the count OR-ed in: eight discrete channels are 0x00930008.
CF_ENUM(AudioChannelLayoutTag){
  kAudioChannelLayoutTag_UseChannelDescriptions = (0U << 16) | 0,
  kAudioChannelLayoutTag_UseChannelBitmap = (1U << 16) | 0,
  kAudioChannelLayoutTag_Mono = (100U << 16) | 1,
  kAudioChannelLayoutTag_Stereo = (101U << 16) | 2,
  kAudioChannelLayoutTag_StereoHeadphones = (102U << 16) | 2,
  kAudioChannelLayoutTag_Quadraphonic = (108U << 16) | 4,
  kAudioChannelLayoutTag_DiscreteInOrder = (147U << 16) | 0, // | number of channels
  kAudioChannelLayoutTag_Unknown = 0xFFFF0000,               // | number of channels
};

typedef struct AudioChannelDescription
{
  AudioChannelLabel mChannelLabel;
  AudioChannelFlags mChannelFlags;
  Float32 mCoordinates[3];
} AudioChannelDescription; // 20 bytes

// A variable-length record: mChannelDescriptions holds mNumberChannelDescriptions entries.
typedef struct AudioChannelLayout
{
  AudioChannelLayoutTag mChannelLayoutTag;
  AudioChannelBitmap mChannelBitmap;
  UInt32 mNumberChannelDescriptions;
  // Starts at offset 12, so n descriptions need 12 + n * 20 bytes, 52 for two.
  AudioChannelDescription mChannelDescriptions[1];
} AudioChannelLayout; // 32 bytes with one description

CF_EXTERN_C_END

#ifdef __cplusplus
// The flags of a linear PCM format.
CF_INLINE AudioFormatFlags CalculateLPCMFlags(UInt32 inValidBitsPerChannel, UInt32 inTotalBitsPerChannel,
                                              bool inIsFloat, bool inIsBigEndian, bool inIsNonInterleaved = false)
{
  // An integer format is always marked signed. Samples that fill their container are packed,
  // others are aligned to its high bits: 24 valid bits in a 32-bit little-endian integer give 4 |
  // 16 = 20.
  return (inIsFloat ? kAudioFormatFlagIsFloat : kAudioFormatFlagIsSignedInteger) |
         (inIsBigEndian ? ((UInt32)kAudioFormatFlagIsBigEndian) : 0) |
         ((inValidBitsPerChannel == inTotalBitsPerChannel) ? kAudioFormatFlagIsPacked : kAudioFormatFlagIsAlignedHigh) |
         (inIsNonInterleaved ? ((UInt32)kAudioFormatFlagIsNonInterleaved) : 0);
}

// A linear PCM format, every other field of outASBD cleared.
CF_INLINE void FillOutASBDForLPCM(AudioStreamBasicDescription& outASBD, Float64 inSampleRate, UInt32 inChannelsPerFrame,
                                  UInt32 inValidBitsPerChannel, UInt32 inTotalBitsPerChannel, bool inIsFloat,
                                  bool inIsBigEndian, bool inIsNonInterleaved = false)
{
  // Without interleaving a frame covers one channel's sample: 32-bit stereo gives 4 bytes, against
  // 2 * 4 = 8 interleaved. The total bits must be a multiple of 8, since the division drops any
  // remainder.
  const UInt32 bytesPerFrame = (inIsNonInterleaved ? 1 : inChannelsPerFrame) * (inTotalBitsPerChannel / 8);
  // Clears mReserved and anything left from earlier use. The inputs arrive by value, so a caller
  // may pass fields of outASBD itself.
  outASBD = AudioStreamBasicDescription{};
  outASBD.mSampleRate = inSampleRate;
  outASBD.mFormatID = kAudioFormatLinearPCM;
  outASBD.mFormatFlags =
    CalculateLPCMFlags(inValidBitsPerChannel, inTotalBitsPerChannel, inIsFloat, inIsBigEndian, inIsNonInterleaved);
  outASBD.mBytesPerPacket = bytesPerFrame;
  outASBD.mFramesPerPacket = 1;
  outASBD.mBytesPerFrame = bytesPerFrame;
  outASBD.mChannelsPerFrame = inChannelsPerFrame;
  outASBD.mBitsPerChannel = inValidBitsPerChannel;
}
#endif
