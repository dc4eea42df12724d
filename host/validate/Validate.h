// auhost validate: the checks of what a host relies on, as a table of small functions.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>
#include <CoreServices/CoreServices.h>

#include "core/Component.h"

namespace auhost::validate
{

/** What every check may use: the component and the bundle's own exports. */
struct ValidationContext
{
  ComponentEntry component;
  AudioComponentFactoryFunction factory = nullptr; // the factoryFunction Info.plist names
  ComponentRoutineUPP entry = nullptr;             // the entryFunction, if any
};

/** The failures one check collects, and what it did; no failure is a pass. */
class CheckOutcome
{
public:
  /** Records `detail` when `ok` is false; returns ok. */
  bool expect(bool ok, const std::string& detail);
  /** Adds "n what" ("2000 values tried") to the check's line. */
  void count(long long n, const std::string& what);
  /** Adds a remark to the check's line. */
  void remark(const std::string& text);

  const std::vector<std::string>& failures() const { return failures_; }
  /** The counts and remarks, in the order given, joined by ", ". */
  std::string summary() const;

private:
  std::vector<std::string> failures_;
  std::vector<std::string> summary_;
};

struct Check
{
  std::string name;
  std::function<void(const ValidationContext&, CheckOutcome&)> run;
  std::string group = "host"; // what --only selects by
};

/** The checks `auhost validate` runs without --strict, in order. A check that throws fails
 *  with the message. */
std::vector<Check> hostChecks();

/** Runs the checks, printing "PASS name (summary)" or "FAIL name (summary): detail" for each
 *  and then "N passed, N failed" to `out`; returns the number of failures. */
int runChecks(const ValidationContext& context, const std::vector<Check>& checks, std::FILE* out);

} // namespace auhost::validate
