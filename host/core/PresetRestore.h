// Restoring a preset into an open instance, and what a host says about it: whose preset the
// unit refused, and which values a short preset lacks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Instance.h"

namespace auhost
{

/** Hands the preset to the unit through its class-info property. A refusal throws Error with
 *  the unit's status and, for a preset of another component, whose it is. A preset whose
 *  "data" is shorter than a full save of the unit loads as the unit reads it, with one warning
 *  on stderr naming the values it lacks. `path` names the preset in both. [host-thread] */
void restorePreset(Instance& instance, CFPropertyListRef preset, const std::string& path);

/** The unit's parameters whose values lie, wholly or in part, at or beyond byte `length` of
 *  its saved data, by name (or "parameter ID" for a nameless one), in the unit's order; found
 *  as a host can without knowing the layout: a scratch instance of the component saves its
 *  state, each parameter goes to its minimum and then its maximum, and the bytes that change
 *  are that parameter's. Nullopt when the unit's saves vary in length, so that the data has no
 *  fixed places, or the scratch instance cannot be had. [host-thread] */
std::optional<std::vector<std::string>> valuesBeyond(AudioComponent component, size_t length);

} // namespace auhost
