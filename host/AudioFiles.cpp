/*
 * Converts between files and one float vector per channel, using libsndfile's interleaved frames
 * in chunks of 8192. Reading appends chunk after chunk until the library returns no more frames.
 * Writing goes to an AtomicFile's temporary path, and the target is replaced only after the sound
 * file has been closed without error.
 */
#include "AudioFiles.h"

#include <algorithm>
#include <vector>

#include <sndfile.h>
#include <sys/stat.h>

#include "AtomicFile.h"
#include "Errors.h"

namespace auhost
{

namespace
{

/** Closes a libsndfile handle. */
struct SndFile
{
  SNDFILE* file = nullptr;
  ~SndFile()
  {
    if (file)
      sf_close(file);
  }
};

constexpr sf_count_t kChunkFrames = 8192;

} // namespace

Audio readAudio(const std::string& path)
{
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    throw Error("no such file: " + path);
  if (S_ISDIR(st.st_mode))
    throw Error(path + " is a folder, not an audio file");

  // libsndfile wants the format field zero when it opens a file for reading, hence the braces.
  SF_INFO info{};
  SndFile in;
  in.file = sf_open(path.c_str(), SFM_READ, &info);
  if (!in.file)
    throw Error("cannot read " + path + " as audio: " + sf_strerror(nullptr));
  if (info.channels < 1 || info.samplerate < 1)
    throw Error("cannot read " + path + " as audio: no channels or no sample rate");

  Audio audio;
  audio.sampleRate = info.samplerate;
  audio.channels.assign(static_cast<size_t>(info.channels), {});
  const size_t nChannels = audio.channels.size();
  // The frame count from the header only sizes the reservation; the loop below decides how much
  // audio there is.
  if (info.frames > 0)
    for (auto& c : audio.channels)
      c.reserve(static_cast<size_t>(info.frames));

  std::vector<float> interleaved(static_cast<size_t>(kChunkFrames) * nChannels);
  for (;;)
  {
    const sf_count_t got = sf_readf_float(in.file, interleaved.data(), kChunkFrames);
    if (got <= 0)
      break;
    // Frame i, channel c sits at i * nChannels + c: in stereo, frame 3 of the right channel is
    // element 7.
    for (sf_count_t i = 0; i < got; ++i)
      for (size_t c = 0; c < nChannels; ++c)
        audio.channels[c].push_back(interleaved[static_cast<size_t>(i) * nChannels + c]);
  }
  // The loop stops alike at the end of the file and on a read error; this tells the two apart.
  if (sf_error(in.file) != SF_ERR_NO_ERROR)
    throw Error("cannot read " + path + " as audio: " + sf_strerror(in.file));
  return audio;
}

void writeFloatWav(const std::string& path, const Audio& audio)
{
  AtomicFile file(path);
  SF_INFO info{};
  info.samplerate = static_cast<int>(audio.sampleRate);
  info.channels = static_cast<int>(audio.channels.size());
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  {
    SndFile out;
    out.file = sf_open(file.path().c_str(), SFM_WRITE, &info);
    if (!out.file)
      throw Error("cannot write " + path + ": " + sf_strerror(nullptr));
    // Keep the float samples as they are: no clipping, no normalisation.
    sf_command(out.file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    sf_command(out.file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);

    const size_t nChannels = audio.channels.size();
    const size_t frames = audio.frames();
    std::vector<float> interleaved(static_cast<size_t>(kChunkFrames) * nChannels);
    // 20000 frames go out as 8192, 8192 and 3616. The length comes from the first channel, so the
    // others must be at least as long.
    for (size_t pos = 0; pos < frames; pos += static_cast<size_t>(kChunkFrames))
    {
      const size_t n = std::min(frames - pos, static_cast<size_t>(kChunkFrames));
      for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < nChannels; ++c)
          interleaved[i * nChannels + c] = audio.channels[c][pos + i];
      if (sf_writef_float(out.file, interleaved.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n))
        throw Error("cannot write " + path + ": " + sf_strerror(out.file));
    }
    // Closing completes the file, so it has to succeed before commit. The handle is gone either
    // way; clearing it keeps the destructor from closing it twice.
    if (sf_close(out.file) != 0)
    {
      out.file = nullptr;
      throw Error("cannot write " + path + ": closing the file failed");
    }
    out.file = nullptr;
  }
  file.commit();
}

} // namespace auhost
