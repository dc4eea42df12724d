/*
 * Writes values into a chunk and reads them back, checking the offsets that calls return, the
 * reads that are refused and the byte order stored.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "IByteChunk.h"

using iplug::IByteChunk;

TEST(IByteChunk, ReadsOnlyWhenEnoughBytesRemain)
{
  IByteChunk chunk;
  const int32_t w = 790;
  const double v = 110.0;
  EXPECT_EQ(chunk.Put(&w), 4);
  EXPECT_EQ(chunk.Put(&v), 12);

  int32_t w2 = 0;
  double v2 = 0.0;
  EXPECT_EQ(chunk.Get(&w2, 0), 4);
  EXPECT_EQ(chunk.Get(&v2, 4), 12);
  EXPECT_EQ(w2, 790);
  EXPECT_EQ(v2, 110.0);

  // Eight bytes from offset 5 would end at 13, past the 12 stored. A refused read returns -1 and
  // leaves its destination alone.
  double untouched = 1.5;
  EXPECT_EQ(chunk.Get(&untouched, 5), -1);
  EXPECT_EQ(chunk.Get(&untouched, -1), -1);
  EXPECT_EQ(chunk.Get(&untouched, 12), -1);
  EXPECT_EQ(untouched, 1.5);
}

TEST(IByteChunk, StoresRawLittleEndianBytes)
{
  IByteChunk chunk;
  const int32_t x = 0x01020304;
  chunk.Put(&x);
  ASSERT_EQ(chunk.Size(), 4);
  EXPECT_EQ(chunk.GetData()[0], 0x04);
  EXPECT_EQ(chunk.GetData()[3], 0x01);
}
