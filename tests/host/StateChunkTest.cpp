// The state chunk as auhost reads and writes it in KORVA's layout: the editor's width, height
// and zoom at bytes 0, 4 and 8, then parameter i's double at 12 + 8 i, little-endian.
#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

#include "core/StateChunk.h"

namespace
{

using auhost::korvaProfile;

// One distinct value per parameter, so a value decoded into the wrong slot shows up. Three slots
// are then overwritten with special cases; index 2 must stay 110.0 because the encoding test reads
// it back by offset.
std::vector<double> someValues()
{
  std::vector<double> values(korvaProfile().parameterCount);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = 0.1 * static_cast<double>(i) - 1;
  values[2] = 110.0;
  // Negative zero equals 0.0 under ==, and the NaN below equals nothing, itself included, so only
  // a comparison of bits can check these two.
  values[11] = -0.0;
  values[21] = std::numeric_limits<double>::quiet_NaN();
  return values;
}

// Copies the bytes out because the doubles start at 12 + 8 i, which is never a multiple of 8, so a
// cast pointer would be misaligned. Nothing checks the range: offset + sizeof(T) must not pass the
// end of bytes.
template <class T>
T at(const std::vector<UInt8>& bytes, size_t offset)
{
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

TEST(StateChunk, EncodesEachFieldAtItsOffsetAndDecodesItBitForBit)
{
  const std::vector<double> values = someValues();
  const std::vector<UInt8> bytes = auhost::encodeStateChunk(korvaProfile(), 790, 213, 1.5f, values);
  // 12 + 22 * 8 = 188. A fatal check, since the reads below rely on this length.
  ASSERT_EQ(bytes.size(), 188u);
  EXPECT_EQ(at<SInt32>(bytes, 0), 790);
  EXPECT_EQ(at<SInt32>(bytes, 4), 213);
  EXPECT_EQ(at<Float32>(bytes, 8), 1.5f);
  EXPECT_EQ(at<double>(bytes, 28), 110.0); // Low Frequency
  EXPECT_EQ(bytes[180 + 7], 0x7F);         // Oversampling's NaN, its top byte last

  const auhost::StateChunk chunk = auhost::decodeStateChunk(korvaProfile(), bytes.data(), bytes.size());
  EXPECT_EQ(chunk.size, 188u);
  EXPECT_EQ(chunk.width, 790);
  EXPECT_EQ(chunk.height, 213);
  EXPECT_EQ(chunk.zoom, 1.5f);
  ASSERT_EQ(chunk.values.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(std::bit_cast<UInt64>(chunk.values[i]), std::bit_cast<UInt64>(values[i])) << i;
}

TEST(StateChunk, DecodesAShortOrLongChunkAsFarAsItsBytesGo)
{
  const std::vector<UInt8> full = auhost::encodeStateChunk(korvaProfile(), 790, 213, 1.5f, someValues());
  struct Row
  {
    size_t size;
    bool width, height, zoom;
    size_t values;
  };
  // A field counts only when all its bytes are there: 19 bytes leave 7 after the header, so no
  // value, while 187 give 175 / 8 = 21. At 200 there is room for 23, but the count stops at the
  // profile's 22.
  const Row rows[] = {
    {0, false, false, false, 0}, {3, false, false, false, 0}, {4, true, false, false, 0},  {8, true, true, false, 0},
    {11, true, true, false, 0},  {12, true, true, true, 0},   {19, true, true, true, 0},   {20, true, true, true, 1},
    {100, true, true, true, 11}, {187, true, true, true, 21}, {188, true, true, true, 22}, {200, true, true, true, 22},
  };
  for (const Row& r : rows)
  {
    std::vector<UInt8> bytes = full;
    bytes.resize(r.size, 0xEE);
    const auhost::StateChunk chunk = auhost::decodeStateChunk(korvaProfile(), bytes.data(), bytes.size());
    // The size reported is the one passed in, even at 200.
    EXPECT_EQ(chunk.size, r.size);
    EXPECT_EQ(chunk.width.has_value(), r.width) << r.size;
    EXPECT_EQ(chunk.height.has_value(), r.height) << r.size;
    EXPECT_EQ(chunk.zoom.has_value(), r.zoom) << r.size;
    EXPECT_EQ(chunk.values.size(), r.values) << r.size;
  }
}

TEST(StateChunk, SettingTheZoomChangesItsFourBytesAlone)
{
  std::vector<UInt8> bytes = auhost::encodeStateChunk(korvaProfile(), 790, 213, 1.0f, someValues());
  bytes.push_back(0x42); // a byte past the end stays too
  std::vector<UInt8> expected = bytes;
  const Float32 zoom = 0.75f;
  std::memcpy(expected.data() + 8, &zoom, 4);
  EXPECT_TRUE(auhost::setStateChunkZoom(korvaProfile(), bytes, zoom));
  // Comparing the whole vector catches a stray write anywhere, not just near the zoom.
  EXPECT_EQ(bytes, expected);

  // Bytes 0 to 10, one short of the zoom's last byte at 11.
  std::vector<UInt8> cut(bytes.begin(), bytes.begin() + 11);
  const std::vector<UInt8> kept = cut;
  EXPECT_FALSE(auhost::setStateChunkZoom(korvaProfile(), cut, zoom)); // no whole editor part
  EXPECT_EQ(cut, kept);
}

} // namespace
