/*
 * Builds the strict list by appending each group's checks in a fixed order, so the order of the
 * calls is the order a caller sees; the profile reaches the render group alone.
 */
#include "validate/strict/StrictChecks.h"

#include "validate/strict/StrictSupport.h"

namespace auhost::validate
{

std::vector<Check> strictChecks(const StrictOptions& options, const ProductProfile* profile)
{
  using namespace strict;
  std::vector<Check> checks = renderChecks(options, profile);
  // Kept in a named vector because insert needs both iterators from one object; calling twice
  // would give two.
  const std::vector<Check> input = inputChecks(options);
  checks.insert(checks.end(), input.begin(), input.end());
  checks.push_back(automationCheck(options));
  checks.push_back(realtimeCheck(options));
  checks.push_back(listenerCheck(options));
  const std::vector<Check> state = stateChecks(options);
  checks.insert(checks.end(), state.begin(), state.end());
  const std::vector<Check> presets = presetChecks(options);
  checks.insert(checks.end(), presets.begin(), presets.end());
  checks.push_back(reconfigureCheck(options));
  checks.push_back(editorCheck(options));
  return checks;
}

} // namespace auhost::validate
