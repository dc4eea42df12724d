// auhost validate --strict: the checks a host's worst day brings. Renders at every rate and
// block size, the input's source and silence, random automation from three threads, real-time
// safety of the render thread, listeners added and removed on several threads at once, state
// round trips and hostile states, the present preset, and reconfiguration while rendering.
#pragma once

#include <cstdint>
#include <vector>

#include "validate/Validate.h"

namespace auhost::validate
{

struct StrictOptions
{
  /** The base count of random trials: values, chunks, dictionaries, renders. */
  long iterations = 2000;
  /** Seeds every random sequence, so that a failure can be run again. */
  uint64_t seed = 1;
};

/** The strict checks, in order, for a unit of the product `profile` (NULL: one auhost has no
 *  profile of); each belongs to one of the groups render, input, automation, realtime,
 *  listeners, state, presets, reconfigure and editor. */
std::vector<Check> strictChecks(const StrictOptions& options, const ProductProfile* profile);

} // namespace auhost::validate
