// auhost validate: the checks of what a host relies on, as a table of small functions.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>
#include <CoreServices/CoreServices.h>

#include "core/Component.h"
#include "core/ProductProfile.h"
#include "validate/DeclaredParameters.h"

namespace auhost::validate
{

/** What every check may use: the component, the bundle's own exports, the parameters the unit
 *  declares, and the profile of the product it is, if auhost knows one. */
struct ValidationContext
{
  ComponentEntry component;
  AudioComponentFactoryFunction factory = nullptr; // the factoryFunction Info.plist names
  ComponentRoutineUPP entry = nullptr;             // the entryFunction, if any
  DeclaredParameters parameters;                   // as a factory instance lists them
  const ProductProfile* profile = nullptr;
};

/** The context for a component: its exports, its parameters (none when no instance can be
 *  opened to read them: the checks then say why) and its profile. [host-thread] */
ValidationContext makeContext(const ComponentEntry& component);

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
  /** Marks the check as skipped, for the reason given: it needs what auhost knows only of
   *  some products. A skipped check has no failures. */
  void skip(const std::string& reason);
  const std::string& skipped() const { return skipped_; }

  const std::vector<std::string>& failures() const { return failures_; }
  /** The counts and remarks, in the order given, joined by ", ". */
  std::string summary() const;

private:
  std::vector<std::string> failures_;
  std::vector<std::string> summary_;
  std::string skipped_;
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

/** Runs the checks, printing "PASS name (summary)", "FAIL name (summary): detail" or
 *  "SKIP name: reason" for each and then "N passed, N failed" (and ", N skipped" if any) to
 *  `out`; returns the number of failures. */
int runChecks(const ValidationContext& context, const std::vector<Check>& checks, std::FILE* out);

} // namespace auhost::validate
