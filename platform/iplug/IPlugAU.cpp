// The Audio Unit wrapper: lifecycle, parameters, render, listeners and the older entry point.
// Properties and the class-info state are in IPlugAUProperties.cpp.
#include "IPlugAU.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <thread>

namespace iplug
{

namespace
{

/** Whether every sample of the channels is zero, of either sign. */
bool AllZero(float* const* channels, UInt32 nChannels, UInt32 nFrames) noexcept
{
  // Negative zero compares equal to zero, while a NaN compares unequal and so counts as sound.
  // With no channels or no frames the answer is true.
  for (UInt32 c = 0; c < nChannels; ++c)
    for (UInt32 i = 0; i < nFrames; ++i)
      if (channels[c][i] != 0.f)
        return false;
  return true;
}

} // namespace

// ---- lifecycle

IPlugAU::IPlugAU(const InstanceInfo& info, const Config& config)
  : IPlugAPIBase(config)
  , IPlugProcessor(config)
  , mCocoaViewFactoryClassName(info.mCocoaViewFactoryClassName.Get())
{
  // Both buses start at the widest configured count. The buffer list and the pointer arrays used
  // in a render have room for two channels, so a configuration must not exceed two per bus.
  mIn.SetChannels(static_cast<UInt32>(MaxNChannels(kInput)));
  mOut.SetChannels(static_cast<UInt32>(MaxNChannels(kOutput)));
  // Must run before the first render: the lent buffers start out null, and
  // LentOutput::Use::Channel reads through that pointer without checking it.
  ResizeBuffers(GetBlockSize());
  UpdateConnections();
}

IPlugAU::~IPlugAU() = default;

IPlugAU* IPlugAU::FromBlock(void* self) noexcept
{
  // The object lies 64 bytes into the factory's block. IPlugAUEntry is handed the object itself,
  // so its pointer must not come through here.
  return reinterpret_cast<IPlugAU*>(static_cast<char*>(self) + kFactoryBlockPlugOffset);
}

// Sizes both sets of buffers for the widest bus, so a later change of channel count needs no new
// memory. With 512 frames and two inputs the input storage is 1024 floats, channel 1 starting at
// index 512.
void IPlugAU::ResizeBuffers(int blockSize)
{
  const auto n = static_cast<size_t>(blockSize);
  mInputStorage.assign(n * static_cast<size_t>(MaxNChannels(kInput)), 0.f);
  mLentOutput.Resize(n, static_cast<size_t>(MaxNChannels(kOutput)));
  // PullInput uses the block size as its stride into the input storage, so the two must change
  // together. Once renders can run, call this only with the gate held.
  SetBlockSize(blockSize);
}

// ---- the input's source and the lent output buffers

// The fields are stored with release and loaded with acquire (plain moves on x86-64), so a
// reader that sees any field of a set also sees the odd count that set stored before it, and
// the count it checks last then tells it to retry. No fence: ThreadSanitizer does not follow
// fences.
void IPlugAU::InputSource::Set(const Record& record) noexcept
{
  // A relaxed load is enough because the gate allows one setter at a time. From a count of 4, the
  // set stores 5 while the fields change and 6 when they are complete.
  const unsigned sequence = mSequence.load(std::memory_order_relaxed);
  mSequence.store(sequence + 1, std::memory_order_relaxed);
  mProc.store(record.callback.inputProc, std::memory_order_release);
  mRefCon.store(record.callback.inputProcRefCon, std::memory_order_release);
  mSource.store(record.connection.sourceAudioUnit, std::memory_order_release);
  mSourceOutput.store(record.connection.sourceOutputNumber, std::memory_order_release);
  mDestInput.store(record.connection.destInputNumber, std::memory_order_release);
  mSequence.store(sequence + 2, std::memory_order_release);
}

IPlugAU::InputSource::Record IPlugAU::InputSource::Read() const noexcept
{
  for (;;)
  {
    // The even count is taken before the fields and compared after them. If it still matches, no
    // set touched the record in between; otherwise the copy may mix two sources and is thrown
    // away.
    const unsigned before = mSequence.load(std::memory_order_acquire);
    if ((before & 1) == 0)
    {
      const Record record = Load();
      if (mSequence.load(std::memory_order_relaxed) == before)
        return record;
    }
    // An odd or changed count means a setter is at work, so give it the processor before trying
    // again. The number of retries has no bound, which is why the render uses ReadInRender
    // instead.
    std::this_thread::yield();
  }
}

IPlugAU::InputSource::Record IPlugAU::InputSource::Load() const noexcept
{
  // Each field is loaded on its own, so the record is whole only if the caller rules out a set
  // during the loads: Read by the count, ReadInRender by the gate.
  return Record{{mProc.load(std::memory_order_acquire), mRefCon.load(std::memory_order_acquire)},
                {mSource.load(std::memory_order_acquire), mSourceOutput.load(std::memory_order_acquire),
                 mDestInput.load(std::memory_order_acquire)}};
}

// The sizes travel with the samples behind one pointer, so a render can't pair the new dimensions
// with the old memory.
struct IPlugAU::LentOutput::Buffers
{
  size_t frames; // per channel
  size_t channels;
  std::unique_ptr<float[]> samples;
};

// Nothing is waited for here, so every render must have ended before the unit is destroyed.
IPlugAU::LentOutput::~LentOutput() { delete mBuffers.load(std::memory_order_relaxed); }

void IPlugAU::LentOutput::Resize(size_t frames, size_t channels)
{
  // The new set is allocated, zeroed, before the old one is replaced. If the allocation throws,
  // the current buffers stay in use.
  auto next = std::make_unique<Buffers>(Buffers{frames, channels, std::make_unique<float[]>(frames * channels)});
  // The old set is owned from here and freed when the function returns, after the wait below has
  // seen no users. Leaving before that wait would free memory a render may still be writing.
  const std::unique_ptr<Buffers> old(mBuffers.exchange(next.release(), std::memory_order_seq_cst));
  // A render that counted itself before the exchange may have the old buffers; one that counts
  // itself after it gets the new ones.
  while (mUsers.load(std::memory_order_seq_cst) != 0)
    std::this_thread::yield();
}

IPlugAU::LentOutput::Use::~Use()
{
  // Only a hold that lent a channel has counted itself. The release order makes its writes to the
  // buffers complete before Resize can see the count fall and free them.
  if (mBuffers)
    mOutput.mUsers.fetch_sub(1, std::memory_order_release);
}

float* IPlugAU::LentOutput::Use::Channel(UInt32 c, UInt32 frames) noexcept
{
  if (!mBuffers)
  {
    // The count must go up before the pointer is read. The other way round, Resize could swap the
    // buffers and see no users between the two steps, then free the set this render is about to
    // use.
    mOutput.mUsers.fetch_add(1, std::memory_order_seq_cst);
    // The pointer is kept for the rest of the hold, so all channels of one render come from the
    // same set and the render is counted once.
    mBuffers = mOutput.mBuffers.load(std::memory_order_seq_cst);
  }
  // With 512 frames and two channels, channel 1 starts at sample 512; a request for channel 2, or
  // for 600 frames, gets null. A refused request still leaves the hold counted until it ends.
  if (c >= mBuffers->channels || frames > mBuffers->frames)
    return nullptr;
  return mBuffers->samples.get() + c * mBuffers->frames;
}

void IPlugAU::UpdateConnections() noexcept
{
  // Every channel is disconnected first, then those in use are connected. With a maximum of two
  // and a mono bus, channel 1 thus ends up disconnected even if it was connected before.
  SetChannelConnections(kInput, 0, MaxNChannels(kInput), false);
  SetChannelConnections(kOutput, 0, MaxNChannels(kOutput), false);
  SetChannelConnections(kInput, 0, static_cast<int>(mIn.Channels()), true);
  SetChannelConnections(kOutput, 0, static_cast<int>(mOut.Channels()), true);
}

void IPlugAU::ClearConnections()
{
  // The gate keeps renders out while the source and the connection flags change, so none can see
  // one cleared without the other.
  RenderGate::Reconfigure hold(mGate);
  mInput.Set({});
  SetChannelConnections(kInput, 0, MaxNChannels(kInput), false);
  SetChannelConnections(kOutput, 0, MaxNChannels(kOutput), false);
}

// Checks the channel pair, connects the channels and tells the plug-in it is active, all with the
// gate held. A refused call leaves the unit uninitialized.
OSStatus IPlugAU::DoInitialize()
{
  // Asked before the gate is taken: this thread would be reconfiguring the unit while still inside
  // its own render of it.
  if (mGate.IsRendering())
    return kAudioUnitErr_CannotDoInCurrentContext;
  RenderGate::Reconfigure hold(mGate);
  // A repeated initialize succeeds without running the reset and activation hooks again.
  if (IsInitialized())
    return noErr;
  if (!LegalIO(static_cast<int>(mIn.Channels()), static_cast<int>(mOut.Channels())))
    return kAudioUnitErr_FormatNotSupported;
  UpdateConnections();
  // The flag goes up before the hooks, so they find the unit initialized. Renders stay out until
  // the gate is released, so none processes audio between the flag and the end of OnActivate.
  mActive.store(true, std::memory_order_relaxed);
  OnParamReset(kReset);
  OnActivate(true);
  return noErr;
}

OSStatus IPlugAU::DoUninitialize()
{
  if (mGate.IsRendering())
    return kAudioUnitErr_CannotDoInCurrentContext;
  RenderGate::Reconfigure hold(mGate);
  // OnActivate(false) runs only to match an earlier activation; uninitializing an idle unit just
  // succeeds.
  if (IsInitialized())
  {
    mActive.store(false, std::memory_order_relaxed);
    OnActivate(false);
  }
  return noErr;
}

OSStatus IPlugAU::DoReset()
{
  if (mGate.IsRendering())
    return kAudioUnitErr_CannotDoInCurrentContext;
  RenderGate::Reconfigure hold(mGate);
  // The hook runs whether or not the unit is initialized, and the active flag is left as it was.
  OnReset();
  return noErr;
}

void IPlugAU::SetLatency(int latency) noexcept
{
  // Stored before the listeners hear of it, so that a listener reading the property gets the
  // new value.
  IPlugProcessor::SetLatency(latency);
  NotifyPropertyListeners(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
}

// ---- parameters

OSStatus IPlugAU::GetParamProc(AudioUnitParameterID param, AudioUnitScope scope, AudioUnitElement,
                               AudioUnitParameterValue* value) noexcept
{
  if (scope != kAudioUnitScope_Global)
    return kAudioUnitErr_InvalidProperty;
  // The element is ignored. The value goes out in the parameter's own range, not normalised, just
  // as SetParamProc takes it.
  const IParam* p = GetParam(static_cast<int>(param));
  if (!p)
    return kAudioUnitErr_InvalidParameter;
  if (!value)
    return kAudio_ParamError;
  *value = static_cast<AudioUnitParameterValue>(p->Value());
  return noErr;
}

OSStatus IPlugAU::SetParamProc(AudioUnitParameterID param, AudioUnitScope scope, AudioUnitElement,
                               AudioUnitParameterValue value, UInt32 bufferOffset) noexcept
{
  if (scope != kAudioUnitScope_Global)
    return kAudioUnitErr_InvalidProperty;
  IParam* p = GetParam(static_cast<int>(param));
  if (!p)
    return kAudioUnitErr_InvalidParameter;
  // A NaN would reach every processing target and smoother: refuse it. An infinity is clamped.
  if (std::isnan(value))
    return kAudioUnitErr_InvalidParameterValue;
  // From here the change can't fail. The parameter is set first, so OnParamChange finds the new
  // value, and the buffer offset is passed on for the plug-in to place the change within the
  // slice.
  const int idx = static_cast<int>(param);
  p->Set(static_cast<double>(value));
  OnParamChange(idx, kHost, static_cast<int>(bufferOffset));
  // The editor is sent the value read back after any clamping, not the raw argument.
  // InformHostOfParamChange is not called, so the host gets no echo of its own change.
  EnqueueParamChangeForUI(idx, p->Value());
  return noErr;
}

OSStatus IPlugAU::DoScheduleParameters(const AudioUnitParameterEvent* events, UInt32 numEvents) noexcept
{
  if (!events && numEvents > 0)
    return kAudio_ParamError;
  // A failed event does not stop the ones after it. If the second of three fails and the third
  // succeeds, all three are tried and the second's status is returned.
  OSStatus first = noErr;
  for (UInt32 i = 0; i < numEvents; ++i)
  {
    const AudioUnitParameterEvent& e = events[i];
    if (e.eventType != kParameterEvent_Immediate)
      continue; // ramps are not followed
    const OSStatus s = SetParamProc(e.parameter, e.scope, e.element, e.eventValues.immediate.value,
                                    e.eventValues.immediate.bufferOffset);
    if (first == noErr)
      first = s;
  }
  return first;
}

// The value argument is unused, since the event carries only the parameter's identity. A host that
// wants the value reads it through GetParamProc, so the parameter must be set before a
// value-change event is sent.
void IPlugAU::SendParameterEvent(AudioUnitEventType type, int paramIdx, double)
{
  AudioUnitEvent event{};
  event.mEventType = type;
  event.mArgument.mParameter.mAudioUnit = mCI;
  event.mArgument.mParameter.mParameterID = static_cast<AudioUnitParameterID>(paramIdx);
  event.mArgument.mParameter.mScope = kAudioUnitScope_Global;
  event.mArgument.mParameter.mElement = 0;
  AUEventListenerNotify(nullptr, nullptr, &event);
}

void IPlugAU::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  SendParameterEvent(kAudioUnitEvent_ParameterValueChange, paramIdx, normalizedValue);
}

void IPlugAU::BeginInformHostOfParamChange(int paramIdx)
{
  SendParameterEvent(kAudioUnitEvent_BeginParameterChangeGesture, paramIdx, 0.0);
}

void IPlugAU::EndInformHostOfParamChange(int paramIdx)
{
  SendParameterEvent(kAudioUnitEvent_EndParameterChangeGesture, paramIdx, 0.0);
}

// ---- listeners

OSStatus IPlugAU::AddPropertyListener(AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc, void* userData)
{
  if (!proc)
    return kAudio_ParamError;
  // The table's false result becomes a memory-full status, so a host can tell that its listener
  // was not kept.
  return mPropertyListeners.Add(prop, proc, userData) ? OSStatus{noErr} : OSStatus{kAudio_MemFullError};
}

OSStatus IPlugAU::RemovePropertyListener(AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc,
                                         bool matchUserData, void* userData)
{
  // The result is noErr whether or not a matching listener was found. Without matchUserData the
  // user data plays no part in the match.
  mPropertyListeners.Remove(prop, proc, matchUserData, userData);
  return noErr;
}

void IPlugAU::NotifyPropertyListeners(AudioUnitPropertyID prop, AudioUnitScope scope, AudioUnitElement elem) noexcept
{
  mPropertyListeners.ForEach(
    prop, [&](AudioUnitPropertyListenerProc proc, void* data) { proc(data, mCI, prop, scope, elem); });
}

OSStatus IPlugAU::AddRenderNotify(AURenderCallback proc, void* userData)
{
  if (!proc)
    return kAudio_ParamError;
  // The table type is keyed, which serves the property listeners; render callbacks need no key, so
  // all of them are kept, removed and called under 0.
  return mRenderNotify.Add(0, proc, userData) ? OSStatus{noErr} : OSStatus{kAudio_MemFullError};
}

OSStatus IPlugAU::RemoveRenderNotify(AURenderCallback proc, void* userData)
{
  mRenderNotify.Remove(0, proc, true, userData);
  return noErr;
}

// ---- render

OSStatus IPlugAU::PullInput(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                            UInt32 nFrames) noexcept
{
  // The stride is the maximum block, not this slice's length. With a maximum of 512, a 64-frame
  // slice still puts channel 1 at sample 512.
  const size_t stride = static_cast<size_t>(GetBlockSize());
  const UInt32 nIn = mIn.Channels();
  // The list is filled in afresh for each slice because the source may have replaced the pointers
  // and sizes during the last one.
  mInputList.mNumberBuffers = nIn;
  for (UInt32 c = 0; c < nIn; ++c)
    mInputList.mBuffers[c] = AudioBuffer{1, nFrames * static_cast<UInt32>(sizeof(float)), &mInputStorage[c * stride]};
  auto* list = reinterpret_cast<AudioBufferList*>(&mInputList);

  const InputSource::Record source = mInput.ReadInRender();
  OSStatus status;
  // A callback wins over a connection. Either is asked for this unit's slice with the same time
  // stamp and flags, and the 0 given to the callback is the input bus number.
  if (source.callback.inputProc)
    status = source.callback.inputProc(source.callback.inputProcRefCon, ioActionFlags, inTimeStamp, 0, nFrames, list);
  else if (source.connection.sourceAudioUnit)
    status = AudioUnitRender(source.connection.sourceAudioUnit, ioActionFlags, inTimeStamp,
                             source.connection.sourceOutputNumber, nFrames, list);
  else
    return kAudioUnitErr_NoConnection;

  // The source's own failure is passed on unchanged and so becomes the status of this unit's
  // render.
  if (status != noErr)
    return status;
  // The source may have handed back buffers of its own; they must be there and big enough.
  for (UInt32 c = 0; c < nIn; ++c)
    if (!mInputList.mBuffers[c].mData || mInputList.mBuffers[c].mDataByteSize < nFrames * sizeof(float))
      return kAudio_ParamError;
  return noErr;
}

OSStatus IPlugAU::DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                           UInt32 inOutputBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData) noexcept
{
  // A render of this unit from inside its own render on this thread (its input pulled through
  // a cycle of connections back to it, or a callback that renders it) would recurse without
  // end. It is refused as a call the unit cannot take in this context, before it touches
  // anything, so the render in progress carries on as if it had not been made; that render
  // reports its own outcome.
  if (mGate.IsRendering())
    return kAudioUnitErr_CannotDoInCurrentContext;

  // Entering can fail while another thread reconfigures the unit. The render then goes on to a
  // silent slice instead of waiting, and RenderInGate tells the cases apart through Entered.
  RenderGate::Render render(mGate);
  const OSStatus status = RenderInGate(render, ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData);
  // The last-render-error property reads the status of the latest render, noErr once one
  // succeeds; its listeners hear each change, on this thread, as the latency's do. A run of
  // renders that fail alike (a unit left unconnected) is heard once.
  if (mLastRenderError.load(std::memory_order_relaxed) != status)
  {
    mLastRenderError.store(status, std::memory_order_relaxed);
    NotifyPropertyListeners(kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0);
  }
  return status;
}

OSStatus IPlugAU::RenderInGate(const RenderGate::Render& render, AudioUnitRenderActionFlags* ioActionFlags,
                               const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                               AudioBufferList* ioData) noexcept
{
  if (inOutputBusNumber != 0)
    return kAudioUnitErr_InvalidElement;
  if (!ioData)
    return kAudio_ParamError;

  // A host may pass no flags or no time stamp. Local values take their place, so the code below,
  // the input source and the render callbacks are given valid pointers.
  AudioUnitRenderActionFlags noFlags = 0;
  if (!ioActionFlags)
    ioActionFlags = &noFlags;
  const AudioTimeStamp zeroTime{};
  if (!inTimeStamp)
    inTimeStamp = &zeroTime;

  // Nothing is held yet: the hold starts at the first Channel call and lasts until this function
  // returns. Where the gate was not entered, it alone stops a resize from freeing the buffers.
  LentOutput::Use lent(mLentOutput);
  if (!render.Entered())
  {
    // The unit is being reconfigured on another thread: this slice is silent, in the host's
    // buffers or in the unit's own.
    for (UInt32 b = 0; b < ioData->mNumberBuffers; ++b)
    {
      AudioBuffer& buf = ioData->mBuffers[b];
      // A host buffer is cleared no further than its own size. For 512 frames, which need 2048
      // bytes, a 1024-byte buffer has just its 1024 bytes zeroed.
      size_t bytes = std::min<size_t>(buf.mDataByteSize, inNumberFrames * sizeof(float));
      if (!buf.mData)
      {
        buf.mData = lent.Channel(b, inNumberFrames);
        // With two output channels, a failure at buffer 0 or 1 can only be the frame count, since
        // the channel exists; a failure at buffer 2 means the host passed too many buffers.
        if (!buf.mData) // more frames than the maximum (old or new), or more buffers than channels
          return b < static_cast<UInt32>(MaxNChannels(kOutput)) ? OSStatus{kAudioUnitErr_TooManyFramesToProcess}
                                                                : OSStatus{kAudio_ParamError};
        bytes = inNumberFrames * sizeof(float);
        buf.mDataByteSize = static_cast<UInt32>(bytes);
      }
      std::memset(buf.mData, 0, bytes);
    }
    *ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
  }

  // Checked after the gate, so a slice that falls during reconfiguration is silent rather than an
  // error, whatever the active flag says.
  if (!IsInitialized())
    return kAudioUnitErr_Uninitialized;
  // The storage holds this many frames per channel. With a maximum of 512, a slice of 600 would
  // run past the end of each channel's part.
  if (inNumberFrames > static_cast<UInt32>(GetBlockSize()))
    return kAudioUnitErr_TooManyFramesToProcess;
  const UInt32 nIn = mIn.Channels(), nOut = mOut.Channels();
  if (ioData->mNumberBuffers != nOut)
    return kAudio_ParamError;
  for (UInt32 c = 0; c < nOut; ++c)
  {
    const AudioBuffer& buf = ioData->mBuffers[c];
    // Buffers are one channel each, not interleaved. A null pointer passes, whatever its size
    // field says, because the unit lends its own memory for it further down.
    if (buf.mData && (buf.mNumberChannels != 1 || buf.mDataByteSize < inNumberFrames * sizeof(float)))
      return kAudio_ParamError;
  }

  mRenderNotify.ForEach(0, [&](AURenderCallback proc, void* data) {
    // Each callback gets its own copy of the flags, so what one writes there reaches neither the
    // next callback nor the host. Buffers the host left null are still null at this point.
    AudioUnitRenderActionFlags flags = *ioActionFlags | kAudioUnitRenderAction_PreRender;
    proc(data, &flags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData);
  });

  // The input is pulled before any output memory is lent, so a failed pull leaves the host's null
  // pointers as they were.
  if (const OSStatus status = PullInput(ioActionFlags, inTimeStamp, inNumberFrames); status != noErr)
    return status;

  float* inputs[2] = {};
  float* outputs[2] = {};
  for (UInt32 c = 0; c < nIn; ++c)
    inputs[c] = static_cast<float*>(mInputList.mBuffers[c].mData);
  for (UInt32 c = 0; c < nOut; ++c)
  {
    AudioBuffer& buf = ioData->mBuffers[c];
    if (!buf.mData)
    {
      buf.mData = lent.Channel(c, inNumberFrames); // has room: the frames and channels are checked
      // The host learns the size of a lent buffer from this field: 512 frames give 2048 bytes.
      buf.mDataByteSize = inNumberFrames * static_cast<UInt32>(sizeof(float));
    }
    outputs[c] = static_cast<float*>(buf.mData);
  }
  AttachBuffers(kInput, 0, static_cast<int>(nIn), inputs);
  AttachBuffers(kOutput, 0, static_cast<int>(nOut), outputs);

  // Bypass takes effect only here, after the pull, so the input source is still asked for every
  // slice and moves on in time with the host.
  if (mBypassProperty.load(std::memory_order_relaxed))
    PassThroughBuffers(0.f, static_cast<int>(inNumberFrames));
  else
    ProcessBuffers(0.f, static_cast<int>(inNumberFrames));

  // The flags came back from the input source, which may have called its own output silent;
  // on return they describe this unit's output, which carries the latency and the filters' tails.
  if ((*ioActionFlags & kAudioUnitRenderAction_OutputIsSilence) && !AllZero(outputs, nOut, inNumberFrames))
    *ioActionFlags &= ~kAudioUnitRenderAction_OutputIsSilence;

  // These callbacks run after the silence flag is settled and the null buffers are filled in, so
  // they see the slice as the host will get it.
  mRenderNotify.ForEach(0, [&](AURenderCallback proc, void* data) {
    AudioUnitRenderActionFlags flags = *ioActionFlags | kAudioUnitRenderAction_PostRender;
    proc(data, &flags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData);
  });
  return noErr;
}

// ---- method entry points

OSStatus IPlugAU::AUMethodInitialize(void* self) { return FromBlock(self)->DoInitialize(); }
OSStatus IPlugAU::AUMethodUninitialize(void* self) { return FromBlock(self)->DoUninitialize(); }

OSStatus IPlugAU::AUMethodGetPropertyInfo(void* self, AudioUnitPropertyID prop, AudioUnitScope scope,
                                          AudioUnitElement elem, UInt32* outDataSize, Boolean* outWritable)
{
  return FromBlock(self)->GetPropertyInfo(prop, scope, elem, outDataSize, outWritable);
}

OSStatus IPlugAU::AUMethodGetProperty(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                      AudioUnitElement inElement, void* outData, UInt32* ioDataSize)
{
  return FromBlock(self)->GetProperty(inID, inScope, inElement, outData, ioDataSize);
}

OSStatus IPlugAU::AUMethodSetProperty(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                      AudioUnitElement inElement, const void* inData, UInt32 inDataSize)
{
  return FromBlock(self)->SetProperty(inID, inScope, inElement, inData, inDataSize);
}

OSStatus IPlugAU::AUMethodGetParameter(void* self, AudioUnitParameterID param, AudioUnitScope scope,
                                       AudioUnitElement elem, AudioUnitParameterValue* value)
{
  return FromBlock(self)->GetParamProc(param, scope, elem, value);
}

OSStatus IPlugAU::AUMethodSetParameter(void* self, AudioUnitParameterID param, AudioUnitScope scope,
                                       AudioUnitElement elem, AudioUnitParameterValue value, UInt32 bufferOffset)
{
  return FromBlock(self)->SetParamProc(param, scope, elem, value, bufferOffset);
}

// The scope and element are ignored: a reset of any part resets the whole unit.
OSStatus IPlugAU::AUMethodReset(void* self, AudioUnitScope, AudioUnitElement) { return FromBlock(self)->DoReset(); }

OSStatus IPlugAU::AUMethodAddPropertyListener(void* self, AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc,
                                              void* userData)
{
  return FromBlock(self)->AddPropertyListener(prop, proc, userData);
}

OSStatus IPlugAU::AUMethodRemovePropertyListener(void* self, AudioUnitPropertyID prop,
                                                 AudioUnitPropertyListenerProc proc)
{
  // No user data comes with this call, so the match is by property and procedure alone.
  return FromBlock(self)->RemovePropertyListener(prop, proc, false, nullptr);
}

OSStatus IPlugAU::AUMethodRemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID prop,
                                                             AudioUnitPropertyListenerProc proc, void* userData)
{
  return FromBlock(self)->RemovePropertyListener(prop, proc, true, userData);
}

OSStatus IPlugAU::AUMethodRender(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                 const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                                 AudioBufferList* ioData)
{
  return FromBlock(self)->DoRender(ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData);
}

OSStatus IPlugAU::AUMethodAddRenderNotify(void* self, AURenderCallback proc, void* userData)
{
  return FromBlock(self)->AddRenderNotify(proc, userData);
}

OSStatus IPlugAU::AUMethodRemoveRenderNotify(void* self, AURenderCallback proc, void* userData)
{
  return FromBlock(self)->RemoveRenderNotify(proc, userData);
}

OSStatus IPlugAU::AUMethodScheduleParameters(void* self, const AudioUnitParameterEvent* events, UInt32 numEvents)
{
  return FromBlock(self)->DoScheduleParameters(events, numEvents);
}

// ---- the older entry point

namespace
{

/** Argument `i` (in the method's order) of a call with the arguments in reverse order. */
template <class T>
T Arg(const ComponentParameters* params, int i)
{
  // Each argument fills one long-sized slot, the last argument first. With five arguments and
  // 8-byte longs, paramSize is 40 and n is 5, so argument 0 is read from slot 4 and argument 4
  // from slot 0.
  const int n = params->paramSize / static_cast<int>(sizeof(long));
  T value;
  // The bytes are copied, not converted, so a float argument keeps its bit pattern. T must be no
  // larger than a slot.
  std::memcpy(&value, &params->params[n - 1 - i], sizeof(T));
  return value;
}

/** A pitch as a note ID: cut towards zero, 0 for a NaN and below, the largest ID from 2^32 up. */
NoteInstanceID NoteIDFromPitch(Float32 pitch) noexcept
{
  // Written as a negated test so that a NaN, for which every comparison is false, lands here too.
  if (!(pitch > 0.f))
    return 0;
  // Converting a float that doesn't fit the integer type is undefined, so the limit is tested
  // first. A pitch of 60.7 passes both tests and gives 60.
  if (pitch >= 4294967296.f)
    return std::numeric_limits<NoteInstanceID>::max();
  return static_cast<NoteInstanceID>(pitch);
}

/** Selectors the entry can do: the Audio Unit methods it serves, without the newer 18. */
bool CanDo(SInt16 selector)
{
  // Three ranges, because the selector numbers have gaps between them. A selector added to the
  // entry's switch must also fall in one of these or be named in its served test, or it is turned
  // away first.
  return (selector >= kAudioUnitInitializeSelect && selector <= kAudioUnitSetParameterSelect) ||
         (selector >= kAudioUnitResetSelect && selector <= kAudioUnitRemovePropertyListenerSelect) ||
         (selector >= kAudioUnitRenderSelect && selector <= kAudioUnitScheduleParametersSelect);
}

} // namespace

OSStatus IPlugAU::IPlugAUEntry(ComponentParameters* params, void* pPlug)
{
  if (!params)
    return kAudio_ParamError;

  const SInt16 what = params->what;
  auto* plug = static_cast<IPlugAU*>(pPlug);

  // Open is handled before anything else because there is no plug-in object yet; it makes the one
  // that later calls receive as pPlug.
  if (what == kComponentOpenSelect)
  {
    auto* ci = reinterpret_cast<ComponentInstance>(params->params[0]);
    IPlugAU* created = nullptr;
    // An exception thrown while the plug-in is built becomes a status here instead of unwinding
    // into the host. The instance storage is then left unset.
    try
    {
      created = MakePlug(nullptr);
    }
    catch (...)
    {
      return kAudioUnitErr_FailedInitialization;
    }
    created->PruneUninitializedPresets();
    created->mCI = ci;
    // The pointer is stored as an IPlugAU pointer and cast back to the same type on later calls.
    // Storing a pointer to a derived class or another base could shift the address and break that
    // cast.
    SetComponentInstanceStorage(ci, reinterpret_cast<Handle>(created));
    return noErr;
  }

  switch (what)
  {
    // A call with a single argument has it in slot 0 in either order, so no reversal is needed.
    case kComponentCanDoSelect: return CanDo(static_cast<SInt16>(params->params[0])) ? 1 : 0;
    // The note selectors are answered before the instance is checked, so they succeed even without
    // a plug-in object.
    case kMusicDevicePrepareInstrumentSelect:
    case kMusicDeviceReleaseInstrumentSelect:
    case kMusicDeviceStopNoteSelect: return noErr;
    case kMusicDeviceStartNoteSelect:
    {
      // No note is played; the note ID is the pitch, as a whole number.
      auto* outNoteID = Arg<NoteInstanceID*>(params, 2);
      // The ID is written only when both pointers are given; otherwise the call still reports
      // success.
      const auto* noteParams = Arg<const MusicDeviceNoteParams*>(params, 4);
      if (outNoteID && noteParams)
        *outNoteID = NoteIDFromPitch(noteParams->mPitch);
      return noErr;
    }
    default: break;
  }

  // The selector is judged before the instance, so an unknown one gets the bad-selector status
  // even when there is no plug-in. The user-data removal is named separately because it lies
  // outside CanDo's ranges.
  const bool served = what == kComponentCloseSelect || what == kComponentVersionSelect || CanDo(what) ||
                      what == kAudioUnitRemovePropertyListenerWithUserDataSelect;
  if (!served)
    return badComponentSelector;
  if (!plug)
    return badComponentInstance;

  switch (what)
  {
    case kComponentCloseSelect:
      // Clearing takes the gate, so it must come before the object that holds the gate is deleted.
      plug->ClearConnections();
      delete plug;
      return noErr;
    // The version number is returned in place of a status.
    case kComponentVersionSelect: return plug->GetPluginVersion(false);
    case kAudioUnitInitializeSelect: return plug->DoInitialize();
    case kAudioUnitUninitializeSelect: return plug->DoUninitialize();
    case kAudioUnitGetPropertyInfoSelect:
      return plug->GetPropertyInfo(Arg<AudioUnitPropertyID>(params, 0), Arg<AudioUnitScope>(params, 1),
                                   Arg<AudioUnitElement>(params, 2), Arg<UInt32*>(params, 3), Arg<Boolean*>(params, 4));
    case kAudioUnitGetPropertySelect:
      return plug->GetProperty(Arg<AudioUnitPropertyID>(params, 0), Arg<AudioUnitScope>(params, 1),
                               Arg<AudioUnitElement>(params, 2), Arg<void*>(params, 3), Arg<UInt32*>(params, 4));
    case kAudioUnitSetPropertySelect:
      return plug->SetProperty(Arg<AudioUnitPropertyID>(params, 0), Arg<AudioUnitScope>(params, 1),
                               Arg<AudioUnitElement>(params, 2), Arg<const void*>(params, 3), Arg<UInt32>(params, 4));
    // From here on, each index passed to Arg is the argument's place in the matching method entry
    // point, counted after self.
    case kAudioUnitGetParameterSelect:
      return plug->GetParamProc(Arg<AudioUnitParameterID>(params, 0), Arg<AudioUnitScope>(params, 1),
                                Arg<AudioUnitElement>(params, 2), Arg<AudioUnitParameterValue*>(params, 3));
    case kAudioUnitSetParameterSelect:
      return plug->SetParamProc(Arg<AudioUnitParameterID>(params, 0), Arg<AudioUnitScope>(params, 1),
                                Arg<AudioUnitElement>(params, 2), Arg<AudioUnitParameterValue>(params, 3),
                                Arg<UInt32>(params, 4));
    case kAudioUnitResetSelect: return plug->DoReset();
    case kAudioUnitAddPropertyListenerSelect:
      return plug->AddPropertyListener(Arg<AudioUnitPropertyID>(params, 0),
                                       Arg<AudioUnitPropertyListenerProc>(params, 1), Arg<void*>(params, 2));
    case kAudioUnitRemovePropertyListenerSelect:
      return plug->RemovePropertyListener(Arg<AudioUnitPropertyID>(params, 0),
                                          Arg<AudioUnitPropertyListenerProc>(params, 1), false, nullptr);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
      return plug->RemovePropertyListener(Arg<AudioUnitPropertyID>(params, 0),
                                          Arg<AudioUnitPropertyListenerProc>(params, 1), true, Arg<void*>(params, 2));
    case kAudioUnitRenderSelect:
      return plug->DoRender(Arg<AudioUnitRenderActionFlags*>(params, 0), Arg<const AudioTimeStamp*>(params, 1),
                            Arg<UInt32>(params, 2), Arg<UInt32>(params, 3), Arg<AudioBufferList*>(params, 4));
    case kAudioUnitAddRenderNotifySelect:
      return plug->AddRenderNotify(Arg<AURenderCallback>(params, 0), Arg<void*>(params, 1));
    case kAudioUnitRemoveRenderNotifySelect:
      return plug->RemoveRenderNotify(Arg<AURenderCallback>(params, 0), Arg<void*>(params, 1));
    case kAudioUnitScheduleParametersSelect:
      return plug->DoScheduleParameters(Arg<const AudioUnitParameterEvent*>(params, 0), Arg<UInt32>(params, 1));
    default: return badComponentSelector;
  }
}

} // namespace iplug
