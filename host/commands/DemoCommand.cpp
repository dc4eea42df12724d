// auhost demo-input FILE [--seconds S] [--rate HZ]
#include "commands/Commands.h"
#include "core/AudioFiles.h"
#include "core/DemoSignal.h"
#include "core/Errors.h"
#include "core/Options.h"

namespace auhost
{

int runDemoInput(const Args& args)
{
  const Options options("demo-input", args, {{"seconds"}, {"rate"}});
  options.expectPositional(1, 1, "a FILE to write");
  // Repeated in the usage text in Commands.cpp, as is the 48000 below.
  double seconds = 6.0;
  if (const auto text = options.value("seconds"))
  {
    const auto v = parseNumber(*text);
    // Unreadable text and 0 are refused, while 3600 itself passes. The throw comes before
    // writeFloatWav, so a refused length leaves FILE untouched.
    if (!v || *v <= 0 || *v > 3600)
      throw UsageError("--seconds must be a number above 0 and at most 3600, not '" + *text + "'");
    seconds = *v;
  }
  const auto rate = static_cast<double>(options.integer("rate", 48000, 8000, 384000));
  writeFloatWav(options.positional()[0], demoSignal(seconds, rate));
  return 0;
}

} // namespace auhost
