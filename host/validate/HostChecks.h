// The checks auhost validate runs without --strict, by family, each in the file of its name.
#pragma once

#include <vector>

#include "validate/Validate.h"

namespace auhost::validate
{

/** Opening the component on both entry points, the factory block, the entry's answers. */
std::vector<Check> componentChecks();
/** The parameter list and what each parameter declares. */
std::vector<Check> parameterChecks();
/** Renders at the common rates, on both entry points, refused, bypassed; the latency. */
std::vector<Check> renderChecks();
/** The class info, Info.plist's agreement with it, round trips, refused and short states. */
std::vector<Check> stateChecks();
/** The editor's images and font. */
std::vector<Check> editorChecks();

} // namespace auhost::validate
