// Stands in for AudioToolbox's AUComponent.h (macOS): the Audio Unit types, codes, statuses, selectors, method proc typedefs and the calls a host makes on a unit; leaves out the v3 bridging, the ComplexRender, Process and ProcessMultiple calls and the deprecated Carbon-only calls.
#pragma once

#include <AudioUnit/AudioComponent.h>
#include <CoreAudio/CoreAudioTypes.h>
#include <CoreFoundation/CFAvailability.h>
#include <MacTypes.h>

CF_EXTERN_C_BEGIN

typedef AudioComponentInstance AudioUnit;

typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
typedef Float32 AudioUnitParameterValue;

// Unit types and Apple's manufacturer code.
CF_ENUM(UInt32){
  kAudioUnitType_Output = 0x61756F75,            // 'auou'
  kAudioUnitType_MusicDevice = 0x61756D75,       // 'aumu'
  kAudioUnitType_MusicEffect = 0x61756D66,       // 'aumf'
  kAudioUnitType_FormatConverter = 0x61756663,   // 'aufc'
  kAudioUnitType_Effect = 0x61756678,            // 'aufx'
  kAudioUnitType_Mixer = 0x61756D78,             // 'aumx'
  kAudioUnitType_Panner = 0x6175706E,            // 'aupn'
  kAudioUnitType_Generator = 0x6175676E,         // 'augn'
  kAudioUnitType_OfflineEffect = 0x61756F6C,     // 'auol'
  kAudioUnitType_MIDIProcessor = 0x61756D69,     // 'aumi'
  kAudioUnitType_SpeechSynthesizer = 0x61757370, // 'ausp'
};

CF_ENUM(UInt32){kAudioUnitManufacturer_Apple = 0x6170706C /* 'appl' */};

typedef UInt32 AudioUnitRenderActionFlags;
CF_OPTIONS(UInt32){
  kAudioUnitRenderAction_PreRender = (1U << 2),       kAudioUnitRenderAction_PostRender = (1U << 3),
  kAudioUnitRenderAction_OutputIsSilence = (1U << 4), kAudioOfflineUnitRenderAction_Preflight = (1U << 5),
  kAudioOfflineUnitRenderAction_Render = (1U << 6),   kAudioOfflineUnitRenderAction_Complete = (1U << 7),
  kAudioUnitRenderAction_PostRenderError = (1U << 8), kAudioUnitRenderAction_DoNotCheckRenderArgs = (1U << 9),
};

// Audio Unit statuses.
CF_ENUM(OSStatus){
  kAudioUnitErr_InvalidProperty = -10879,
  kAudioUnitErr_InvalidParameter = -10878,
  kAudioUnitErr_InvalidElement = -10877,
  kAudioUnitErr_NoConnection = -10876,
  kAudioUnitErr_FailedInitialization = -10875,
  kAudioUnitErr_TooManyFramesToProcess = -10874,
  kAudioUnitErr_IllegalInstrument = -10873,
  kAudioUnitErr_InstrumentTypeNotFound = -10872,
  kAudioUnitErr_InvalidFile = -10871,
  kAudioUnitErr_UnknownFileType = -10870,
  kAudioUnitErr_FileNotSpecified = -10869,
  kAudioUnitErr_FormatNotSupported = -10868,
  kAudioUnitErr_Uninitialized = -10867,
  kAudioUnitErr_InvalidScope = -10866,
  kAudioUnitErr_PropertyNotWritable = -10865,
  kAudioUnitErr_CannotDoInCurrentContext = -10863,
  kAudioUnitErr_InvalidPropertyValue = -10851,
  kAudioUnitErr_PropertyNotInUse = -10850,
  kAudioUnitErr_Initialized = -10849,
  kAudioUnitErr_InvalidOfflineRender = -10848,
  kAudioUnitErr_Unauthorized = -10847,
  kAudioUnitErr_MIDIOutputBufferFull = -66753,
  kAudioUnitErr_RenderTimeout = -66745,
  kAudioUnitErr_ExtensionNotFound = -66744,
  kAudioUnitErr_InvalidParameterValue = -66743,
  kAudioUnitErr_InvalidFilePath = -66742,
  kAudioUnitErr_MissingKey = -66741,
};

typedef UInt32 AUParameterEventType;
CF_ENUM(UInt32){
  kParameterEvent_Immediate = 1,
  kParameterEvent_Ramped = 2,
};

// One scheduled parameter change, for AudioUnitScheduleParameters.
typedef struct AudioUnitParameterEvent
{
  AudioUnitScope scope;
  AudioUnitElement element;
  AudioUnitParameterID parameter;
  AUParameterEventType eventType;
  union
  {
    struct
    {
      SInt32 startBufferOffset;
      UInt32 durationInFrames;
      AudioUnitParameterValue startValue;
      AudioUnitParameterValue endValue;
    } ramp; // kParameterEvent_Ramped
    struct
    {
      UInt32 bufferOffset;
      AudioUnitParameterValue value;
    } immediate; // kParameterEvent_Immediate
  } eventValues;
} AudioUnitParameterEvent; // 32 bytes

// Supplies input to a unit, or (as a render notification) is told before and after each render.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames,
                                     AudioBufferList* ioData);

// Told that a property of inUnit changed.
typedef void (*AudioUnitPropertyListenerProc)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement);

typedef void (*AUInputSamplesInOutputCallback)(void* inRefCon, const AudioTimeStamp* inOutputTimeStamp,
                                               Float64 inInputSample, Float64 inNumberInputSamples);

// Selectors: the `what` of a ComponentParameters block and the argument of Lookup.
CF_ENUM(SInt16){
  kAudioUnitRange = 0x0000,
  kAudioUnitInitializeSelect = 0x0001,
  kAudioUnitUninitializeSelect = 0x0002,
  kAudioUnitGetPropertyInfoSelect = 0x0003,
  kAudioUnitGetPropertySelect = 0x0004,
  kAudioUnitSetPropertySelect = 0x0005,
  kAudioUnitGetParameterSelect = 0x0006,
  kAudioUnitSetParameterSelect = 0x0007,
  kAudioUnitResetSelect = 0x0009,
  kAudioUnitAddPropertyListenerSelect = 0x000A,
  kAudioUnitRemovePropertyListenerSelect = 0x000B,
  kAudioUnitRenderSelect = 0x000E,
  kAudioUnitAddRenderNotifySelect = 0x000F,
  kAudioUnitRemoveRenderNotifySelect = 0x0010,
  kAudioUnitScheduleParametersSelect = 0x0011,
  kAudioUnitRemovePropertyListenerWithUserDataSelect = 0x0012,
  kAudioUnitComplexRenderSelect = 0x0013,
  kAudioUnitProcessSelect = 0x0014,
  kAudioUnitProcessMultipleSelect = 0x0015,
};

// The methods behind the selectors. Through the factory road the host casts what Lookup
// returns to these types and calls them with the interface as self. Through an entry point
// (Components.h) the same arguments, self left out, arrive in a ComponentParameters block,
// last argument first; the instance follows them:
//
//   selector                          n  params[0] ... params[n-1]                      params[n]
//   Initialize, Uninitialize          0  -                                               unit
//   GetPropertyInfo                   5  outWritable, outDataSize, inElement, inScope, inID   unit
//   GetProperty                       5  ioDataSize, outData, inElement, inScope, inID        unit
//   SetProperty                       5  inDataSize, inData, inElement, inScope, inID         unit
//   GetParameter                      4  outValue, inElement, inScope, inID                   unit
//   SetParameter                      5  inBufferOffsetInFrames, inValue, inElement, inScope, inID  unit
//   Reset                             2  inElement, inScope                              unit
//   AddPropertyListener               3  inProcUserData, inProc, inID                    unit
//   RemovePropertyListener            2  inProc, inID                                    unit
//   RemovePropertyListenerWithUserData 3 inProcUserData, inProc, inID                    unit
//   AddRenderNotify, RemoveRenderNotify 2 inProcUserData, inProc                         unit
//   ScheduleParameters                2  inNumParamEvents, inParameterEvent              unit
//   Render                            5  ioData, inNumberFrames, inOutputBusNumber, inTimeStamp, ioActionFlags  unit
//   Process                           4  ioData, inNumberFrames, inTimeStamp, ioActionFlags   unit
//   ProcessMultiple                   7  ioOutputBufferLists, inNumberOutputBufferLists, inInputBufferLists,
//                                        inNumberInputBufferLists, inNumberFrames, inTimeStamp, ioActionFlags  unit
// (MusicDevice.h lists the music-device selectors.)
typedef OSStatus (*AudioUnitInitializeProc)(void* self);
typedef OSStatus (*AudioUnitUninitializeProc)(void* self);
typedef OSStatus (*AudioUnitGetPropertyInfoProc)(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                                 AudioUnitElement elem, UInt32* outDataSize, Boolean* outWritable);
typedef OSStatus (*AudioUnitGetPropertyProc)(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                             AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
typedef OSStatus (*AudioUnitSetPropertyProc)(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                             AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
typedef OSStatus (*AudioUnitAddPropertyListenerProc)(void* self, AudioUnitPropertyID prop,
                                                     AudioUnitPropertyListenerProc proc, void* userData);
typedef OSStatus (*AudioUnitRemovePropertyListenerProc)(void* self, AudioUnitPropertyID prop,
                                                        AudioUnitPropertyListenerProc proc);
typedef OSStatus (*AudioUnitRemovePropertyListenerWithUserDataProc)(void* self, AudioUnitPropertyID prop,
                                                                    AudioUnitPropertyListenerProc proc, void* userData);
typedef OSStatus (*AudioUnitAddRenderNotifyProc)(void* self, AURenderCallback proc, void* userData);
typedef OSStatus (*AudioUnitRemoveRenderNotifyProc)(void* self, AURenderCallback proc, void* userData);
typedef OSStatus (*AudioUnitScheduleParametersProc)(void* self, const AudioUnitParameterEvent* events,
                                                    UInt32 numEvents);
typedef OSStatus (*AudioUnitResetProc)(void* self, AudioUnitScope inScope, AudioUnitElement inElement);
typedef OSStatus (*AudioUnitComplexRenderProc)(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                               const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                                               UInt32 inNumberOfPackets, UInt32* outNumberOfPackets,
                                               AudioStreamPacketDescription* outPacketDescriptions,
                                               AudioBufferList* ioData, void* outMetadata, UInt32* outMetadataByteSize);
typedef OSStatus (*AudioUnitProcessProc)(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                         const AudioTimeStamp* inTimeStamp, UInt32 inNumberFrames,
                                         AudioBufferList* ioData);
typedef OSStatus (*AudioUnitProcessMultipleProc)(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                                 const AudioTimeStamp* inTimeStamp, UInt32 inNumberFrames,
                                                 UInt32 inNumberInputBufferLists,
                                                 const AudioBufferList** inInputBufferLists,
                                                 UInt32 inNumberOutputBufferLists,
                                                 AudioBufferList** ioOutputBufferLists);
typedef OSStatus (*AudioUnitGetParameterProc)(void* inComponentStorage, AudioUnitParameterID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement,
                                              AudioUnitParameterValue* outValue);
typedef OSStatus (*AudioUnitSetParameterProc)(void* inComponentStorage, AudioUnitParameterID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement,
                                              AudioUnitParameterValue inValue, UInt32 inBufferOffsetInFrames);
typedef OSStatus (*AudioUnitRenderProc)(void* inComponentStorage, AudioUnitRenderActionFlags* ioActionFlags,
                                        const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                                        UInt32 inNumberFrames, AudioBufferList* ioData);

// The host's calls. Each dispatches to the unit's method for the selector: through the
// factory road, Lookup(selector) called with the interface as self; through the entry road,
// the entry point with a ComponentParameters block built as above and the instance's
// storage. A NULL unit gives kAudio_ParamError, a disposed one badComponentInstance (as far
// as its memory still says so: do not call a disposed unit); a selector the unit does not
// serve gives badComponentSelector (Lookup returned NULL) or whatever the entry answers.
// Apart from the noted substitutions, arguments are passed through unchanged.

// [any-thread, one caller per object]
CF_EXPORT OSStatus AudioUnitInitialize(AudioUnit inUnit);

// [any-thread, one caller per object]
CF_EXPORT OSStatus AudioUnitUninitialize(AudioUnit inUnit);

// outDataSize and outWritable may be NULL: the unit then writes into locals of the call.
// [any-thread, one caller per object]
CF_EXPORT OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                            AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable);

// A NULL ioDataSize gives kAudio_ParamError without a call.
// [any-thread, one caller per object]
CF_EXPORT OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                        AudioUnitElement inElement, void* outData, UInt32* ioDataSize);

// [any-thread, one caller per object]
CF_EXPORT OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                        AudioUnitElement inElement, const void* inData, UInt32 inDataSize);

// [any-thread, one caller per object]
CF_EXPORT OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                AudioUnitPropertyListenerProc inProc, void* inProcUserData);

// Deprecated on Apple's platform; kept for hosts and units that still use it.
// [any-thread, one caller per object]
CF_EXPORT OSStatus AudioUnitRemovePropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                   AudioUnitPropertyListenerProc inProc);

// [any-thread, one caller per object]
CF_EXPORT OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                               AudioUnitPropertyListenerProc inProc,
                                                               void* inProcUserData);

// [any-thread, one caller per object]
CF_EXPORT OSStatus AudioUnitAddRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData);

// [any-thread, one caller per object]
CF_EXPORT OSStatus AudioUnitRemoveRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData);

// [audio-thread]
CF_EXPORT OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement, AudioUnitParameterValue* outValue) CF_NOEXCEPT;

// [audio-thread]
CF_EXPORT OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                         UInt32 inBufferOffsetInFrames) CF_NOEXCEPT;

// [audio-thread]
CF_EXPORT OSStatus AudioUnitScheduleParameters(AudioUnit inUnit, const AudioUnitParameterEvent* inParameterEvent,
                                               UInt32 inNumParamEvents) CF_NOEXCEPT;

// [audio-thread]
CF_EXPORT OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                                   const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                                   AudioBufferList* ioData) CF_NOEXCEPT;

// [any-thread, one caller per object]
CF_EXPORT OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement);

CF_EXTERN_C_END
