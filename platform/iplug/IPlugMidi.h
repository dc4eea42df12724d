// Stands in for iPlug2's IMidiMsg and ISysEx: only the types the processor's MIDI hooks take; their fields
// are left out, since no plug-in here takes MIDI.
#pragma once

namespace iplug
{

struct IMidiMsg
{
};

struct ISysEx
{
};

} // namespace iplug
