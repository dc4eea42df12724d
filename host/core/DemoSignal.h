// The demo input: a deterministic stereo test signal with something for every band to act on.
#pragma once

#include "core/AudioFiles.h"

namespace auhost
{

/** `seconds` of stereo audio at `rate`: a logarithmic sine sweep from 30 Hz to 18 kHz, with
 *  a kick-like thump every half second and a snare-like noise burst on every off-beat.
 *  The same arguments always give the same samples. */
Audio demoSignal(double seconds = 6.0, double rate = 48000.0);

} // namespace auhost
