// Stands in for AudioToolbox's MusicDevice.h: the music-device selectors, note types and method procs; leaves out the host's music-device calls (MusicDeviceMIDIEvent and the rest) and MIDI 2.0 event lists.
#pragma once

#include <AudioUnit/AUComponent.h>

CF_EXTERN_C_BEGIN

typedef UInt32 MusicDeviceInstrumentID;
typedef UInt32 MusicDeviceGroupID;
typedef UInt32 NoteInstanceID;
typedef AudioComponentInstance MusicDeviceComponent;

CF_ENUM(UInt32){
  kMusicNoteEvent_UseGroupInstrument = 0xFFFFFFFF,
  kMusicNoteEvent_Unused = 0xFFFFFFFF,
};

typedef struct MusicDeviceStdNoteParams
{
  UInt32 argCount; // 2
  Float32 mPitch;
  Float32 mVelocity;
} MusicDeviceStdNoteParams;

typedef struct NoteParamsControlValue
{
  AudioUnitParameterID mID;
  AudioUnitParameterValue mValue;
} NoteParamsControlValue;

// A variable-length record: argCount - 2 control values follow the pitch and velocity.
typedef struct MusicDeviceNoteParams
{
  UInt32 argCount;
  Float32 mPitch;
  Float32 mVelocity;
  NoteParamsControlValue mControls[1];
} MusicDeviceNoteParams;

CF_ENUM(SInt16){
  kMusicDeviceRange = 0x0100,
  kMusicDeviceMIDIEventSelect = 0x0101,
  kMusicDeviceSysExSelect = 0x0102,
  kMusicDevicePrepareInstrumentSelect = 0x0103,
  kMusicDeviceReleaseInstrumentSelect = 0x0104,
  kMusicDeviceStartNoteSelect = 0x0105,
  kMusicDeviceStopNoteSelect = 0x0106,
  kMusicDeviceMIDIEventListSelect = 0x0107,
};

// Methods, and their arguments through an entry point (see AUComponent.h; params[n] = unit):
//   MIDIEvent           4  inOffsetSampleFrame, inData2, inData1, inStatus
//   SysEx               2  inLength, inData
//   Prepare-/ReleaseInstrument 1  inInstrument
//   StartNote           5  inParams, inOffsetSampleFrame, outNoteInstanceID, inGroupID, inInstrument
//   StopNote            3  inOffsetSampleFrame, inNoteInstanceID, inGroupID
typedef OSStatus (*MusicDeviceMIDIEventProc)(void* self, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                                             UInt32 inOffsetSampleFrame);
typedef OSStatus (*MusicDeviceSysExProc)(void* self, const UInt8* inData, UInt32 inLength);
typedef OSStatus (*MusicDevicePrepareInstrumentProc)(void* self, MusicDeviceInstrumentID inInstrument);
typedef OSStatus (*MusicDeviceReleaseInstrumentProc)(void* self, MusicDeviceInstrumentID inInstrument);
typedef OSStatus (*MusicDeviceStartNoteProc)(void* self, MusicDeviceInstrumentID inInstrument,
                                             MusicDeviceGroupID inGroupID, NoteInstanceID* outNoteInstanceID,
                                             UInt32 inOffsetSampleFrame, const MusicDeviceNoteParams* inParams);
typedef OSStatus (*MusicDeviceStopNoteProc)(void* self, MusicDeviceGroupID inGroupID, NoteInstanceID inNoteInstanceID,
                                            UInt32 inOffsetSampleFrame);

CF_EXTERN_C_END
