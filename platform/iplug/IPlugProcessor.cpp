/*
 * Moves audio between the host's float buffers and the double-precision block handed to the
 * plug-in. The constructor fixes the channel count per direction from the parsed configurations,
 * and SetBlockSize then sizes every scratch buffer. For a render, channels are marked connected
 * and AttachBuffers supplies host pointers; ProcessBuffers then converts in, runs ProcessBlock and
 * converts out, while PassThroughBuffers copies host data directly. A channel takes part only when
 * it is both connected and has a host pointer.
 */
#include "IPlugProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace iplug
{

namespace
{

/** "1-1 2-2": space-separated input-output pairs. Malformed pairs are skipped. */
std::vector<IOConfig> ParseChannelIO(const char* str)
{
  std::vector<IOConfig> configs;
  const char* p = str ? str : "";
  while (*p)
  {
    char* end = nullptr;
    const long nIn = std::strtol(p, &end, 10);
    if (end != p && *end == '-')
    {
      const char* outStart = end + 1;
      const long nOut = std::strtol(outStart, &end, 10);
      if (end != outStart && nIn >= 0 && nOut >= 0)
        configs.push_back({static_cast<int>(nIn), static_cast<int>(nOut)});
    }
    // Resumes where the last number stopped, or steps over one character if none was read, so each
    // pass advances: in "x 2-2" the x is skipped and 2-2 is still found.
    p = end != p ? end : p + 1;
    while (*p == ' ')
      ++p;
  }
  return configs;
}

} // namespace

IPlugProcessor::IPlugProcessor(const Config& config)
  : mIOConfigs(ParseChannelIO(config.channelIOStr))
{
  // The maxima are taken separately: "1-2 2-1" gives two channels each way, though 2-2 is not a
  // legal pair.
  for (const IOConfig& io : mIOConfigs)
  {
    mMaxIn = std::max(mMaxIn, io.nIn);
    mMaxOut = std::max(mMaxOut, io.nOut);
  }
  mIn.resize(static_cast<size_t>(mMaxIn));
  mOut.resize(static_cast<size_t>(mMaxOut));
  mInPtrs.resize(static_cast<size_t>(mMaxIn));
  mOutPtrs.resize(static_cast<size_t>(mMaxOut));
  mLatency.store(config.latency, std::memory_order_relaxed);
  // Comes after the resizes, because it allocates buffers only for channels that already exist.
  SetBlockSize(DEFAULT_BLOCK_SIZE);
}

IPlugProcessor::~IPlugProcessor() = default;

void IPlugProcessor::ProcessBlock(sample** inputs, sample** outputs, int nFrames)
{
  const int n = std::min(mMaxIn, mMaxOut);
  for (int c = 0; c < n && nFrames > 0; ++c)
    std::memmove(outputs[c], inputs[c], static_cast<size_t>(nFrames) * sizeof(sample));
}

bool IPlugProcessor::LegalIO(int nIn, int nOut) const noexcept
{
  return std::any_of(mIOConfigs.begin(), mIOConfigs.end(),
                     [=](const IOConfig& io) { return io.nIn == nIn && io.nOut == nOut; });
}

int IPlugProcessor::NChannelsConnected(ERoute dir) const noexcept
{
  const auto& channels = dir == kInput ? mIn : mOut;
  return static_cast<int>(
    std::count_if(channels.begin(), channels.end(), [](const Channel& c) { return c.connected; }));
}

void IPlugProcessor::SetBlockSize(int blockSize)
{
  const int frames = std::max(blockSize, 0);
  const auto n = static_cast<size_t>(frames);
  for (Channel& c : mIn)
    c.buffer.assign(n, 0.0);
  for (Channel& c : mOut)
    c.buffer.assign(n, 0.0);
  mSilence.assign(n, 0.0);
  mBlockSize.store(frames, std::memory_order_relaxed);
}

void IPlugProcessor::SetChannelConnections(ERoute dir, int idx, int n, bool connected) noexcept
{
  auto& channels = dir == kInput ? mIn : mOut;
  // Clips the range to existing channels: idx -1 with n 3 touches channels 0 and 1.
  for (int c = std::max(idx, 0); c < idx + n && c < static_cast<int>(channels.size()); ++c)
  {
    channels[static_cast<size_t>(c)].connected = connected;
    if (!connected)
      channels[static_cast<size_t>(c)].hostData = nullptr;
  }
}

void IPlugProcessor::AttachBuffers(ERoute dir, int idx, int n, PLUG_SAMPLE_SRC** ppData) noexcept
{
  auto& channels = dir == kInput ? mIn : mOut;
  for (int i = 0; i < n; ++i)
  {
    // A skipped channel still uses up its ppData entry: with idx -1, channel 0 gets ppData[1].
    const int c = idx + i;
    if (c >= 0 && c < static_cast<int>(channels.size()))
      channels[static_cast<size_t>(c)].hostData = ppData ? ppData[i] : nullptr;
  }
}

void IPlugProcessor::ProcessBuffers(PLUG_SAMPLE_SRC, int nFrames) noexcept
{
  // The scratch buffers hold only one block, so a longer request is cut to fit.
  nFrames = std::min(nFrames, GetBlockSize());
  const auto frames = static_cast<size_t>(std::max(nFrames, 0));

  for (size_t c = 0; c < mIn.size(); ++c)
  {
    Channel& ch = mIn[c];
    if (ch.connected && ch.hostData)
    {
      std::copy_n(ch.hostData, frames, ch.buffer.data());
      mInPtrs[c] = ch.buffer.data();
    }
    else
    {
      mInPtrs[c] = mSilence.data();
    }
  }
  for (size_t c = 0; c < mOut.size(); ++c)
    mOutPtrs[c] = mOut[c].buffer.data();

  ProcessBlock(mInPtrs.data(), mOutPtrs.data(), nFrames);

  // Host outputs are written only after all inputs were copied, so the host may use the same
  // memory for both.
  for (Channel& ch : mOut)
  {
    if (ch.connected && ch.hostData)
      std::transform(ch.buffer.data(), ch.buffer.data() + frames, ch.hostData,
                     [](sample s) { return static_cast<PLUG_SAMPLE_SRC>(s); });
  }
}

void IPlugProcessor::PassThroughBuffers(PLUG_SAMPLE_SRC, int nFrames) noexcept
{
  const auto frames = static_cast<size_t>(std::clamp(nFrames, 0, GetBlockSize()));
  for (size_t c = 0; c < mOut.size(); ++c)
  {
    Channel& out = mOut[c];
    if (!out.connected || !out.hostData)
      continue;
    const Channel* in = c < mIn.size() ? &mIn[c] : nullptr;
    if (in && in->connected && in->hostData)
    {
      // With shared host memory the samples are already in place.
      if (in->hostData != out.hostData)
        std::memmove(out.hostData, in->hostData, frames * sizeof(PLUG_SAMPLE_SRC));
    }
    else
    {
      // An output without a usable input is silenced: with one input and two outputs, output 1
      // gets zeros.
      std::fill_n(out.hostData, frames, 0.f);
    }
  }
}

} // namespace iplug
