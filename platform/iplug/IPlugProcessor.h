// Stands in for iPlug2's IPlugProcessor: the audio side of a plug-in: channel configurations,
// sample rate, maximum block size, latency, and the conversion between the host's 32-bit float
// buffers and the double-precision block the plug-in processes. Tempo/transport and MIDI
// queues are left out.
#pragma once

#include <atomic>
#include <vector>

#include "IPlugConfig.h"
#include "IPlugConstants.h"
#include "IPlugMidi.h"

namespace iplug
{

using sample = double;         // what ProcessBlock sees
using PLUG_SAMPLE_SRC = float; // what the host delivers

/** One channel configuration: input and output channel counts. */
struct IOConfig
{
  int nIn;
  int nOut;
};

class IPlugProcessor
{
public:
  /** Parses the channel configurations, sets latency from the configuration, rate 48000 and a
   *  maximum block of 512 frames. */
  explicit IPlugProcessor(const Config& config);
  virtual ~IPlugProcessor();

  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // ---- hooks for the plug-in

  /** Processes `nFrames` frames: always MaxNChannels() input and output pointers, each valid
   *  for the maximum block size; channels the host did not connect point at scratch buffers
   *  (inputs read zeros). The default copies inputs to outputs. [audio-thread] */
  virtual void ProcessBlock(sample** inputs, sample** outputs, int nFrames);
  virtual void ProcessMidiMsg(const IMidiMsg& msg) { (void)msg; }
  virtual void ProcessSysEx(const ISysEx& msg) { (void)msg; }
  /** Clears processing state; never runs during ProcessBlock. [host-thread] */
  virtual void OnReset() {}
  /** The unit was initialised (true) or uninitialised (false). [host-thread] */
  virtual void OnActivate(bool active) { (void)active; }

  // ---- what the plug-in reads [any-thread]

  double GetSampleRate() const noexcept { return mSampleRate.load(std::memory_order_relaxed); }
  int GetBlockSize() const noexcept { return mBlockSize.load(std::memory_order_relaxed); }
  int GetLatency() const noexcept { return mLatency.load(std::memory_order_relaxed); }

  /** Reports a new latency in samples. The wrapper stores it, then tells the host.
   *  [any-thread, real-time safe] */
  virtual void SetLatency(int latency) noexcept { mLatency.store(latency, std::memory_order_relaxed); }

  int NIOConfigs() const noexcept { return static_cast<int>(mIOConfigs.size()); }
  const IOConfig& GetIOConfig(int idx) const noexcept { return mIOConfigs[static_cast<size_t>(idx)]; }
  /** Whether some configuration has exactly these channel counts. */
  bool LegalIO(int nIn, int nOut) const noexcept;
  /** The largest channel count of any configuration in that direction. */
  int MaxNChannels(ERoute dir) const noexcept { return dir == kInput ? mMaxIn : mMaxOut; }
  int NChannelsConnected(ERoute dir) const noexcept;

protected:
  // ---- for the wrapper

  void SetSampleRate(double sampleRate) noexcept { mSampleRate.store(sampleRate, std::memory_order_relaxed); }
  /** Resizes every block buffer. [host-thread, never during a render] */
  void SetBlockSize(int blockSize);
  /** Marks `n` channels from `idx` connected or not. [host-thread] */
  void SetChannelConnections(ERoute dir, int idx, int n, bool connected) noexcept;
  /** Points `n` channels from `idx` at the host's buffers for the next render. [audio-thread] */
  void AttachBuffers(ERoute dir, int idx, int n, PLUG_SAMPLE_SRC** ppData) noexcept;
  /** Converts the attached inputs, runs ProcessBlock and converts the connected outputs back.
   *  `nFrames` must not exceed the block size. [audio-thread] */
  void ProcessBuffers(PLUG_SAMPLE_SRC, int nFrames) noexcept;
  /** Copies each connected input to the output of the same index, unprocessed. [audio-thread] */
  void PassThroughBuffers(PLUG_SAMPLE_SRC, int nFrames) noexcept;

private:
  struct Channel
  {
    bool connected = false;
    PLUG_SAMPLE_SRC* hostData = nullptr;
    std::vector<sample> buffer;
  };

  std::vector<IOConfig> mIOConfigs;
  int mMaxIn = 0;
  int mMaxOut = 0;
  std::vector<Channel> mIn;
  std::vector<Channel> mOut;
  std::vector<sample> mSilence; // what unconnected inputs read
  std::vector<sample*> mInPtrs;
  std::vector<sample*> mOutPtrs;
  std::atomic<double> mSampleRate{DEFAULT_SAMPLE_RATE};
  std::atomic<int> mLatency{0};
  std::atomic<int> mBlockSize{0}; // host threads read it while another one sets it
};

} // namespace iplug
