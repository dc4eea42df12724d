#include "core/AudioFiles.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/Errors.h"

namespace auhost
{

namespace
{

constexpr size_t kChunkFrames = 8192;
constexpr size_t kFloatBytes = 4;

static_assert(std::endian::native == std::endian::little, "WAV samples are written as they lie in memory");

uint32_t le32(const unsigned char* p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t le64(const unsigned char* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

/** Closes a FILE. */
struct CFile
{
  std::FILE* file = nullptr;
  ~CFile()
  {
    if (file)
      std::fclose(file);
  }
};

/** The frames a WAV or RF64 file's data chunk says it holds. Nothing when the header does not
 *  say: no data chunk found, or a size of 0 or 0xFFFFFFFF (what a writer puts there before it
 *  knows the length). libsndfile trims a size that runs past the end of the file, so this is
 *  the only place the promise is still seen. */
std::optional<uint64_t> promisedWavFrames(const std::string& path)
{
  CFile in;
  in.file = std::fopen(path.c_str(), "rb");
  unsigned char riff[12];
  if (!in.file || std::fread(riff, 1, sizeof(riff), in.file) != sizeof(riff) || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return std::nullopt;
  const bool rf64 = std::memcmp(riff, "RF64", 4) == 0;
  if (!rf64 && std::memcmp(riff, "RIFF", 4) != 0)
    return std::nullopt;

  uint64_t dataSize64 = 0;
  uint32_t blockAlign = 0;
  for (int chunks = 0; chunks < 64; ++chunks)
  {
    unsigned char head[8];
    if (std::fread(head, 1, sizeof(head), in.file) != sizeof(head))
      return std::nullopt;
    const uint32_t size = le32(head + 4);
    unsigned char body[28] = {};
    const size_t wanted = std::min<size_t>(size, sizeof(body));
    if (std::memcmp(head, "data", 4) == 0)
    {
      const uint64_t bytes = rf64 && size == 0xFFFFFFFFu ? dataSize64 : size;
      if (blockAlign == 0 || bytes == 0 || (!rf64 && size == 0xFFFFFFFFu))
        return std::nullopt;
      return bytes / blockAlign;
    }
    if (std::memcmp(head, "ds64", 4) == 0 || std::memcmp(head, "fmt ", 4) == 0)
    {
      if (std::fread(body, 1, wanted, in.file) != wanted)
        return std::nullopt;
      if (head[0] == 'd' && wanted >= 16)
        dataSize64 = le64(body + 8);
      else if (head[0] == 'f' && wanted >= 14)
        blockAlign = uint32_t(body[12]) | uint32_t(body[13]) << 8;
      if (std::fseek(in.file, static_cast<long>(size - wanted + (size & 1)), SEEK_CUR) != 0)
        return std::nullopt;
    }
    else if (std::fseek(in.file, static_cast<long>(size) + (size & 1), SEEK_CUR) != 0)
      return std::nullopt;
  }
  return std::nullopt;
}

void put32(std::string& out, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

void put64(std::string& out, uint64_t v)
{
  put32(out, static_cast<uint32_t>(v));
  put32(out, static_cast<uint32_t>(v >> 32));
}

/** The header of a float WAV (or RF64) of `frames` frames: fmt, fact and the data chunk's
 *  head, for a target that cannot seek back to fill it in at the end. */
std::string streamedHeader(WavContainer container, int rate, size_t channels, uint64_t frames)
{
  const uint64_t data = frames * channels * kFloatBytes;
  std::string fmt;
  put32(fmt, 16);
  fmt += std::string("\x03\x00", 2); // WAVE_FORMAT_IEEE_FLOAT
  fmt.push_back(static_cast<char>(channels));
  fmt.push_back(0);
  put32(fmt, static_cast<uint32_t>(rate));
  put32(fmt, static_cast<uint32_t>(static_cast<uint64_t>(rate) * channels * kFloatBytes));
  fmt.push_back(static_cast<char>(channels * kFloatBytes));
  fmt.push_back(0);
  fmt += std::string("\x20\x00", 2); // bits per sample

  std::string h;
  if (container == WavContainer::kWav)
  {
    h = "RIFF";
    put32(h, static_cast<uint32_t>(4 + (8 + 16) + (8 + 4) + 8 + data));
    h += "WAVEfmt " + fmt + "fact";
    put32(h, 4);
    put32(h, static_cast<uint32_t>(frames));
    h += "data";
    put32(h, static_cast<uint32_t>(data));
  }
  else
  {
    h = "RF64";
    put32(h, 0xFFFFFFFFu);
    h += "WAVEds64";
    put32(h, 28);
    put64(h, 4 + (8 + 28) + (8 + 16) + (8 + 4) + 8 + data);
    put64(h, data);
    put64(h, frames);
    put32(h, 0); // no table
    h += "fmt " + fmt + "fact";
    put32(h, 4);
    put32(h, 0xFFFFFFFFu); // the count is in ds64
    h += "data";
    put32(h, 0xFFFFFFFFu);
  }
  return h;
}

std::string framesText(uint64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

} // namespace

// ---- reading

AudioReader::AudioReader(const std::string& path)
  : path_(path)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    throw Error("no such file: " + path);
  if (S_ISDIR(st.st_mode))
    throw Error(path + " is a folder, not an audio file");

  file_ = sf_open(path.c_str(), SFM_READ, &info_);
  if (!file_)
    throw Error("cannot read " + path + " as audio: " + sf_strerror(nullptr));
  if (info_.channels < 1 || info_.samplerate < 1)
  {
    sf_close(file_);
    throw Error("cannot read " + path + " as audio: no channels or no sample rate");
  }
  const int major = info_.format & SF_FORMAT_TYPEMASK;
  if (S_ISREG(st.st_mode) && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64))
    promised_ = promisedWavFrames(path);
}

AudioReader::~AudioReader() { sf_close(file_); }

std::optional<uint64_t> AudioReader::frames() const
{
  if (info_.frames < 0 || info_.frames == SF_COUNT_MAX)
    return std::nullopt;
  return static_cast<uint64_t>(info_.frames);
}

size_t AudioReader::read(float* const* channels, size_t frames)
{
  const size_t nChannels = this->channels();
  if (interleaved_.size() < kChunkFrames * nChannels)
    interleaved_.resize(kChunkFrames * nChannels);
  size_t done = 0;
  while (done < frames)
  {
    const auto want = static_cast<sf_count_t>(std::min(frames - done, kChunkFrames));
    const sf_count_t got = sf_readf_float(file_, interleaved_.data(), want);
    if (got <= 0)
      break;
    const auto n = static_cast<size_t>(got);
    for (size_t c = 0; c < nChannels; ++c)
    {
      float* dst = channels[c] + done;
      const float* src = interleaved_.data() + c;
      for (size_t i = 0; i < n; ++i)
        dst[i] = src[i * nChannels];
    }
    for (size_t i = 0; i < n * nChannels; ++i)
      if (!std::isfinite(interleaved_[i]) && nonFinite_++ == 0)
        firstNonFiniteFrame_ = framesRead_ + done + i / nChannels;
    done += n;
  }
  if (sf_error(file_) != SF_ERR_NO_ERROR)
    throw Error("cannot read " + path_ + " as audio: " + sf_strerror(file_));
  framesRead_ += done;
  return done;
}

std::vector<std::string> AudioReader::warnings() const
{
  std::vector<std::string> lines;
  const uint64_t promised = std::max(promised_.value_or(0), frames().value_or(0));
  if (framesRead_ < promised)
    lines.push_back("warning: " + path_ + " holds " + framesText(framesRead_) + ", fewer than the " +
                    std::to_string(promised) + " its header promises; rendered " + framesText(framesRead_));
  if (nonFinite_ > 0)
    lines.push_back("warning: " + path_ + " holds " + std::to_string(nonFinite_) +
                    (nonFinite_ == 1 ? " sample that is" : " samples that are") +
                    " not finite (NaN or infinity), the first at frame " + std::to_string(firstNonFiniteFrame_) +
                    "; rendered as they are");
  return lines;
}

// ---- writing

WavContainer floatWavContainer(std::optional<uint64_t> frames, size_t channels, uint64_t maxWavDataBytes)
{
  if (!frames)
    return WavContainer::kRf64;
  const uint64_t frameBytes = std::max<uint64_t>(1, channels) * kFloatBytes;
  return *frames <= maxWavDataBytes / frameBytes ? WavContainer::kWav : WavContainer::kRf64;
}

FloatWavWriter::FloatWavWriter(const AtomicFile& file, std::string name, double sampleRate, size_t channels,
                               std::optional<uint64_t> expectedFrames, uint64_t maxWavDataBytes)
  : file_(file)
  , name_(std::move(name))
  , channels_(channels)
  , sampleRate_(static_cast<int>(sampleRate))
  , maxWavDataBytes_(maxWavDataBytes)
  , container_(floatWavContainer(expectedFrames, channels, maxWavDataBytes))
  , expected_(expectedFrames)
{
  fd_ = file.openForWriting();

  if (lseek(fd_, 0, SEEK_CUR) < 0)
  {
    // libsndfile fixes a WAV header at the end; here it has to be right from the start.
    if (!expected_)
    {
      closeFile();
      throw Error("cannot write " + name_ + ": it cannot seek, and the length to announce in its header is not known");
    }
    const std::string header = streamedHeader(container_, sampleRate_, channels_, *expected_);
    writeBytes(header.data(), header.size());
    return;
  }

  SF_INFO info{};
  info.samplerate = sampleRate_;
  info.channels = static_cast<int>(channels_);
  info.format = (container_ == WavContainer::kWav ? SF_FORMAT_WAV : SF_FORMAT_RF64) | SF_FORMAT_FLOAT;
  sndfile_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
  if (!sndfile_)
  {
    closeFile();
    throw Error("cannot write " + name_ + ": " + sf_strerror(nullptr));
  }
  // Keep the float samples as they are: no clipping, no normalisation.
  sf_command(sndfile_, SFC_SET_CLIPPING, nullptr, SF_FALSE);
  sf_command(sndfile_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  if (!expected_)
    sf_command(sndfile_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
}

FloatWavWriter::~FloatWavWriter() { closeFile(); }

void FloatWavWriter::closeFile()
{
  if (sndfile_)
    sf_close(sndfile_);
  sndfile_ = nullptr;
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
}

void FloatWavWriter::write(const float* const* channels, size_t frames)
{
  const uint64_t total = written_ + frames;
  if (!sndfile_ && total > *expected_)
    throw Error("cannot write " + name_ + ": the render runs past the " + framesText(*expected_) +
                " its header announced");
  if (container_ == WavContainer::kWav && total * channels_ * kFloatBytes > maxWavDataBytes_)
    throw Error("cannot write " + name_ + ": its data outgrows what a WAV header can describe");

  for (size_t pos = 0; pos < frames; pos += kChunkFrames)
  {
    const size_t n = std::min(frames - pos, kChunkFrames);
    interleaved_.resize(std::max(interleaved_.size(), kChunkFrames * channels_));
    for (size_t c = 0; c < channels_; ++c)
    {
      const float* src = channels[c] + pos;
      float* dst = interleaved_.data() + c;
      for (size_t i = 0; i < n; ++i)
        dst[i * channels_] = src[i];
    }
    if (sndfile_)
    {
      errno = 0;
      if (sf_writef_float(sndfile_, interleaved_.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n))
      {
        // libsndfile keeps the errno of a failed write(2), but words it its own way.
        const int error = errno;
        throw Error("cannot write " + name_ + ": " +
                    (sf_error(sndfile_) == SF_ERR_SYSTEM && error != 0 ? writeFailureText(error)
                                                                       : std::string(sf_strerror(sndfile_))));
      }
    }
    else
      writeBytes(interleaved_.data(), n * channels_ * kFloatBytes);
  }
  written_ = total;
}

void FloatWavWriter::writeBytes(const void* bytes, size_t size)
{
  const auto* p = static_cast<const char*>(bytes);
  while (size > 0)
  {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      throw Error("cannot write " + name_ + ": " + writeFailureText(n < 0 ? errno : EIO));
    p += n;
    size -= static_cast<size_t>(n);
  }
}

void FloatWavWriter::finish()
{
  const bool streamed = !sndfile_;
  if (sndfile_ && sf_close(sndfile_) != 0)
  {
    sndfile_ = nullptr;
    throw Error("cannot write " + name_ + ": closing the file failed");
  }
  sndfile_ = nullptr;
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0)
    throw Error("cannot write " + name_ + ": " + std::strerror(errno));

  if (streamed)
  {
    if (written_ != *expected_)
      throw Error("cannot write " + name_ + ": it got " + framesText(written_) + " of the " + framesText(*expected_) +
                  " its header announced, as the input ended early");
    return;
  }
  if (file_.direct())
    return; // a device: nothing to read back

  SF_INFO info{};
  SNDFILE* back = sf_open(file_.path().c_str(), SFM_READ, &info);
  const bool whole = back && info.frames == static_cast<sf_count_t>(written_) &&
                     info.channels == static_cast<int>(channels_) && info.samplerate == sampleRate_;
  const sf_count_t seen = back ? info.frames : 0;
  if (back)
    sf_close(back);
  if (!whole)
    throw Error("cannot write " + name_ + ": it reads back as " + framesText(static_cast<uint64_t>(seen)) + " of the " +
                framesText(written_) + " written");
}

void writeFloatWav(const std::string& path, const Audio& audio)
{
  AtomicFile file(path);
  const size_t nChannels = audio.channels.size();
  FloatWavWriter writer(file, path, audio.sampleRate, nChannels, audio.frames());
  std::vector<const float*> channels(nChannels);
  for (size_t pos = 0; pos < audio.frames(); pos += kChunkFrames)
  {
    for (size_t c = 0; c < nChannels; ++c)
      channels[c] = audio.channels[c].data() + pos;
    writer.write(channels.data(), std::min(audio.frames() - pos, kChunkFrames));
  }
  writer.finish();
  file.commit();
}

} // namespace auhost
