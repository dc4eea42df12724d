// auhost validate BUNDLE [--strict] [--only GROUPS] [--iterations N] [--seed S]
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "commands/Commands.h"
#include "core/Component.h"
#include "core/Errors.h"
#include "core/Options.h"
#include "validate/Validate.h"
#include "validate/strict/StrictChecks.h"

namespace auhost
{

namespace
{

using validate::Check;

/** The groups --only names, with "concurrency" standing for the checks that run threads. */
std::set<std::string> selectedGroups(const std::string& list)
{
  // "concurrency" is left out because it is no group of its own: it expands to five of these names
  // below.
  const std::set<std::string> known = {"host",      "render", "input",   "automation",  "realtime",
                                       "listeners", "state",  "presets", "reconfigure", "editor"};
  std::set<std::string> groups;
  size_t start = 0;
  // The <= gives an empty last name its turn. For "host," the second pass starts at 5, the size,
  // finds "" and throws, and an empty list fails the same way. For "host,render" start goes 0, 5,
  // 12 and the loop ends.
  while (start <= list.size())
  {
    // find returns npos after the last comma; taking the smaller value turns that into the end of
    // the list.
    const size_t end = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, end - start);
    if (name == "concurrency")
      groups.insert({"automation", "realtime", "listeners", "reconfigure", "editor"});
    else if (known.count(name))
      groups.insert(name);
    else
      throw UsageError("--only takes a comma-separated list of host, render, input, automation, realtime, "
                       "listeners, state, presets, reconfigure, editor and concurrency, not '" +
                       name + "'");
    start = end + 1;
  }
  return groups;
}

} // namespace

// Checks the option combinations first, then finds the component, gathers the checks, filters them
// by group and runs what is left. The host checks are always gathered, and --strict adds more
// behind them.
int runValidate(const Args& args)
{
  const Options options("validate", args, {{"strict", false}, {"only"}, {"iterations"}, {"seed"}});
  options.expectPositional(1, 1, "a BUNDLE");
  const bool strict = options.has("strict");
  if (!strict && (options.has("iterations") || options.has("seed")))
    throw UsageError("--iterations and --seed go with --strict");
  // Without --strict every check is of the one group "host", so there is nothing to pick.
  if (!strict && options.has("only"))
    throw UsageError("--only goes with --strict");
  validate::StrictOptions strictOptions;
  strictOptions.iterations = options.integer("iterations", strictOptions.iterations, 1, 1000000);
  // The lower bound of 0 keeps the cast to unsigned exact. Without --seed the seed is 1, so runs
  // use the same one by default.
  strictOptions.seed = static_cast<uint64_t>(options.integer("seed", 1, 0, std::numeric_limits<long>::max()));

  std::optional<std::set<std::string>> groups;
  if (const auto only = options.value("only"))
    groups = selectedGroups(*only);

  // Has to precede the strict checks, which are built from the profile held in this context.
  const validate::ValidationContext context = validate::makeContext(findComponent(options.positional()[0]));
  std::vector<Check> checks = validate::hostChecks();
  if (strict)
  {
    const std::vector<Check> more = validate::strictChecks(strictOptions, context.profile);
    checks.insert(checks.end(), more.begin(), more.end());
  }
  // The filter covers the host checks too: --only render drops them unless host is also named.
  // Without --only, groups holds no value and every check stays.
  if (groups)
    std::erase_if(checks, [&](const Check& c) { return !groups->count(c.group); });
  // Any nonzero result becomes 1, because an exit status keeps only eight bits and 256 would
  // otherwise read as success.
  return validate::runChecks(context, checks, stdout) == 0 ? 0 : 1;
}

} // namespace auhost
