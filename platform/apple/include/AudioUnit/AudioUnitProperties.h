// Stands in for AudioToolbox's AudioUnitProperties.h (macOS): scopes, the general property IDs, parameter units and flags and the structures the properties carry, with Apple's values and layouts; leaves out the properties of Apple's own units (mixers, reverbs, output units, voice processing) and the MIDI-output structures.
#pragma once

#include <AudioUnit/AUComponent.h>
#include <CoreAudio/CoreAudioTypes.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

// Fixes the numbers and memory layouts that a host and a unit must agree on before they exchange
// properties. The property ID decides how the untyped data buffer is read, as a scalar, a CF
// reference, one of the structs below or an array of them, while scope and element say which part
// of the unit is addressed. Some structs travel one way only; others are filled in by the caller,
// completed by the unit and read back from the same buffer. Host and plug-in are compiled
// separately, so a changed value, field order or field width would be misread at run time with no
// compiler error.
CF_EXTERN_C_BEGIN

CF_ENUM(AudioUnitScope){
  // An element number has meaning only within its scope: element 0 of Input and element 0 of
  // Output are two different buses.
  kAudioUnitScope_Global = 0, kAudioUnitScope_Input = 1, kAudioUnitScope_Output = 2, kAudioUnitScope_Group = 3,
  kAudioUnitScope_Part = 4,   kAudioUnitScope_Note = 5,  kAudioUnitScope_Layer = 6,  kAudioUnitScope_LayerItem = 7,
};

// General properties, with the type each carries.
CF_ENUM(AudioUnitPropertyID){
  // Array properties carry no count, so the reader divides the byte size by the element size: 12
  // bytes of SupportedNumChannels are three 4-byte AUChannelInfo entries. BusCount and
  // ParameterValueName equal ElementCount and ParameterStringFromValue, so a switch that lists
  // both names of a pair fails to compile. The numbering has gaps, for instance at 7 and 10, so
  // the IDs can't serve as a dense table index without a check.
  kAudioUnitProperty_ClassInfo = 0,      // CFPropertyListRef (the class-info dictionary)
  kAudioUnitProperty_MakeConnection = 1, // AudioUnitConnection
  kAudioUnitProperty_SampleRate = 2,     // Float64
  kAudioUnitProperty_ParameterList = 3,  // AudioUnitParameterID[]
  kAudioUnitProperty_ParameterInfo = 4,  // AudioUnitParameterInfo (element = parameter ID)
  kAudioUnitProperty_FastDispatch = 5,   // void* (a method)
  kAudioUnitProperty_CPULoad = 6,        // Float32
  kAudioUnitProperty_StreamFormat = 8,   // AudioStreamBasicDescription
  kAudioUnitProperty_SRCAlgorithm = 9,   // OSType (deprecated)
  kAudioUnitProperty_ElementCount = 11,  // UInt32
  kAudioUnitProperty_BusCount = kAudioUnitProperty_ElementCount,
  kAudioUnitProperty_Latency = 12,                    // Float64 seconds
  kAudioUnitProperty_SupportedNumChannels = 13,       // AUChannelInfo[]
  kAudioUnitProperty_MaximumFramesPerSlice = 14,      // UInt32
  kAudioUnitProperty_SetExternalBuffer = 15,          // AudioUnitExternalBuffer
  kAudioUnitProperty_ParameterValueStrings = 16,      // CFArrayRef of CFStringRef
  kAudioUnitProperty_MIDIControlMapping = 17,         // deprecated
  kAudioUnitProperty_GetUIComponentList = 18,         // AudioComponentDescription[]
  kAudioUnitProperty_AudioChannelLayout = 19,         // AudioChannelLayout
  kAudioUnitProperty_TailTime = 20,                   // Float64 seconds
  kAudioUnitProperty_BypassEffect = 21,               // UInt32 (0 or 1)
  kAudioUnitProperty_LastRenderError = 22,            // OSStatus
  kAudioUnitProperty_SetRenderCallback = 23,          // AURenderCallbackStruct
  kAudioUnitProperty_FactoryPresets = 24,             // CFArrayRef of AUPreset*
  kAudioUnitProperty_ContextName = 25,                // CFStringRef
  kAudioUnitProperty_RenderQuality = 26,              // UInt32
  kAudioUnitProperty_HostCallbacks = 27,              // HostCallbackInfo
  kAudioUnitProperty_CurrentPreset = 28,              // AUPreset (deprecated)
  kAudioUnitProperty_InPlaceProcessing = 29,          // UInt32
  kAudioUnitProperty_ElementName = 30,                // CFStringRef
  kAudioUnitProperty_CocoaUI = 31,                    // AudioUnitCocoaViewInfo
  kAudioUnitProperty_SupportedChannelLayoutTags = 32, // AudioChannelLayoutTag[]
  kAudioUnitProperty_ParameterStringFromValue = 33,   // AudioUnitParameterStringFromValue
  kAudioUnitProperty_ParameterValueName = kAudioUnitProperty_ParameterStringFromValue,
  kAudioUnitProperty_ParameterIDName = 34,          // AudioUnitParameterNameInfo
  kAudioUnitProperty_ParameterClumpName = 35,       // AudioUnitParameterNameInfo (inID = clump ID)
  kAudioUnitProperty_PresentPreset = 36,            // AUPreset
  kAudioUnitProperty_OfflineRender = 37,            // UInt32
  kAudioUnitProperty_ParameterValueFromString = 38, // AudioUnitParameterValueFromString
  kAudioUnitProperty_IconLocation = 39,             // CFURLRef
  kAudioUnitProperty_PresentationLatency = 40,      // Float64 seconds
  kAudioUnitProperty_DependentParameters = 45,      // AUDependentParameter[]
  kAudioUnitProperty_AUHostIdentifier = 46,         // AUHostVersionIdentifier
  kAudioUnitProperty_MIDIOutputCallbackInfo = 47,   // CFArrayRef
  kAudioUnitProperty_MIDIOutputCallback = 48,
  kAudioUnitProperty_InputSamplesInOutput = 49,  // AUInputSamplesInOutputCallbackStruct
  kAudioUnitProperty_ClassInfoFromDocument = 50, // CFPropertyListRef
  kAudioUnitProperty_ShouldAllocateBuffer = 51,  // UInt32
  kAudioUnitProperty_FrequencyResponse = 52,     // AudioUnitFrequencyResponseBin[]
  kAudioUnitProperty_ParameterHistoryInfo = 53,  // AudioUnitParameterHistoryInfo
  kAudioUnitProperty_NickName = 54,              // CFStringRef
  kAudioUnitProperty_RequestViewController = 56,
  kAudioUnitProperty_ParametersForOverview = 57,
  kAudioUnitProperty_SupportsMPE = 58, // UInt32
  kAudioUnitProperty_RenderContextObserver = 60,
  kAudioUnitProperty_LastRenderSampleTime = 61, // Float64
  kAudioUnitProperty_LoadedOutOfProcess = 62,   // UInt32
  kAudioUnitProperty_MIDIOutputEventListCallback = 63,
  kAudioUnitProperty_AudioUnitMIDIProtocol = 64,
  kAudioUnitProperty_HostMIDIProtocol = 65,
  kAudioUnitProperty_MIDIOutputBufferSizeHint = 66,
};

// Offline-render properties.
CF_ENUM(AudioUnitPropertyID){
  // These IDs share one number space with the general properties, which end at 66 here, so a
  // single switch can handle both groups.
  kAudioUnitOfflineProperty_InputSize = 3020,     kAudioUnitOfflineProperty_OutputSize = 3021,
  kAudioUnitOfflineProperty_StartOffset = 3022,   kAudioUnitOfflineProperty_PreflightRequirements = 3023,
  kAudioUnitOfflineProperty_PreflightName = 3024,
};

// kAudioUnitProperty_RenderQuality values.
CF_ENUM(UInt32){
  // The steps are 127, 96, 64, 32 and 0. The top is 0x7F, not 0x80, so the scale fits in seven
  // bits.
  kRenderQuality_Max = 0x7F, kRenderQuality_High = 0x60, kRenderQuality_Medium = 0x40,
  kRenderQuality_Low = 0x20, kRenderQuality_Min = 0,
};

// Keys of the class-info dictionary (kAudioUnitProperty_ClassInfo and .aupreset files).
#define kAUPresetVersionKey "version"
// The keys are plain C string literals, so they need CFSTR() around them to serve as CFDictionary
// keys. The spelling is part of the saved preset format: change one, and the entry is no longer
// found in existing presets.
#define kAUPresetTypeKey "type"
#define kAUPresetSubtypeKey "subtype"
#define kAUPresetManufacturerKey "manufacturer"
#define kAUPresetDataKey "data"
#define kAUPresetNameKey "name"
#define kAUPresetRenderQualityKey "render-quality"
#define kAUPresetCPULoadKey "cpu-load"
#define kAUPresetElementNameKey "element-name"
#define kAUPresetExternalFileRefs "file-references"
#define kAUPresetVSTDataKey "vstdata"
#define kAUPresetVSTPresetKey "vstpreset"
#define kAUPresetMASDataKey "masdata"
#define kAUPresetPartKey "part"

// There is no field for the destination unit, because that is the unit the property is set on. The
// source is pulled by the destination during rendering, so the connection has to be undone before
// the source is disposed.
typedef struct AudioUnitConnection
{
  AudioUnit sourceAudioUnit;
  UInt32 sourceOutputNumber;
  UInt32 destInputNumber;
} AudioUnitConnection; // 16 bytes

// One supported channel configuration; -1 and -2 have Apple's wildcard meanings.
typedef struct AUChannelInfo
{
  // Signed, because the wildcards are negative. {1, 2} means mono in and stereo out, {0, 2} a unit
  // without audio input, {-1, -1} any channel count as long as both sides are equal, and {-1, -2}
  // any count on either side independently.
  SInt16 inChannels;
  SInt16 outChannels;
} AUChannelInfo;

typedef struct AudioUnitExternalBuffer
{
  Byte* buffer;
  // Counted in bytes, not in samples or frames.
  UInt32 size;
} AudioUnitExternalBuffer;

typedef struct AURenderCallbackStruct
{
  AURenderCallback inputProc;
  // Handed back to inputProc as its first argument. Only the pointer travels in this struct, so
  // what it points to must stay alive for as long as the callback is installed.
  void* inputProcRefCon;
} AURenderCallbackStruct; // 16 bytes

typedef struct AUPreset
{
  // Negative numbers mark user presets, and zero or above a factory preset of the unit. Four bytes
  // of padding follow, which puts presetName at offset 8.
  SInt32 presetNumber;
  // A host that reads PresentPreset receives its own reference to this string and releases it. The
  // strings inside the FactoryPresets array stay with that array.
  CFStringRef presetName;
} AUPreset; // 16 bytes

// kAudioUnitProperty_HostCallbacks: the host's musical-time callbacks (any may be NULL).
typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* inHostUserData, Float64* outCurrentBeat,
                                                 Float64* outCurrentTempo);
// The offset is in samples: at 120 BPM and 48000 Hz a beat lasts 24000 samples, so halfway through
// a beat the result is 12000. The numerator is a Float32 but the denominator a UInt32, so the two
// pointers can't be swapped. A unit may pass NULL for results it doesn't need, so a host tests
// each pointer before writing.
typedef OSStatus (*HostCallback_GetMusicalTimeLocation)(void* inHostUserData, UInt32* outDeltaSampleOffsetToNextBeat,
                                                        Float32* outTimeSig_Numerator, UInt32* outTimeSig_Denominator,
                                                        Float64* outCurrentMeasureDownBeat);
typedef OSStatus (*HostCallback_GetTransportState)(void* inHostUserData, Boolean* outIsPlaying,
                                                   Boolean* outTransportStateChanged,
                                                   Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                   Float64* outCycleStartBeat, Float64* outCycleEndBeat);
// outIsRecording sits in third place, not at the end. Casting a GetTransportState function to this
// type would therefore shift the later arguments by one: the function would write its
// state-changed result into outIsRecording.
typedef OSStatus (*HostCallback_GetTransportState2)(void* inHostUserData, Boolean* outIsPlaying,
                                                    Boolean* outIsRecording, Boolean* outTransportStateChanged,
                                                    Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                    Float64* outCycleStartBeat, Float64* outCycleEndBeat);

typedef struct HostCallbackInfo
{
  // Passed unchanged as the first argument of the callbacks below, which is how the host finds its
  // own state again.
  void* hostUserData;
  HostCallback_GetBeatAndTempo beatAndTempoProc;
  HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
  HostCallback_GetTransportState transportStateProc;
  // Being last, it leaves the earlier fields at offsets 0 to 24. A host that supplies a struct
  // without it passes 32 bytes instead of 40, so a unit should go by the size it is given and
  // treat the absent pointer as NULL.
  HostCallback_GetTransportState2 transportStateProc2;
} HostCallbackInfo; // 40 bytes

// kAudioUnitProperty_CocoaUI: the bundle holding the view-factory class and the class's name.
// A unit may list several classes; this is the one-class form the property normally carries.
typedef struct AudioUnitCocoaViewInfo
{
  CFURLRef mCocoaAUViewBundleLocation;
  // The array is declared with one entry but may run on past the struct. The number of classes
  // follows from the property size, (size - 8) / 8 with 8-byte pointers: 16 bytes hold one class
  // and 32 bytes three. Copying by sizeof keeps just the first. The host releases the bundle URL
  // and the class names it receives.
  CFStringRef mCocoaAUViewClass[1];
} AudioUnitCocoaViewInfo; // 16 bytes

typedef UInt32 AudioUnitParameterUnit;
CF_ENUM(AudioUnitParameterUnit){
  // The unit tells a host how to present a value; the value itself is a Float32 in each case,
  // including Indexed and Boolean parameters. Seconds and Milliseconds are separate units, so a
  // quarter of a second is 0.25 in one and 250 in the other.
  kAudioUnitParameterUnit_Generic = 0,
  kAudioUnitParameterUnit_Indexed = 1,
  kAudioUnitParameterUnit_Boolean = 2,
  kAudioUnitParameterUnit_Percent = 3,
  kAudioUnitParameterUnit_Seconds = 4,
  kAudioUnitParameterUnit_SampleFrames = 5,
  kAudioUnitParameterUnit_Phase = 6,
  kAudioUnitParameterUnit_Rate = 7,
  kAudioUnitParameterUnit_Hertz = 8,
  kAudioUnitParameterUnit_Cents = 9,
  kAudioUnitParameterUnit_RelativeSemiTones = 10,
  kAudioUnitParameterUnit_MIDINoteNumber = 11,
  kAudioUnitParameterUnit_MIDIController = 12,
  kAudioUnitParameterUnit_Decibels = 13,
  kAudioUnitParameterUnit_LinearGain = 14,
  kAudioUnitParameterUnit_Degrees = 15,
  kAudioUnitParameterUnit_EqualPowerCrossfade = 16,
  kAudioUnitParameterUnit_MixerFaderCurve1 = 17,
  kAudioUnitParameterUnit_Pan = 18,
  kAudioUnitParameterUnit_Meters = 19,
  kAudioUnitParameterUnit_AbsoluteCents = 20,
  kAudioUnitParameterUnit_Octaves = 21,
  kAudioUnitParameterUnit_BPM = 22,
  kAudioUnitParameterUnit_Beats = 23,
  kAudioUnitParameterUnit_Milliseconds = 24,
  kAudioUnitParameterUnit_Ratio = 25,
  kAudioUnitParameterUnit_CustomUnit = 26, // named by AudioUnitParameterInfo.unitName
  kAudioUnitParameterUnit_MIDI2Controller = 27,
};

typedef UInt32 AudioUnitParameterOptions;
CF_OPTIONS(AudioUnitParameterOptions){
  // The display curves are not independent bits: bits 16 to 18 hold a number from 0 to 5, and bit
  // 22 adds the logarithmic curve. Mask with DisplayMask (0x470000) and compare for equality. A
  // plain bit test goes wrong, since DisplayCubed (0x30000) contains the bits of both
  // DisplaySquareRoot (0x10000) and DisplaySquared (0x20000). IsWritable needs the unsigned 1U, as
  // shifting a signed 1 into bit 31 would overflow.
  kAudioUnitParameterFlag_CFNameRelease = (1U << 4), // the host releases cfNameString
  kAudioUnitParameterFlag_OmitFromPresets = (1U << 13),
  kAudioUnitParameterFlag_PlotHistory = (1U << 14),
  kAudioUnitParameterFlag_MeterReadOnly = (1U << 15),
  kAudioUnitParameterFlag_DisplayMask = (7U << 16) | (1U << 22),
  kAudioUnitParameterFlag_DisplaySquareRoot = (1U << 16),
  kAudioUnitParameterFlag_DisplaySquared = (2U << 16),
  kAudioUnitParameterFlag_DisplayCubed = (3U << 16),
  kAudioUnitParameterFlag_DisplayCubeRoot = (4U << 16),
  kAudioUnitParameterFlag_DisplayExponential = (5U << 16),
  kAudioUnitParameterFlag_HasClump = (1U << 20),
  kAudioUnitParameterFlag_ValuesHaveStrings = (1U << 21),
  kAudioUnitParameterFlag_DisplayLogarithmic = (1U << 22),
  kAudioUnitParameterFlag_IsHighResolution = (1U << 23),
  kAudioUnitParameterFlag_NonRealTime = (1U << 24),
  kAudioUnitParameterFlag_CanRamp = (1U << 25),
  kAudioUnitParameterFlag_ExpertMode = (1U << 26),
  kAudioUnitParameterFlag_HasCFNameString = (1U << 27),
  kAudioUnitParameterFlag_IsGlobalMeta = (1U << 28),
  kAudioUnitParameterFlag_IsElementMeta = (1U << 29),
  kAudioUnitParameterFlag_IsReadable = (1U << 30),
  kAudioUnitParameterFlag_IsWritable = (1U << 31),
};

// Clump 0 is reserved for the system, so a unit numbers its own clumps from 1.
CF_ENUM(UInt32){kAudioUnitClumpID_System = 0};

// kAudioUnitProperty_ParameterInfo.
typedef struct AudioUnitParameterInfo
{
  // Fixed at 52 bytes including the terminating zero. Four bytes of padding follow, so unitName
  // starts at offset 56.
  char name[52];            // deprecated: use cfNameString
  CFStringRef unitName;     // the unit's name for kAudioUnitParameterUnit_CustomUnit
  UInt32 clumpID;           // with kAudioUnitParameterFlag_HasClump
  // Ownership depends on the flags: the host releases the string only when CFNameRelease is set. A
  // unit that returns a string it keeps must leave that flag clear, or the host would drop a
  // reference that isn't its own.
  CFStringRef cfNameString; // with kAudioUnitParameterFlag_HasCFNameString
  AudioUnitParameterUnit unit;
  // The range is inclusive at both ends: an Indexed parameter with four choices runs from 0 to 3.
  AudioUnitParameterValue minValue;
  AudioUnitParameterValue maxValue;
  AudioUnitParameterValue defaultValue;
  AudioUnitParameterOptions flags;
} AudioUnitParameterInfo; // 104 bytes

// A value for inDesiredLength, which is signed so that -1 can ask for the unshortened name.
CF_ENUM(SInt32){kAudioUnitParameterName_Full = -1};

// kAudioUnitProperty_ParameterIDName and ParameterClumpName.
typedef struct AudioUnitParameterNameInfo
{
  // The caller sets inID and inDesiredLength before the get call, and the unit writes outName into
  // the same buffer. An uninitialised struct would therefore ask for the name of an arbitrary ID.
  AudioUnitParameterID inID;
  SInt32 inDesiredLength;
  CFStringRef outName;
} AudioUnitParameterNameInfo;
typedef AudioUnitParameterNameInfo AudioUnitParameterIDName;

// kAudioUnitProperty_ParameterStringFromValue: inValue NULL means the current value.
typedef struct AudioUnitParameterStringFromValue
{
  AudioUnitParameterID inParamID;
  // A pointer rather than a plain value, because 0.0 is a legitimate parameter value and could not
  // also mean "use the current one".
  const AudioUnitParameterValue* inValue;
  CFStringRef outString;
} AudioUnitParameterStringFromValue;
typedef AudioUnitParameterStringFromValue AudioUnitParameterValueName;

// kAudioUnitProperty_ParameterValueFromString.
typedef struct AudioUnitParameterValueFromString
{
  AudioUnitParameterID inParamID;
  CFStringRef inString;
  // Written by the unit after it has parsed inString for inParamID, so the two inputs must be
  // filled in before the get call.
  AudioUnitParameterValue outValue;
} AudioUnitParameterValueFromString;

// Describes one parameter that changes along with a meta parameter, the kind marked IsGlobalMeta
// or IsElementMeta. Entries are 8 bytes, so a 24-byte answer lists three.
typedef struct AUDependentParameter
{
  AudioUnitScope mScope;
  AudioUnitParameterID mParameterID;
} AUDependentParameter;

typedef struct AudioUnitFrequencyResponseBin
{
  // Set by the caller in Hz; the unit fills in mMagnitude for the same bin.
  Float64 mFrequency;
  Float64 mMagnitude;
} AudioUnitFrequencyResponseBin;
// A full table takes 1024 x 16 = 16384 bytes. With fewer frequencies, a negative mFrequency marks
// the first unused bin.
CF_ENUM(UInt32){kNumberOfResponseFrequencies = 1024};

typedef struct AudioUnitParameterHistoryInfo
{
  // Together with the duration this gives the number of values to keep: 30 updates per second over
  // 10 seconds make 300.
  Float32 updatesPerSecond;
  Float32 historyDurationInSeconds;
} AudioUnitParameterHistoryInfo;

typedef struct AUHostVersionIdentifier
{
  // A unit that wants the name after the property call has to retain or copy it.
  CFStringRef hostName;
  UInt32 hostVersion;
} AUHostVersionIdentifier;

typedef struct AUInputSamplesInOutputCallbackStruct
{
  AUInputSamplesInOutputCallback inputToOutputCallback;
  void* userData;
} AUInputSamplesInOutputCallbackStruct;

// A parameter or a property of a unit, as the event listeners (AudioUnitUtilities.h) name them.
typedef struct AudioUnitParameter
{
  // The four fields identify a parameter only together, since the same ID may exist in several
  // scopes and elements. They fill 20 bytes and 4 bytes of padding follow, so compare field by
  // field: memcmp would also compare padding that may never have been set.
  AudioUnit mAudioUnit;
  AudioUnitParameterID mParameterID;
  AudioUnitScope mScope;
  AudioUnitElement mElement;
} AudioUnitParameter; // 24 bytes

typedef struct AudioUnitProperty
{
  AudioUnit mAudioUnit;
  // Sits at the same offset as mParameterID in AudioUnitParameter, so the bytes alone don't show
  // which struct is present; the code that passes one must also say which kind it is.
  AudioUnitPropertyID mPropertyID;
  AudioUnitScope mScope;
  AudioUnitElement mElement;
} AudioUnitProperty; // 24 bytes

CF_EXTERN_C_END
