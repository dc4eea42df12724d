// auhost: the stand-in host. Finds a component, opens it through its exports and drives it
// through the AudioToolbox calls as an audio workstation would.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "core/Errors.h"

namespace
{

void printHelp(std::FILE* out)
{
  std::fprintf(out, "usage: auhost COMMAND [ARGS...]\n\ncommands:\n");
  for (const auhost::Command& c : auhost::commands())
    std::fprintf(out, "  %-11s %s\n", c.name, c.summary);
  std::fprintf(out, "\n'auhost COMMAND --help' shows a command's arguments and options.\n");
}

bool wantsHelp(const std::vector<std::string>& args)
{
  for (const std::string& a : args)
  {
    if (a == "--")
      return false;
    if (a == "--help" || a == "-h")
      return true;
  }
  return false;
}

} // namespace

int main(int argc, char** argv)
{
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help")
  {
    if (words.size() > 1 && words[0] == "help")
      if (const auhost::Command* c = auhost::findCommand(words[1]))
      {
        std::fputs(c->usage, stdout);
        return 0;
      }
    // Without a command this is a usage error: the help goes to stderr.
    printHelp(words.empty() ? stderr : stdout);
    return words.empty() ? 2 : 0;
  }

  const auhost::Command* command = auhost::findCommand(words[0]);
  if (!command)
  {
    std::fprintf(stderr, "auhost: unknown command '%s' (auhost --help lists them)\n", words[0].c_str());
    return 2;
  }
  const std::vector<std::string> args(words.begin() + 1, words.end());
  if (wantsHelp(args))
  {
    std::fputs(command->usage, stdout);
    return 0;
  }

  try
  {
    return command->run(args);
  }
  catch (const auhost::UsageError& e)
  {
    std::fprintf(stderr, "auhost: %s (auhost %s --help)\n", e.what(), command->name);
    return 2;
  }
  catch (const std::exception& e)
  {
    std::fprintf(stderr, "auhost: %s\n", e.what());
    return 1;
  }
}
