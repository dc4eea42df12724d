/*
 * Runs a table of checks against one component and prints a line for each. makeContext gathers
 * once what the checks share, and hostChecks joins the families of checks into one list. runChecks
 * then hands the same constant context and a new CheckOutcome to each check, and builds the line
 * from the failures, the skip reason and the summary collected there. Its result is the number of
 * failed checks, so skipped ones do not count.
 */
#include "validate/Validate.h"

#include <cstdio>
#include <exception>

#include "core/Errors.h"
#include "core/Instance.h"
#include "validate/HostChecks.h"

namespace auhost::validate
{

bool CheckOutcome::expect(bool ok, const std::string& detail)
{
  if (!ok)
    failures_.push_back(detail);
  return ok;
}

void CheckOutcome::count(long long n, const std::string& what) { summary_.push_back(std::to_string(n) + " " + what); }

void CheckOutcome::remark(const std::string& text) { summary_.push_back(text); }

void CheckOutcome::skip(const std::string& reason) { skipped_ = reason; }

std::string CheckOutcome::summary() const
{
  std::string s;
  for (const std::string& part : summary_)
    s += (s.empty() ? "" : ", ") + part;
  return s;
}

ValidationContext makeContext(const ComponentEntry& component)
{
  ValidationContext context;
  context.component = component;
  context.factory =
    reinterpret_cast<AudioComponentFactoryFunction>(bundleFunction(component, component.factoryFunction));
  context.entry = reinterpret_cast<ComponentRoutineUPP>(bundleFunction(component, component.entryFunction));
  try
  {
    // If this throws, the parameter list stays empty, while the exports and the profile are still
    // filled in.
    const Instance unit(component, EntryPoint::kFactory);
    context.parameters = DeclaredParameters(unit.parameters());
  }
  catch (const Error&)
  {
    // The checks that open the unit say why it cannot be opened.
  }
  context.profile = profileOf(component);
  return context;
}

std::vector<Check> hostChecks()
{
  std::vector<Check> checks;
  // The families run in this order, which is also the order of the printed lines.
  for (std::vector<Check> (*family)() : {componentChecks, parameterChecks, renderChecks, stateChecks, editorChecks})
  {
    const std::vector<Check> more = family();
    checks.insert(checks.end(), more.begin(), more.end());
  }
  return checks;
}

int runChecks(const ValidationContext& context, const std::vector<Check>& checks, std::FILE* out)
{
  int passed = 0, failed = 0, skipped = 0;
  for (const Check& c : checks)
  {
    CheckOutcome outcome;
    try
    {
      c.run(context, outcome);
    }
    catch (const std::exception& e)
    {
      // An exception becomes one more failure, after those recorded before it, and the remaining
      // checks still run.
      outcome.expect(false, e.what());
    }
    const std::string summary = outcome.summary().empty() ? "" : " (" + outcome.summary() + ")";
    // A skip counts only without failures: a check that records one and then skips, or throws
    // after skipping, is printed as FAIL.
    if (outcome.failures().empty() && !outcome.skipped().empty())
    {
      ++skipped;
      std::fprintf(out, "SKIP %s: %s\n", c.name.c_str(), outcome.skipped().c_str());
    }
    else if (outcome.failures().empty())
    {
      ++passed;
      std::fprintf(out, "PASS %s%s\n", c.name.c_str(), summary.c_str());
    }
    else
    {
      ++failed;
      std::string detail = outcome.failures().front();
      // At most three failures are spelled out: five give the first three and "and 2 more".
      for (size_t i = 1; i < outcome.failures().size() && i < 3; ++i)
        detail += "; " + outcome.failures()[i];
      if (outcome.failures().size() > 3)
        detail += "; and " + std::to_string(outcome.failures().size() - 3) + " more";
      std::fprintf(out, "FAIL %s%s: %s\n", c.name.c_str(), summary.c_str(), detail.c_str());
    }
    // Flushed after each check, so the lines so far are out even if a later check brings the
    // process down.
    std::fflush(out);
  }
  std::fprintf(out, "%d passed, %d failed", passed, failed);
  if (skipped)
    std::fprintf(out, ", %d skipped", skipped);
  std::fprintf(out, "\n");
  return failed;
}

} // namespace auhost::validate
