// Audio files in and out of auhost, through libsndfile, read and written slice by slice so
// that a file of any length takes the same memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sndfile.h>

namespace auhost
{

class AtomicFile;

/** Owns a file descriptor: closes it. [any-thread, one caller per object] */
struct Descriptor
{
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int d)
    : fd(d)
  {
  }
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

/** Non-interleaved 32-bit float audio. */
struct Audio
{
  double sampleRate = 48000.0;
  std::vector<std::vector<float>> channels;

  size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
};

/** Any file libsndfile reads, converted to float, read slice by slice. Keeps count of what
 *  was odd about it. A pipe that brings a format libsndfile can only read with seeks (see
 *  needsSeekingToRead) is first copied into a temporary file, unlinked from the start; any
 *  other pipe is read as it comes. [host-thread, one at a time] */
class AudioReader
{
public:
  /** Opens `path` and reads its header, no audio. Throws Error for a missing or unreadable
   *  file. */
  explicit AudioReader(const std::string& path);
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  size_t channels() const { return static_cast<size_t>(info_.channels); }
  double sampleRate() const { return info_.samplerate; }
  /** The frames there are to read, when the file tells. */
  std::optional<uint64_t> frames() const;

  /** Reads the next `frames` frames into one array per channel; fewer only at the end of
   *  the file. Throws Error when reading fails, and when decoding fails before the end: the
   *  file holds more audio than could be read. */
  size_t read(float* const* channels, size_t frames);
  uint64_t framesRead() const { return framesRead_; }

  /** What was odd about the frames read so far, one line each: fewer frames than the header
   *  promised, an empty data chunk with bytes after it, samples that are not finite. */
  std::vector<std::string> warnings() const;

private:
  /** The frames the file says it holds: the larger of what its header states and what
   *  libsndfile counts. */
  uint64_t promised() const;
  /** Whether a fresh reader of the file reaches `frame` and decodes it. */
  bool readableAt(uint64_t frame) const;
  /** Decoding failed after `frame` frames: the end of a file cut short, or an Error. */
  void decodingFailed(uint64_t frame, const std::string& reason);

  std::string path_;
  std::string source_;    // what libsndfile opens: the path, or the spooled copy of a pipe
  bool seekable_ = false; // a regular file, or the spooled copy
  Descriptor pipe_;       // a pipe read as it comes
  Descriptor spool_;      // the copy of a pipe that had to be spooled
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
  std::optional<uint64_t> promised_;        // the length the header states, where libsndfile hides it
  std::optional<uint64_t> bytesAfterEmpty_; // after a data chunk that says it is empty
  bool ended_ = false;
  uint64_t framesRead_ = 0;
  uint64_t nonFinite_ = 0;
  uint64_t firstNonFiniteFrame_ = 0;
  std::vector<float> interleaved_;
};

/** The container a float WAV is written in. */
enum class WavContainer
{
  kWav,  // RIFF: 32-bit sizes
  kRf64, // RF64: 64-bit sizes, for data a RIFF header cannot describe
};

/** The sample data a RIFF header's 32-bit sizes can describe, less room for the chunks
 *  before it. */
constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 4096;

/** Plain WAV while `frames` frames of float data fit in `maxWavDataBytes`; RF64 beyond that,
 *  and when the length is not known. */
WavContainer floatWavContainer(std::optional<uint64_t> frames, size_t channels,
                               uint64_t maxWavDataBytes = kMaxWavDataBytes);

/** 32-bit float WAV written slice by slice into an AtomicFile, in the container that
 *  floatWavContainer picks for `expectedFrames`. A seekable file gets what libsndfile writes:
 *  plain WAV with a PEAK chunk, or RF64 (of unknown length: RF64, turned back into plain WAV
 *  if it stays small). A target that cannot seek (a FIFO) gets a header up front, made from
 *  `expectedFrames`, with no PEAK chunk, and then the samples; it must get exactly that many
 *  frames. Never leaves a plain WAV whose sizes wrapped: data past `maxWavDataBytes` in one
 *  is an Error. [host-thread, one at a time] */
class FloatWavWriter
{
public:
  /** Opens the file (a FIFO waits here for its reader). `name` is the path as the user gave
   *  it, for messages. Throws Error. */
  FloatWavWriter(const AtomicFile& file, std::string name, double sampleRate, size_t channels,
                 std::optional<uint64_t> expectedFrames, uint64_t maxWavDataBytes = kMaxWavDataBytes);
  ~FloatWavWriter();
  FloatWavWriter(const FloatWavWriter&) = delete;
  FloatWavWriter& operator=(const FloatWavWriter&) = delete;

  /** Appends `frames` frames, one array per channel. Throws Error. */
  void write(const float* const* channels, size_t frames);

  /** Completes the file and makes sure that it reads back whole (what a seekable file holds is
   *  read back; a FIFO must have had every frame its header announced). Throws Error; the
   *  caller commits the AtomicFile afterwards. */
  void finish();

private:
  void writeBytes(const void* bytes, size_t size);
  void closeFile();

  const AtomicFile& file_;
  std::string name_;
  size_t channels_;
  int sampleRate_;
  uint64_t maxWavDataBytes_;
  WavContainer container_;
  std::optional<uint64_t> expected_;
  int fd_ = -1;
  SNDFILE* sndfile_ = nullptr; // null when the samples go out after a header of our own
  uint64_t written_ = 0;
  std::vector<float> interleaved_;
};

/** Writes all of `audio` as 32-bit float WAV through an AtomicFile: `path` is either the
 *  complete new file or untouched. Throws Error. */
void writeFloatWav(const std::string& path, const Audio& audio);

} // namespace auhost
