// Stands in for iPlug2's IMidiMsg and ISysEx: only their shape, since no plug-in here takes MIDI.
#pragma once

#include <cstdint>

namespace iplug
{

struct IMidiMsg
{
  int mOffset = 0;
  uint8_t mStatus = 0;
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;
};

struct ISysEx
{
  int mOffset = 0;
  const uint8_t* mData = nullptr;
  int mSize = 0;
};

} // namespace iplug
