// Audio files in and out of auhost, through libsndfile.
#pragma once

#include <string>
#include <vector>

namespace auhost
{

/** Non-interleaved 32-bit float audio. */
struct Audio
{
  double sampleRate = 48000.0;
  std::vector<std::vector<float>> channels;

  size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
};

/** Reads any file libsndfile reads, converted to float. Throws Error for a missing or
 *  unreadable file. */
Audio readAudio(const std::string& path);

/** Writes 32-bit float WAV through an AtomicFile: `path` is either the complete new file or
 *  untouched. Throws Error. */
void writeFloatWav(const std::string& path, const Audio& audio);

} // namespace auhost
