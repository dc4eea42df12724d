// The command line of one subcommand: positional arguments and --options, checked against
// what the subcommand accepts.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace auhost
{

/** One option a subcommand accepts. */
struct OptionSpec
{
  std::string name;        // without the leading "--"
  bool takesValue = true;  // "--name VALUE" or "--name=VALUE"; otherwise a flag
  bool repeatable = false; // may be given more than once; values kept in order
};

class Options
{
public:
  /** Parses `args` (the words after the subcommand). Throws UsageError for an unknown
   *  option, a missing value or a repeated single option. "--" ends the options. */
  Options(const std::string& command, const std::vector<std::string>& args, std::initializer_list<OptionSpec> specs);

  const std::vector<std::string>& positional() const { return positional_; }

  /** Throws UsageError unless there are between `min` and `max` positional arguments. */
  void expectPositional(size_t min, size_t max, const char* what) const;

  bool has(const std::string& name) const { return values_.count(name) != 0; }
  std::optional<std::string> value(const std::string& name) const;
  std::vector<std::string> values(const std::string& name) const;

  /** The option's value as a whole number in [min, max], or `fallback` when absent. */
  long integer(const std::string& name, long fallback, long min, long max) const;

private:
  std::string command_;
  std::vector<std::string> positional_;
  std::map<std::string, std::vector<std::string>> values_;
};

/** A whole number in [min, max] from the whole of `text`, or nothing. */
std::optional<long> parseInteger(const std::string& text, long min, long max);

/** A finite number from the whole of `text` (leading and trailing blanks allowed), or nothing. */
std::optional<double> parseNumber(const std::string& text);

} // namespace auhost
