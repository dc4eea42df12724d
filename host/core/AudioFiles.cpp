#include "core/AudioFiles.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "core/AtomicFile.h"
#include "core/AudioHeaders.h"
#include "core/Errors.h"

namespace auhost
{

namespace
{

constexpr size_t kChunkFrames = 8192;
constexpr size_t kFloatBytes = 4;

static_assert(std::endian::native == std::endian::little, "WAV samples are written as they lie in memory");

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

Descriptor::~Descriptor()
{
  if (fd >= 0)
    close(fd);
}

namespace
{

/** A file in `folder` that has no name, so that nothing is left of it once the process ends,
 *  however it ends. -1 with errno when there can be none. */
int anonymousFile(const std::string& folder)
{
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
    return fd;
  // A file system without O_TMPFILE: a named file, unlinked at once, with every signal held
  // off until it is.
  std::string name = folder + "/.auhost-spool-XXXXXX";
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  const int named = mkostemp(name.data(), O_CLOEXEC);
  const int error = errno;
  if (named >= 0)
    unlink(name.c_str());
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return named;
}

/** Up to the first `size` bytes of the pipe `fd`, fewer only if it ends sooner, left in it for
 *  the next reader; nothing when they cannot be seen without taking them. Waits for them as a
 *  read would. */
std::optional<std::vector<unsigned char>> peekPipe(int fd, size_t size)
{
  Descriptor copy[2];
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    return std::nullopt;
  copy[0].fd = ends[0];
  copy[1].fd = ends[1];
  std::vector<unsigned char> head(size);
  for (;;)
  {
    pollfd state{fd, POLLIN, 0};
    const bool writerGone = poll(&state, 1, 0) > 0 && (state.revents & POLLHUP) != 0; // before tee: it then sees all
    const ssize_t n = tee(fd, ends[1], size, 0);                                      // waits for the first bytes
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::nullopt;
    for (ssize_t got = 0; got < n;) // the copy holds them all: the pipe was empty
    {
      const ssize_t r = ::read(ends[0], head.data() + got, static_cast<size_t>(n - got));
      if (r <= 0 && errno != EINTR)
        return std::nullopt;
      got += std::max<ssize_t>(r, 0);
    }
    if (n == 0 || static_cast<size_t>(n) >= size || writerGone)
    {
      head.resize(static_cast<size_t>(n));
      return head;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1)); // part of a header: wait for the rest, or the end
  }
}

/** Copies what is left of `in` into an anonymous temporary file, at its start on return. Throws
 *  Error. */
int spool(int in, const std::string& name)
{
  const std::string folder = temporaryFolder();
  Descriptor out(anonymousFile(folder));
  if (out.fd < 0)
    throw Error("cannot read " + name + ": no temporary file for it in " + folder + ": " + std::strerror(errno));
  std::vector<char> buffer(1 << 16);
  for (;;)
  {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throw Error("cannot read " + name + ": " + std::strerror(errno));
    if (n == 0)
      break;
    if (const int error = writeAll(out.fd, buffer.data(), static_cast<size_t>(n)); error != 0)
      throw Error("cannot read " + name + ": copying it into " + folder + " failed: " + std::strerror(error));
  }
  if (lseek(out.fd, 0, SEEK_SET) != 0)
    throw Error("cannot read " + name + ": " + std::strerror(errno));
  return std::exchange(out.fd, -1);
}

/** libsndfile's text for the error of `file`, without its "Error : " and full stop. */
std::string errorText(SNDFILE* file)
{
  std::string text = sf_strerror(file);
  if (text.rfind("Error : ", 0) == 0)
    text.erase(0, 8);
  if (!text.empty() && text.back() == '.')
    text.pop_back();
  return text;
}

} // namespace

AudioReader::AudioReader(const std::string& path)
  : path_(path)
  , source_(path)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    throw Error("no such file: " + path);
  if (S_ISDIR(st.st_mode))
    throw Error(path + " is a folder, not an audio file");
  seekable_ = S_ISREG(st.st_mode);

  // A pipe is opened once, here (a FIFO whose writer has gone cannot be opened again), and
  // either spooled whole, for the formats that need it, or handed to libsndfile as it is.
  if (S_ISFIFO(st.st_mode))
    pipe_.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC); // waits for a FIFO's writer, as libsndfile would
  if (pipe_.fd >= 0)
  {
    const auto head = peekPipe(pipe_.fd, kFormatMagicBytes);
    if (head && needsSeekingToRead(head->data(), head->size()))
    {
      spool_.fd = spool(pipe_.fd, path);
      close(std::exchange(pipe_.fd, -1));
      source_ = "/proc/self/fd/" + std::to_string(spool_.fd);
      seekable_ = true;
    }
  }

  file_ = pipe_.fd >= 0 ? sf_open_fd(pipe_.fd, SFM_READ, &info_, SF_FALSE) : sf_open(source_.c_str(), SFM_READ, &info_);
  if (!file_)
    throw Error("cannot read " + path + " as audio: " + sf_strerror(nullptr));
  if (info_.channels < 1 || info_.samplerate < 1)
  {
    sf_close(file_);
    throw Error("cannot read " + path + " as audio: no channels or no sample rate");
  }
  if (seekable_)
  {
    const StatedLength stated = statedLength(source_, info_.format);
    promised_ = stated.frames;
    bytesAfterEmpty_ = stated.bytesAfterEmptyData;
  }
}

AudioReader::~AudioReader() { sf_close(file_); }

std::optional<uint64_t> AudioReader::frames() const
{
  if (info_.frames < 0 || info_.frames == SF_COUNT_MAX)
    return std::nullopt;
  return static_cast<uint64_t>(info_.frames);
}

uint64_t AudioReader::promised() const { return std::max(promised_.value_or(0), frames().value_or(0)); }

bool AudioReader::readableAt(uint64_t frame) const
{
  if (!seekable_)
    return false;
  SF_INFO info{};
  SNDFILE* other = sf_open(source_.c_str(), SFM_READ, &info);
  if (!other)
    return false;
  std::vector<float> one(static_cast<size_t>(std::max(info.channels, 1)));
  const bool readable = sf_seek(other, static_cast<sf_count_t>(frame), SEEK_SET) == static_cast<sf_count_t>(frame) &&
                        sf_readf_float(other, one.data(), 1) == 1;
  sf_close(other);
  return readable;
}

void AudioReader::decodingFailed(uint64_t frame, const std::string& reason)
{
  const uint64_t promised = this->promised();
  // A file cut off in the middle of a block fails where it ends, and is the short file that
  // warnings() tells of. One that still decodes at its last frame holds more than was read.
  if (frame < promised && !readableAt(promised - 1))
  {
    ended_ = true;
    return;
  }
  throw Error("decoding " + path_ + " failed at frame " + std::to_string(frame) +
              (frame < promised ? " of " + std::to_string(promised) : "") + ": " + reason);
}

size_t AudioReader::read(float* const* channels, size_t frames)
{
  const size_t nChannels = this->channels();
  if (interleaved_.size() < kChunkFrames * nChannels)
    interleaved_.resize(kChunkFrames * nChannels);
  size_t done = 0;
  while (done < frames && !ended_)
  {
    const auto want = static_cast<sf_count_t>(std::min(frames - done, kChunkFrames));
    const sf_count_t got = sf_readf_float(file_, interleaved_.data(), want);
    const auto n = static_cast<size_t>(std::max<sf_count_t>(got, 0));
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
    // libsndfile tells of an error only on the read that meets it.
    if (sf_error(file_) != SF_ERR_NO_ERROR)
      decodingFailed(framesRead_ + done, errorText(file_));
    else if (got <= 0)
    {
      ended_ = true;
      // The Ogg decoders step over a damaged page, or fill in for it, without a word.
      if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG && seekable_)
        if (const auto damage = findOggDamage(source_, info_.samplerate))
          throw Error("decoding " + path_ + " failed at frame " + std::to_string(damage->frame) + " of " +
                      std::to_string(promised()) + ": its Ogg page at byte " + std::to_string(damage->byte) +
                      " is damaged");
    }
  }
  framesRead_ += done;
  return done;
}

std::vector<std::string> AudioReader::warnings() const
{
  std::vector<std::string> lines;
  const uint64_t promised = this->promised();
  if (framesRead_ < promised)
    lines.push_back("warning: " + path_ + " holds " + framesText(framesRead_) + ", fewer than the " +
                    std::to_string(promised) + " its header promises; rendered " + framesText(framesRead_));
  if (bytesAfterEmpty_)
    lines.push_back("warning: the data chunk of " + path_ + " is empty, but " + std::to_string(*bytesAfterEmpty_) +
                    " bytes follow it; rendered " + framesText(framesRead_));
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
  if (const int error = writeAll(fd_, bytes, size); error != 0)
    throw Error("cannot write " + name_ + ": " + writeFailureText(error));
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
