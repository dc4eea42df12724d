// auhost validate: the checks of what a host relies on, as a table of small functions.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>
#include <CoreServices/CoreServices.h>

#include "Component.h"

namespace auhost
{

/** What every check may use: the component and the bundle's own exports. */
struct ValidationContext
{
  ComponentEntry component;
  AudioComponentFactoryFunction factory = nullptr; // the factoryFunction Info.plist names
  ComponentRoutineUPP entry = nullptr;             // the entryFunction, if any
};

/** The failures one check collects; no failure is a pass. */
class CheckOutcome
{
public:
  /** Records `detail` when `ok` is false; returns ok. */
  bool expect(bool ok, const std::string& detail);
  const std::vector<std::string>& failures() const { return failures_; }

private:
  std::vector<std::string> failures_;
};

struct Check
{
  std::string name;
  std::function<void(const ValidationContext&, CheckOutcome&)> run;
};

/** The checks `auhost validate` runs, in order. A check that throws fails with the message. */
std::vector<Check> hostChecks();

/** Runs the checks, printing "PASS name" or "FAIL name: detail" for each and then
 *  "N passed, N failed" to `out`; returns the number of failures. */
int runChecks(const ValidationContext& context, const std::vector<Check>& checks, std::FILE* out);

} // namespace auhost
