#include "core/AudioHeaders.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace auhost
{

namespace
{

/** A file read at absolute offsets. */
class ByteFile
{
public:
  explicit ByteFile(const std::string& path)
    : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC))
  {
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
      size_ = static_cast<uint64_t>(st.st_size);
  }
  ~ByteFile()
  {
    if (fd_ >= 0)
      close(fd_);
  }
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;

  uint64_t size() const { return size_; }

  /** Reads exactly `n` bytes at `pos`; false when the file has fewer there. */
  bool read(uint64_t pos, void* out, size_t n) const
  {
    if (pos > size_ || n > size_ - pos)
      return false;
    auto* p = static_cast<unsigned char*>(out);
    while (n > 0)
    {
      const ssize_t got = pread(fd_, p, n, static_cast<off_t>(pos));
      if (got <= 0)
        return false;
      p += got;
      pos += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }

private:
  int fd_;
  uint64_t size_ = 0; // 0 for anything but a regular file: nothing to read
};

uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }
uint64_t le64(const unsigned char* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }
uint32_t be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
uint32_t be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }

bool is(const unsigned char* p, std::string_view text) { return std::memcmp(p, text.data(), text.size()) == 0; }

/** Whether the chunks from `pos` on are RIFF chunks, each with a printable id, that end with
 *  the file. */
bool chunksToTheEnd(const ByteFile& file, uint64_t pos)
{
  for (int chunks = 0; chunks < 64; ++chunks)
  {
    if (pos + 1 >= file.size()) // a pad byte at most
      return true;
    unsigned char head[8];
    if (!file.read(pos, head, sizeof(head)) ||
        !std::all_of(head, head + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7F; }))
      return false;
    const uint32_t size = le32(head + 4);
    pos += 8 + uint64_t(size) + (size & 1);
  }
  return false;
}

/** WAV, WAVEX and RF64: the data chunk's size over the frame size of fmt. */
StatedLength riffLength(const ByteFile& file)
{
  unsigned char riff[12];
  if (!file.read(0, riff, sizeof(riff)) || !is(riff + 8, "WAVE"))
    return {};
  const bool rf64 = is(riff, "RF64");
  if (!rf64 && !is(riff, "RIFF"))
    return {};

  uint64_t dataSize64 = 0;
  uint32_t blockAlign = 0;
  uint64_t pos = 12;
  for (int chunks = 0; chunks < 64; ++chunks)
  {
    unsigned char head[8];
    if (!file.read(pos, head, sizeof(head)))
      return {};
    const uint32_t size = le32(head + 4);
    if (is(head, "data"))
    {
      if (!rf64 && size == 0xFFFFFFFFu)
        return {};
      const uint64_t bytes = rf64 && size == 0xFFFFFFFFu ? dataSize64 : size;
      if (bytes == 0)
      {
        const uint64_t after = pos + 8;
        if (after < file.size() && !chunksToTheEnd(file, after))
          return {std::nullopt, file.size() - after};
        return {};
      }
      if (blockAlign == 0)
        return {};
      return {bytes / blockAlign, std::nullopt};
    }
    unsigned char body[28] = {};
    const size_t wanted = std::min<size_t>(size, sizeof(body));
    if (is(head, "ds64") && wanted >= 16 && file.read(pos + 8, body, wanted))
      dataSize64 = le64(body + 8);
    else if (is(head, "fmt ") && wanted >= 14 && file.read(pos + 8, body, wanted))
      blockAlign = le16(body + 12);
    pos += 8 + uint64_t(size) + (size & 1);
  }
  return {};
}

constexpr unsigned char kW64RiffTail[12] = {0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr unsigned char kW64ChunkTail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

bool w64Guid(const unsigned char* p, std::string_view id, const unsigned char (&tail)[12])
{
  return is(p, id) && std::memcmp(p + 4, tail, sizeof(tail)) == 0;
}

/** Sony Wave64: chunks named by GUID, with 64-bit sizes that count their own 24-byte head, on
 *  8-byte boundaries. */
StatedLength w64Length(const ByteFile& file)
{
  unsigned char head[40];
  if (!file.read(0, head, sizeof(head)) || !w64Guid(head, "riff", kW64RiffTail) ||
      !w64Guid(head + 24, "wave", kW64ChunkTail))
    return {};
  uint32_t blockAlign = 0;
  uint64_t pos = sizeof(head);
  for (int chunks = 0; chunks < 64; ++chunks)
  {
    unsigned char chunk[24];
    if (!file.read(pos, chunk, sizeof(chunk)))
      return {};
    const uint64_t size = le64(chunk + 16);
    if (size < sizeof(chunk))
      return {};
    if (w64Guid(chunk, "data", kW64ChunkTail))
    {
      if (blockAlign == 0 || size == sizeof(chunk))
        return {};
      return {(size - sizeof(chunk)) / blockAlign, std::nullopt};
    }
    unsigned char fmt[14];
    if (w64Guid(chunk, "fmt ", kW64ChunkTail) && file.read(pos + sizeof(chunk), fmt, sizeof(fmt)))
      blockAlign = le16(fmt + 12);
    pos += (size + 7) & ~uint64_t(7);
  }
  return {};
}

/** AIFF and AIFC: the frame count of the COMM chunk. */
StatedLength aiffLength(const ByteFile& file)
{
  unsigned char form[12];
  if (!file.read(0, form, sizeof(form)) || !is(form, "FORM") || !(is(form + 8, "AIFF") || is(form + 8, "AIFC")))
    return {};
  uint64_t pos = 12;
  for (int chunks = 0; chunks < 64; ++chunks)
  {
    unsigned char head[14];
    if (!file.read(pos, head, 8))
      return {};
    const uint32_t size = be32(head + 4);
    if (is(head, "COMM"))
    {
      if (size < 6 || !file.read(pos + 8, head + 8, 6) || be32(head + 10) == 0)
        return {};
      return {be32(head + 10), std::nullopt};
    }
    pos += 8 + uint64_t(size) + (size & 1);
  }
  return {};
}

/** Sun/NeXT AU: the data size over the frame size of its encoding. */
StatedLength auLength(const ByteFile& file)
{
  unsigned char h[24];
  if (!file.read(0, h, sizeof(h)))
    return {};
  const bool big = is(h, ".snd");
  if (!big && !is(h, "dns."))
    return {};
  auto field = [&](int i) { return big ? be32(h + 4 * i) : le32(h + 4 * i); };
  const uint32_t size = field(2), encoding = field(3), channels = field(5);
  uint32_t sampleBytes = 0;
  switch (encoding)
  {
    case 1:  // 8-bit mu-law
    case 2:  // 8-bit linear
    case 27: // 8-bit A-law
      sampleBytes = 1;
      break;
    case 3: sampleBytes = 2; break;
    case 4: sampleBytes = 3; break;
    case 5:
    case 6: // float
      sampleBytes = 4;
      break;
    case 7: // double
      sampleBytes = 8;
      break;
    default: // ADPCM: no fixed frame size
      return {};
  }
  if (size == 0 || size == 0xFFFFFFFFu || channels == 0) // 0xFFFFFFFF: the size is not known
    return {};
  return {size / (uint64_t(sampleBytes) * channels), std::nullopt};
}

/** The CRC of an Ogg page: polynomial 0x04C11DB7, not reflected, starting from 0. */
uint32_t oggCrc(const unsigned char* p, size_t n)
{
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i)
    {
      uint32_t r = i << 24;
      for (int b = 0; b < 8; ++b)
        r = r & 0x80000000u ? r << 1 ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i)
    crc = crc << 8 ^ table[(crc >> 24 ^ p[i]) & 0xFF];
  return crc;
}

} // namespace

StatedLength statedLength(const std::string& path, int format)
{
  const ByteFile file(path);
  switch (format & SF_FORMAT_TYPEMASK)
  {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: return riffLength(file);
    case SF_FORMAT_W64: return w64Length(file);
    case SF_FORMAT_AIFF: return aiffLength(file);
    case SF_FORMAT_AU: return auLength(file);
    default: return {};
  }
}

std::optional<OggDamage> findOggDamage(const std::string& path, double sampleRate)
{
  const ByteFile file(path);
  std::vector<unsigned char> page;
  // The size of the whole page at `pos`, or 0 when there is none there.
  auto wholePage = [&](uint64_t pos) -> size_t {
    unsigned char head[27 + 255];
    if (!file.read(pos, head, 27) || !is(head, "OggS") || !file.read(pos + 27, head + 27, head[26]))
      return 0;
    size_t size = 27 + size_t(head[26]);
    for (int i = 0; i < head[26]; ++i)
      size += head[27 + i];
    page.resize(size);
    if (!file.read(pos, page.data(), size))
      return 0;
    std::memset(page.data() + 22, 0, 4);
    const bool whole = oggCrc(page.data(), size) == le32(head + 22);
    std::memcpy(page.data() + 22, head + 22, 4);
    return whole ? size : 0;
  };

  uint32_t serial = 0;
  bool opus = false;
  uint64_t preSkip = 0;
  std::optional<uint64_t> granule; // the last position a page of the first stream ended at
  for (uint64_t pos = 0; pos < file.size();)
  {
    const size_t size = wholePage(pos);
    if (size == 0)
    {
      // Damage in the middle, with whole pages after it; bytes after the last page (a tag, a
      // cut) are not.
      uint64_t next = pos + 1;
      for (unsigned char b[4]; file.read(next, b, 4); ++next)
        if (is(b, "OggS") && wholePage(next) > 0)
        {
          uint64_t frame = granule.value_or(0);
          if (opus) // Opus counts 48 kHz frames, from before its pre-skip
            frame =
              static_cast<uint64_t>(static_cast<double>(frame > preSkip ? frame - preSkip : 0) * sampleRate / 48000.0);
          return OggDamage{pos, frame};
        }
      return std::nullopt;
    }
    const size_t bodyAt = 27 + size_t(page[26]);
    const uint32_t pageSerial = le32(page.data() + 14);
    if (pos == 0)
    {
      serial = pageSerial;
      opus = size >= bodyAt + 12 && is(page.data() + bodyAt, "OpusHead");
      if (opus)
        preSkip = le16(page.data() + bodyAt + 10);
    }
    const uint64_t position = le64(page.data() + 6);
    if (pageSerial == serial && position != ~uint64_t(0)) // all ones: no packet ends on this page
      granule = position;
    pos += size;
  }
  return std::nullopt;
}

bool needsSeekingToRead(const unsigned char* head, size_t size)
{
  struct Magic
  {
    size_t offset;
    std::string_view bytes;
  };
  using namespace std::string_view_literals;
  // Each format as libsndfile recognises it; a format given twice has two byte orders.
  static const Magic kMagics[] = {
    {0, "RF64"sv},
    {0, "riff\x2E\x91\xCF\x11"sv}, // W64's RIFF GUID
    {0, "caff"sv},
    {0, "fLaC"sv},
    {0, " paf"sv},
    {0, "fap "sv},
    {0, "NIST_1A\n"sv},
    {0, "\x64\xA3\x01\x00"sv}, // IRCAM, four machine variants
    {0, "\x00\x01\xA3\x64"sv},
    {0, "\x64\xA3\x02\x00"sv},
    {0, "\x00\x02\xA3\x64"sv},
    {0, "\x64\xA3\x03\x00"sv},
    {0, "\x00\x03\xA3\x64"sv},
    {0, "\x64\xA3\x04\x00"sv},
    {0, "\x00\x04\xA3\x64"sv},
    {0, "MATLAB 5.0 MAT-file"sv},
    {0, "PVF1\n"sv},
    {0, "2BIT"sv},     // AVR
    {0, "\x01\x04"sv}, // MPC 2000
    {8, "8SVX"sv},     // IFF, after FORM and its size
    {8, "16SV"sv},
    {0, "Creative Voice File\x1A"sv},
    {0, "ALawSoundFile**"sv},       // WVE
    {0, "Extended Instrument: "sv}, // XI
    {0, "\xF0\x7E"sv},              // SDS: a MIDI system exclusive message
  };
  for (const Magic& m : kMagics)
    if (m.offset + m.bytes.size() <= size && std::memcmp(head + m.offset, m.bytes.data(), m.bytes.size()) == 0 &&
        (m.offset == 0 || std::memcmp(head, "FORM", 4) == 0))
      return true;
  return false;
}

} // namespace auhost
