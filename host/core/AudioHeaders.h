// What an input file's own bytes say, read apart from libsndfile: the length its header
// states, a damaged Ogg page, and whether its format can be read from a pipe at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace auhost
{

/** The length a header states, where libsndfile no longer shows it. */
struct StatedLength
{
  /** The frames the header says the file holds. Nothing when it does not say: a size of 0,
   *  or one a writer leaves before it knows the length (0xFFFFFFFF). */
  std::optional<uint64_t> frames;
  /** For a WAV or RF64 whose data chunk says it holds nothing: the bytes after it that are
   *  not a well-formed chain of further chunks (what a recorder that died leaves). */
  std::optional<uint64_t> bytesAfterEmptyData;
};

/** Reads the header of the file at `path` for its stated length. `format` is libsndfile's
 *  SF_FORMAT_* of the file: WAV, WAVEX and RF64 (the data chunk), W64 (the data chunk), AIFF
 *  (COMM's frame count) and AU (the data size) are read; any other gets nothing, as does a
 *  header that cannot be read. libsndfile trims a length that runs past the end of the file,
 *  so this is the only place the promise is still seen. [host-thread] */
StatedLength statedLength(const std::string& path, int format);

/** The first damaged page of an Ogg file. */
struct OggDamage
{
  uint64_t byte = 0;  // where the page starts (or should have started)
  uint64_t frame = 0; // the frames of the stream up to the last whole page before it
};

/** Walks the pages of the Ogg file at `path` and finds the first that is cut short, lacks its
 *  capture pattern or fails its checksum, and has a whole page after it: damage in the middle,
 *  which the decoders step over or paper over. Nothing when every page is whole, or when only
 *  bytes that are no page follow the last whole one. `sampleRate` is the rate libsndfile
 *  decodes an Opus stream at (its positions count 48 kHz frames). [host-thread] */
std::optional<OggDamage> findOggDamage(const std::string& path, double sampleRate);

/** The most bytes needsSeekingToRead looks at. */
constexpr size_t kFormatMagicBytes = 24;

/** Whether the `size` first bytes of a stream begin a format that libsndfile reads wrongly, or
 *  not at all, from a pipe: one whose length it takes from the file's size or that it reads
 *  with seeks (RF64, W64, CAF, FLAC, PAF, NIST, IRCAM, MAT5, PVF, AVR, MPC 2000, IFF/SVX, VOC,
 *  WVE, XI, SDS). WAV, AIFF, AU, Ogg and MPEG read right from a pipe, as do formats it does
 *  not recognise here. [any-thread] */
bool needsSeekingToRead(const unsigned char* head, size_t size);

} // namespace auhost
