// The subcommands of auhost. Each takes the words after its name and returns the exit code;
// failures are thrown as Error or UsageError and reported by main.
#pragma once

#include <string>
#include <vector>

namespace auhost
{

using Args = std::vector<std::string>;

int runList(const Args& args);
int runInfo(const Args& args);
int runProcess(const Args& args);
int runState(const Args& args);
int runValidate(const Args& args);
int runDemoInput(const Args& args);
int runEditor(const Args& args);

struct Command
{
  const char* name;
  const char* summary;
  const char* usage; // the full usage text, options included
  int (*run)(const Args&);
};

/** Every subcommand, in the order --help lists them. */
const std::vector<Command>& commands();

/** The command of that name, or NULL. */
const Command* findCommand(const std::string& name);

} // namespace auhost
