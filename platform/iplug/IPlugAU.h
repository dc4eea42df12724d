// Stands in for iPlug2's IPlugAU: the Audio Unit (version 2) wrapper a plug-in class derives
// from: its method entry points, its Component Manager entry, properties, parameters, render,
// the class-info state, latency and the editor's view factory. MIDI, offline rendering, host
// callbacks (tempo/transport) and channel layouts are left out.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>
#include <CoreServices/CoreServices.h>

#include "CallbackTable.h"
#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"
#include "RenderGate.h"

namespace iplug
{

class IPlugAU;

/** Creates the plug-in: constructed in `memory` when given, else on the heap. Declared by the
 *  platform, defined by the plug-in. [host-thread] */
IPlugAU* MakePlug(void* memory);

class IPlugAU : public IPlugAPIBase, public IPlugProcessor
{
public:
  /** The private property through which the view factory finds the plug-in object. */
  static constexpr AudioUnitPropertyID kIPlugObjectPropertyID = 0xFFFFFF9B;
  /** Where the plug-in object lies in the factory's block. */
  static constexpr size_t kFactoryBlockPlugOffset = 64;

  /** Builds the whole platform side from the configuration, which need only live during the
   *  call: parameters, one preset slot per configured preset, identity, editor size and limits,
   *  channel configurations, latency, rate 48000, maximum block 512, and the 20 ms timer.
   *  [host-thread] */
  IPlugAU(const InstanceInfo& info, const Config& config);
  ~IPlugAU() override;

  /** The Cocoa view-factory class named at creation. */
  const char* GetCocoaViewFactoryClassName() const noexcept { return mCocoaViewFactoryClassName.Get(); }

  /** The host's handle for this instance, given back to the host in every notification. */
  ComponentInstance mCI = nullptr;

  // ---- the processor's latency, reported to the host

  /** Stores the value, then calls the host's latency listeners, so that they read the new one.
   *  [any-thread, real-time safe] */
  void SetLatency(int latency) noexcept override;

  // ---- the host's view of the editor's changes [main-thread]

  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;

  // ---- method entry points, as the factory's Lookup hands them out; `self` is the factory
  //      block, the plug-in lies at kFactoryBlockPlugOffset in it.

  static OSStatus AUMethodInitialize(void* self);
  static OSStatus AUMethodUninitialize(void* self);
  static OSStatus AUMethodGetPropertyInfo(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                          AudioUnitElement elem, UInt32* outDataSize, Boolean* outWritable);
  static OSStatus AUMethodGetProperty(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                      AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
  static OSStatus AUMethodSetProperty(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                      AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
  static OSStatus AUMethodGetParameter(void* self, AudioUnitParameterID param, AudioUnitScope scope,
                                       AudioUnitElement elem, AudioUnitParameterValue* value);
  static OSStatus AUMethodSetParameter(void* self, AudioUnitParameterID param, AudioUnitScope scope,
                                       AudioUnitElement elem, AudioUnitParameterValue value, UInt32 bufferOffset);
  static OSStatus AUMethodReset(void* self, AudioUnitScope scope, AudioUnitElement elem);
  static OSStatus AUMethodAddPropertyListener(void* self, AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc,
                                              void* userData);
  static OSStatus AUMethodRemovePropertyListener(void* self, AudioUnitPropertyID prop,
                                                 AudioUnitPropertyListenerProc proc);
  static OSStatus AUMethodRemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID prop,
                                                             AudioUnitPropertyListenerProc proc, void* userData);
  static OSStatus AUMethodRender(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                 const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                                 AudioBufferList* ioData);
  static OSStatus AUMethodAddRenderNotify(void* self, AURenderCallback proc, void* userData);
  static OSStatus AUMethodRemoveRenderNotify(void* self, AURenderCallback proc, void* userData);
  static OSStatus AUMethodScheduleParameters(void* self, const AudioUnitParameterEvent* events, UInt32 numEvents);

  /** The older Component Manager entry: open creates the plug-in on the heap (MakePlug), close
   *  deletes it, the Audio Unit selectors reach the same work as the method entry points.
   *  `pPlug` is the instance storage: the plug-in object after open. [any-thread, the
   *  render selector on the audio thread, the others on a host thread] */
  static OSStatus IPlugAUEntry(ComponentParameters* params, void* pPlug);

  /** Marks every bus unconnected and forgets the input connections. [host-thread] */
  void ClearConnections();

  // ---- the work behind the entry points

  OSStatus DoInitialize();
  OSStatus DoUninitialize();
  OSStatus GetPropertyInfo(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem, UInt32* outDataSize,
                           Boolean* outWritable);
  OSStatus GetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem, void* outData,
                       UInt32* ioDataSize);
  OSStatus SetProperty(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem, const void* inData,
                       UInt32 inDataSize);
  /** [any-thread, real-time safe] */
  OSStatus GetParamProc(AudioUnitParameterID param, AudioUnitScope scope, AudioUnitElement elem,
                        AudioUnitParameterValue* value) noexcept;
  /** [any-thread, real-time safe] */
  OSStatus SetParamProc(AudioUnitParameterID param, AudioUnitScope scope, AudioUnitElement elem,
                        AudioUnitParameterValue value, UInt32 bufferOffset) noexcept;
  OSStatus DoReset();
  OSStatus AddPropertyListener(AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc, void* userData);
  OSStatus RemovePropertyListener(AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc, bool matchUserData,
                                  void* userData);
  /** Renders one slice, or refuses it with a status, which the last-render-error property then
   *  reads; a render of the unit from inside its own render is refused and leaves the property
   *  to the render in progress. [audio-thread, real-time safe] */
  OSStatus DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                    UInt32 inOutputBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData) noexcept;
  OSStatus AddRenderNotify(AURenderCallback proc, void* userData);
  OSStatus RemoveRenderNotify(AURenderCallback proc, void* userData);
  /** [any-thread, real-time safe] */
  OSStatus DoScheduleParameters(const AudioUnitParameterEvent* events, UInt32 numEvents) noexcept;

  /** The class-info dictionary (caller releases), and its restore. [host-thread] */
  CFDictionaryRef GetState();
  OSStatus SetState(CFPropertyListRef state);

  bool IsInitialized() const noexcept { return mActive.load(std::memory_order_relaxed); }

private:
  /** A bus's channel count: set on a host thread under the gate, read by the render and by
   *  other host threads (the stream-format property) outside it, so held whole. */
  struct BusFormat
  {
    UInt32 Channels() const noexcept { return nChannels.load(std::memory_order_relaxed); }
    void SetChannels(UInt32 n) noexcept { nChannels.store(n, std::memory_order_relaxed); }

    std::atomic<UInt32> nChannels{2};
  };

  /** The input's one source, the callback or the connection the host set last; neither while
   *  the input is unconnected. Set on host threads under the gate, which keeps the setters
   *  apart and the renders out; host threads read it at any time, so a sequence count lets a
   *  reader retry a read that overlapped a set. */
  class InputSource
  {
  public:
    struct Record
    {
      AURenderCallbackStruct callback{nullptr, nullptr};
      AudioUnitConnection connection{nullptr, 0, 0};
    };

    /** [host-thread, under the gate] */
    void Set(const Record& record) noexcept;
    /** The record as one set left it; retries while a set is under way. [any-thread] */
    Record Read() const noexcept;
    /** The record, read once: the gate keeps every set away from a render inside it.
     *  [audio-thread, inside the gate] */
    Record ReadInRender() const noexcept { return Load(); }

  private:
    Record Load() const noexcept;

    std::atomic<unsigned> mSequence{0}; // odd while a set is under way
    std::atomic<AURenderCallback> mProc{nullptr};
    std::atomic<void*> mRefCon{nullptr};
    std::atomic<AudioUnit> mSource{nullptr};
    std::atomic<UInt32> mSourceOutput{0};
    std::atomic<UInt32> mDestInput{0};
  };

  /** The output buffers the unit lends a host that passes none (null data): channel-major,
   *  the maximum frames per channel. A render the gate turns away lends them too, for its
   *  silence, while a host thread may be replacing them for a new maximum: so they are replaced
   *  whole, and the old ones are freed once no render is still writing into them. */
  class LentOutput
  {
    struct Buffers;

  public:
    LentOutput() = default;
    ~LentOutput();
    LentOutput(const LentOutput&) = delete;
    LentOutput& operator=(const LentOutput&) = delete;

    /** Replaces the buffers, then waits for the renders still writing into the old ones (a
     *  few stores each) and frees them. [host-thread, under the gate] */
    void Resize(size_t frames, size_t channels);

    /** One render's hold on the buffers, taken when it lends the first. [audio-thread] */
    class Use
    {
    public:
      explicit Use(LentOutput& output) noexcept
        : mOutput(output)
      {
      }
      ~Use();
      Use(const Use&) = delete;
      Use& operator=(const Use&) = delete;

      /** Channel `c` for `frames` frames; null when the buffers have no room for it. */
      float* Channel(UInt32 c, UInt32 frames) noexcept;

    private:
      LentOutput& mOutput;
      Buffers* mBuffers = nullptr;
    };

  private:
    std::atomic<Buffers*> mBuffers{nullptr};
    std::atomic<unsigned> mUsers{0};
  };

  /** A user preset the host made the present preset: its (negative) number and its name, which
   *  is retained while it is kept. Set and read on host threads, under its own lock. */
  class UserPreset
  {
  public:
    UserPreset() = default;
    ~UserPreset();
    UserPreset(const UserPreset&) = delete;
    UserPreset& operator=(const UserPreset&) = delete;

    /** Keeps `name` (retained) and `number`, releasing the name kept before; null keeps none. */
    void Set(SInt32 number, CFStringRef name) noexcept;
    /** With a user preset kept: true, its number, and its name retained for the caller. */
    bool Get(SInt32& number, CFStringRef& name) const noexcept;

  private:
    mutable std::mutex mMutex;
    SInt32 mNumber = -1;
    CFStringRef mName = nullptr;
  };

  /** Room for a non-interleaved list of up to two channels. */
  struct BufferList2
  {
    UInt32 mNumberBuffers;
    AudioBuffer mBuffers[2];
  };

  static IPlugAU* FromBlock(void* self) noexcept;
  void NotifyPropertyListeners(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem) noexcept;
  void SendParameterEvent(AudioUnitEventType type, int paramIdx, double normalizedValue);
  OSStatus RenderInGate(const RenderGate::Render& render, AudioUnitRenderActionFlags* ioActionFlags,
                        const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                        AudioBufferList* ioData) noexcept;
  OSStatus PullInput(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                     UInt32 nFrames) noexcept;
  void UpdateConnections() noexcept;
  void ResizeBuffers(int blockSize);
  void StreamFormat(AudioUnitScope scope, AudioStreamBasicDescription& asbd) const noexcept;

  WDL_String mCocoaViewFactoryClassName;
  RenderGate mGate;
  std::atomic<bool> mActive{false};
  std::atomic<bool> mBypassProperty{false};
  BusFormat mIn;
  BusFormat mOut;
  InputSource mInput;
  std::vector<float> mInputStorage; // channel-major, max frames per channel
  LentOutput mLentOutput;
  std::atomic<OSStatus> mLastRenderError{noErr}; // written by the render only
  BufferList2 mInputList{};
  CallbackTable<AudioUnitPropertyListenerProc> mPropertyListeners;
  CallbackTable<AURenderCallback> mRenderNotify;
  UserPreset mUserPreset;
};

} // namespace iplug
