/*
 * Checks how a KORVA instance writes its state to a byte chunk and reads it back. A chunk holds
 * width and height as 32-bit integers, zoom as a float and then one double per parameter in index
 * order, which makes 4 + 4 + 4 + 22 * 8 = 188 bytes. The tests build such chunks by hand, cut,
 * extend or fill them with out-of-range values, and then compare the parameters, the editor part
 * and the values derived for the audio chain. Since the layout is spelled out as literal offsets
 * and sizes, adding or moving a parameter means updating them together.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "KORVAFixture.h"

namespace korva::test
{

using iplug::IByteChunk;

namespace
{

using Values = std::array<double, kNumParams>;

// Writes the fields without padding or header, in the order the plug-in reads them, so the
// argument types fix the byte widths: 4, 4, 4, then 8 per value.
IByteChunk MakeChunk(int32_t width, int32_t height, float zoom, const Values& values)
{
  IByteChunk chunk;
  chunk.Put(&width);
  chunk.Put(&height);
  chunk.Put(&zoom);
  for (double v : values)
    chunk.Put(&v);
  return chunk;
}

// Copies the first size bytes; size must not exceed chunk.Size(), as nothing here checks it.
IByteChunk Truncated(const IByteChunk& chunk, int size)
{
  IByteChunk cut;
  cut.PutBytes(chunk.GetData(), size);
  return cut;
}

/** Values inside every parameter's range: what a chunk stores, and what an instance held
 *  before; each differs from the other and from 0 fitted to the range where a range allows. */
const Values kStored = {3.5, -2.0, 200.0, 1.5, 120.0, 4.0, -3.0, 5.5, 1.2, 6.0, 20.0,
                        1.0, -1.5, 900.0, 0.8, 10.0,  1.0, 0.0,  1.0, 0.0, 1.0, 1.0};
// Index 16 is 1 in both sets: a switch has just two states, and the 140-byte case needs one that
// differs from the 0 it reads there.
const Values kPrevious = {5.0, 1.0, 100.0, -1.0, 200.0, 3.0, 2.0, 3.3, 4.4, -5.0, 12.0,
                          0.5, 2.5, 500.0, 1.1,  -10.0, 1.0, 1.0, 1.0, 1.0, 1.0,  0.0};

} // namespace

// Adds snapshots of all parameters to the fixture, so that a test can compare or edit them by
// parameter index.
class State : public KORVAFixture
{
protected:
  Values Current() const
  {
    Values v{};
    for (int i = 0; i < kNumParams; ++i)
      v[static_cast<size_t>(i)] = plug->GetParam(i)->Value();
    return v;
  }

  Values Defaults() const
  {
    Values v{};
    for (int i = 0; i < kNumParams; ++i)
      v[static_cast<size_t>(i)] = plug->GetParam(i)->GetDefault();
    return v;
  }
};

TEST_F(State, FreshSaveLayout)
{
  IByteChunk chunk;
  EXPECT_TRUE(plug->SerializeState(chunk));
  ASSERT_EQ(chunk.Size(), 188);
  // Without an editor or an earlier restore, width, height and zoom are stored as zeros.
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(chunk.GetData()[i], 0) << i;

  double lowFreq = 0, allBypass = 0;
  // Parameter i starts at byte 12 + 8 * i: index 2 at 28, index 16 at 140. Neither offset is a
  // multiple of 8, hence memcpy instead of a cast to a double pointer.
  std::memcpy(&lowFreq, chunk.GetData() + 28, 8);
  std::memcpy(&allBypass, chunk.GetData() + 140, 8);
  EXPECT_EQ(lowFreq, 110.0);
  EXPECT_EQ(allBypass, 1.0);
}

TEST_F(State, RoundTripIsBitExact)
{
  Values odd = kStored;
  // The sum is 0.30000000000000004, so rounding to a step or a trip through float or text would
  // change its bits.
  odd[kTrim] = 0.1 + 0.2; // a value no step produces
  odd[kHighMidFreq] = 1.8000000000000003;
  plug->UnserializeState(MakeChunk(800, 220, 1.25f, odd), 0);

  IByteChunk saved;
  plug->SerializeState(saved);
  auto other = std::make_unique<KORVA>(MakeInstanceInfo());
  // A complete read returns the position after the last value, here 12 + 22 * 8 = 188.
  EXPECT_EQ(other->UnserializeState(saved, 0), 188);

  IByteChunk resaved;
  other->SerializeState(resaved);
  ASSERT_EQ(resaved.Size(), saved.Size());
  EXPECT_EQ(std::memcmp(resaved.GetData(), saved.GetData(), 188), 0);
  EXPECT_EQ(other->GetParam(kTrim)->Value(), 0.1 + 0.2);
}

TEST_F(State, ShortChunksReadAsFarAsTheyGo)
{
  const IByteChunk full = MakeChunk(700, 200, 1.5f, kStored);

  struct Case
  {
    int size;
    int result;
    int restoredBelow; // parameters [0, restoredBelow) take the stored values
    int zeroedAt;      // then this one reads 0 fitted to its range (-1: none); the rest keep theirs
    int width, height;
    float zoom;
  };
  // A size of 100 holds (100 - 12) / 8 = 11 whole values, so indices 0 to 10 are restored and the
  // next one reads as 0; 140 holds 16 in the same way. With 8 bytes the zoom is already missing,
  // and no parameter is touched. The two bytes beyond 188 are left unread, so the result stays
  // 188.
  const Case cases[] = {
    {0, -1, 0, -1, 0, 0, 0.f},
    {8, -1, 0, -1, 700, 200, 0.f},
    {12, -1, 0, kTrim, 700, 200, 1.5f},
    {100, -1, 11, kSpare, 700, 200, 1.5f},
    {140, -1, 16, kAllBypass, 700, 200, 1.5f},
    {190, 188, kNumParams, -1, 700, 200, 1.5f},
  };

  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.size);
    // Each case needs a new instance, or the width, height and zoom of the case before would hide
    // a field that was not read. The inspector holds a reference, which cannot be rebound, so it
    // is made anew as well.
    plug = std::make_unique<KORVA>(MakeInstanceInfo());
    KORVAInspector k{*plug};
    for (int i = 0; i < kNumParams; ++i)
      Set(i, kPrevious[static_cast<size_t>(i)]);
    IByteChunk chunk = c.size <= full.Size() ? Truncated(full, c.size) : full;
    // The literal supplies exactly the two extra bytes of the 190 case; a longer case needs a
    // longer literal.
    if (c.size > full.Size())
      chunk.PutBytes("xy", c.size - full.Size());

    EXPECT_EQ(plug->UnserializeState(chunk, 0), c.result);

    const Values now = Current();
    for (int i = 0; i < kNumParams; ++i)
    {
      const size_t u = static_cast<size_t>(i);
      if (i < c.restoredBelow)
        EXPECT_EQ(now[u], kStored[u]) << i;
      else if (i == c.zeroedAt)
        EXPECT_EQ(now[u], plug->GetParam(i)->Constrain(0.0)) << i;
      else
        EXPECT_EQ(now[u], kPrevious[u]) << i;
    }
    EXPECT_EQ(plug->GetLastWidth(), c.width);
    EXPECT_EQ(plug->GetLastHeight(), c.height);
    EXPECT_EQ(plug->GetLastScale(), c.zoom);
    // The targets follow the restored values, also when none was read.
    EXPECT_EQ(k.LowFreqTarget(), now[kLowFreq] / 5.0);
    EXPECT_EQ(k.AllOn(), static_cast<int>(now[kAllBypass]));
  }
}

TEST_F(State, StoredValuesAreFittedToTheirParameters)
{
  Values v = Defaults();
  // Values beyond a range end at its nearest limit (500 becomes 300, -1e9 becomes -24), while
  // switches round to the nearer state, 0.6 to 1 and 0.4 to 0.
  v[kLowFreq] = 500.0;
  v[kAllBypass] = 0.6;
  v[kLowMidBypass] = 0.4;
  v[kDrive] = -1e9;
  v[kTrim] = 4.0;
  EXPECT_EQ(plug->UnserializeState(MakeChunk(790, 213, 1.f, v), 0), 188);
  EXPECT_EQ(plug->GetParam(kLowFreq)->Value(), 300.0);
  EXPECT_EQ(plug->GetParam(kAllBypass)->Value(), 1.0);
  EXPECT_EQ(plug->GetParam(kLowMidBypass)->Value(), 0.0);
  EXPECT_EQ(plug->GetParam(kDrive)->Value(), -24.0);

  // A NaN keeps what the parameter had and a NaN zoom reads as 0; an infinity is out of range
  // like any other value, and the zoom beside it is kept for the editor to fit.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The 4.0 expected for the trim below is left from the first restore, so the two restores must
  // run in this order on the same instance.
  v[kTrim] = std::numeric_limits<double>::quiet_NaN();
  v[kMidGain] = kInf;
  v[kLowMidGain] = -kInf;
  v[kDrive] = kInf;
  v[kAllBypass] = -kInf;
  v[kOversampling] = kInf;
  EXPECT_EQ(plug->UnserializeState(MakeChunk(790, 213, std::numeric_limits<float>::quiet_NaN(), v), 0), 188);
  EXPECT_EQ(plug->GetParam(kTrim)->Value(), 4.0);
  EXPECT_EQ(plug->GetParam(kMidGain)->Value(), 12.0);
  EXPECT_EQ(plug->GetParam(kLowMidGain)->Value(), -12.0);
  EXPECT_EQ(plug->GetParam(kDrive)->Value(), 24.0);
  EXPECT_EQ(plug->GetParam(kAllBypass)->Value(), 0.0);
  EXPECT_EQ(plug->GetParam(kOversampling)->Value(), 1.0);
  EXPECT_EQ(plug->GetLastScale(), 0.f);
  // The derived values must match the fitted parameters, not the stored ones: a trim of 4 gives a
  // gain of about 1.585 and a drive of 24 about 15.85.
  EXPECT_DOUBLE_EQ(inspect.TrimGain(), std::pow(10.0, 4.0 / 20.0));
  EXPECT_EQ(inspect.MidGainTarget(), 12.0);
  EXPECT_EQ(inspect.DriveGain(), ::exp10(24.0 / 20.0));
  EXPECT_EQ(inspect.AllOn(), 0);
  EXPECT_EQ(inspect.OversampleFactor(), 2);

  EXPECT_EQ(plug->UnserializeState(MakeChunk(790, 213, static_cast<float>(-kInf), v), 0), 188);
  EXPECT_EQ(plug->GetLastWidth(), 790);
  EXPECT_EQ(plug->GetLastHeight(), 213);
  EXPECT_EQ(plug->GetLastScale(), static_cast<float>(-kInf));
}

TEST_F(State, RestoredEditorPartIsSavedBack)
{
  // No editor is opened, so what is saved can come only from the restored chunk.
  plug->UnserializeState(MakeChunk(1000, 300, 1.5f, Defaults()), 0);
  IByteChunk saved;
  plug->SerializeState(saved);
  int32_t w = 0, h = 0;
  float z = 0;
  std::memcpy(&w, saved.GetData(), 4);
  std::memcpy(&h, saved.GetData() + 4, 4);
  std::memcpy(&z, saved.GetData() + 8, 4);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 300);
  EXPECT_EQ(z, 1.5f);
}

} // namespace korva::test
