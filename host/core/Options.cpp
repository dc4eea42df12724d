/*
 * Sorts a subcommand's words into positional arguments and named options, then hands them out as
 * text or as range-checked numbers. The constructor does the checking against the specs in one
 * pass, so the lookups afterwards only read positional_ and values_. Bad input surfaces as
 * UsageError, while the two free parse functions return nothing and leave the message to their
 * caller.
 */
#include "core/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/Errors.h"

namespace auhost
{

Options::Options(const std::string& command, const std::vector<std::string>& args,
                 std::initializer_list<OptionSpec> specs)
  : command_(command)
{
  auto find = [&](const std::string& name) -> const OptionSpec* {
    for (const OptionSpec& s : specs)
      if (s.name == name)
        return &s;
    return nullptr;
  };

  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i)
  {
    const std::string& arg = args[i];
    // Words shorter than three characters cannot be a named option, so "--", "-" and "-x" are
    // sorted out here. A lone "-" counts as positional, and so does "-5" once "--" has been seen;
    // before that "-5" is an unknown option.
    if (optionsEnded || arg.size() < 3 || arg.compare(0, 2, "--") != 0)
    {
      if (arg == "--")
        optionsEnded = true;
      else if (!optionsEnded && arg.size() > 1 && arg[0] == '-' && arg != "-")
        throw UsageError("unknown option " + arg + " for auhost " + command_);
      else
        positional_.push_back(arg);
      continue;
    }
    const size_t eq = arg.find('=');
    // For "--rate=48000" eq is 6, so the name is the 4 characters from index 2.
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const OptionSpec* spec = find(name);
    if (!spec)
      throw UsageError("unknown option --" + name + " for auhost " + command_);
    if (values_.count(name) && !spec->repeatable)
      throw UsageError("--" + name + " given more than once");

    std::string value;
    if (spec->takesValue)
    {
      // The next word is taken as it stands, even when it begins with "--"; ++i keeps the loop
      // from reading it again as an option.
      if (eq != std::string::npos)
        value = arg.substr(eq + 1);
      else if (i + 1 < args.size())
        value = args[++i];
      else
        throw UsageError("--" + name + " needs a value");
    }
    else if (eq != std::string::npos)
      throw UsageError("--" + name + " takes no value");
    // A flag stores an empty string here, which is what lets has() find it.
    values_[name].push_back(value);
  }
}

void Options::expectPositional(size_t min, size_t max, const char* what) const
{
  if (positional_.size() < min)
    throw UsageError("auhost " + command_ + " needs " + what);
  if (positional_.size() > max)
    throw UsageError("unexpected argument '" + positional_[max] + "' for auhost " + command_);
}

std::optional<std::string> Options::value(const std::string& name) const
{
  const auto it = values_.find(name);
  if (it == values_.end())
    return std::nullopt;
  return it->second.back();
}

std::vector<std::string> Options::values(const std::string& name) const
{
  const auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

long Options::integer(const std::string& name, long fallback, long min, long max) const
{
  const std::optional<std::string> text = value(name);
  if (!text)
    return fallback;
  const std::optional<long> n = parseInteger(*text, min, max);
  if (!n)
    throw UsageError("--" + name + " must be a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not '" + *text + "'");
  return *n;
}

std::optional<long> parseInteger(const std::string& text, long min, long max)
{
  // strtol would skip leading white space, so other characters are turned away first. A misplaced
  // sign, as in "5-3", passes this test but stops strtol early and fails the end check below.
  if (text.empty() || text.find_first_not_of("0123456789+-") != std::string::npos)
    return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // errno catches numbers too large for a long, which strtol clamps to the nearest limit and which
  // could otherwise pass as min or max.
  if (errno != 0 || end != text.c_str() + text.size() || n < min || n > max)
    return std::nullopt;
  return n;
}

std::optional<double> parseNumber(const std::string& text)
{
  const size_t first = text.find_first_not_of(" \t");
  const size_t last = text.find_last_not_of(" \t");
  if (first == std::string::npos)
    return std::nullopt;
  const std::string core = text.substr(first, last - first + 1);
  char* end = nullptr;
  const double v = std::strtod(core.c_str(), &end);
  // strtod also reads "inf" and "nan" and returns infinity on overflow; isfinite rejects these.
  if (end != core.c_str() + core.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

} // namespace auhost
