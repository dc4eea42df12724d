/*
 * Ties each subcommand word to its help texts and to the function that carries it out. The data is
 * one constant table, built on first use and then shared by every caller, so there is nothing to
 * set up beforehand. Lookup by name walks that same table and hands back a pointer to the matching
 * row, through which a caller reaches both the usage text and the run function. No command runs
 * here and no arguments are parsed; the texts only describe options that the run functions read
 * for themselves.
 */
#include "commands/Commands.h"

namespace auhost
{

// The table is a function-local static, so the first call builds it, even if that call comes from
// another file's static initialiser, and C++ guarantees that concurrent first calls build it once.
// Later calls only return the reference. A row holds three pointers to string literals and a
// function pointer, so it owns nothing and needs no cleanup of its own.
const std::vector<Command>& commands()
{
  // Each row fills Command by position: name, summary, usage, run. The first three are all const
  // char*, so swapping two of them still compiles. A usage text is one literal joined from
  // adjacent pieces, each ending in its own newline, while a summary has none. Limits and defaults
  // quoted here are plain text that nothing ties to the code: the editor's zoom of 0.5 to 2 is
  // also in runEditor's rangedNumber call, and its 250 ms is kSettleSeconds, so a change must be
  // made in both places. A new subcommand needs a row here and a declaration in Commands.h.
  static const std::vector<Command> table = {
    {"list", "list the components in plug-in folders",
     "usage: auhost list [DIR...]\n"
     "  Registers every *.component bundle directly inside each DIR (default: the folders of\n"
     "  AU_PLUGIN_PATH, else $HOME/.local/lib/audio/components) and prints one line per\n"
     "  component, tab-separated: type, subtype, manufacturer, name, version, bundle path.\n"
     "  Bundles that cannot be loaded and folders that cannot be read are reported on stderr,\n"
     "  one line each.\n",
     runList},
    {"info", "describe a component and its parameters",
     "usage: auhost info BUNDLE [--json] [--road factory|entry]\n"
     "  BUNDLE is a bundle folder or a type:subtype:manufacturer triple in the plug-in folders.\n"
     "  Prints the component description, channel configurations, latency (after initialising\n"
     "  and rendering one slice of silence at the unit's default format) and every parameter:\n"
     "  id, name, unit and label, min, max, default, current value, flags and value strings.\n"
     "  --json   one JSON object instead: component, channels, latency, parameters\n",
     runInfo},
    {"process", "render an audio file through a component",
     "usage: auhost process BUNDLE IN OUT [--set P=V]... [--at FRAME:P=V]... [--block N]\n"
     "                      [--preset FILE] [--road factory|entry] [--time]\n"
     "  Renders IN (any format libsndfile reads, mono or stereo) into OUT, a 32-bit float WAV\n"
     "  of the same rate, channels and length. The latency is reported on stderr, not\n"
     "  compensated. A file at OUT is replaced only once the render is complete (RF64 past\n"
     "  4 GiB); a device or FIFO at OUT is written into as the render goes.\n"
     "  --set P=V          set parameter P (an id or its exact name) to V before initialising;\n"
     "                     V is a number in the parameter's range or one of its value strings\n"
     "  --at FRAME:P=V     set P to V just before rendering the block that contains FRAME\n"
     "  --block N          frames per render call and maximum frames per slice, 1 to 65536\n"
     "                     (default 512)\n"
     "  --preset FILE      restore an .aupreset before the --set values\n"
     "  --road R           open through the factory (default) or the Component Manager entry\n"
     "  --time             print the render loop's time, without file I/O, on stderr\n",
     runProcess},
    {"state", "save or show a preset (.aupreset)",
     "usage: auhost state BUNDLE --save FILE [--set P=V]... [--preset FILE] [--road factory|entry]\n"
     "       auhost state --show FILE [--bundle BUNDLE]\n"
     "  --save writes the unit's class-info dictionary as an XML property list, after restoring\n"
     "  --preset and applying the --set values. --show prints a preset's keys and decodes its\n"
     "  state chunk: the editor's width, height and zoom and the parameter values, named\n"
     "  through BUNDLE's parameters when --bundle is given.\n",
     runState},
    {"validate", "check what a host relies on",
     "usage: auhost validate BUNDLE [--strict [--only GROUPS] [--iterations N] [--seed S]]\n"
     "  Opens the component on both roads and checks its factory block, method table, entry\n"
     "  answers, parameters, rendering at several rates and block sizes, bypass, latency\n"
     "  notifications, saved state, Info.plist's description against the class info, and the\n"
     "  editor's images and font, which must load from the bundle. Prints \"PASS name\" or\n"
     "  \"FAIL name: detail\" per check and \"N passed, N failed\"; exits non-zero when any check\n"
     "  fails.\n"
     "  --strict          also: renders at 8 to 384 kHz in blocks of 1 to 4096, mono and stereo,\n"
     "                    oversampling off and on (finite output, the latency reported, silence\n"
     "                    after the tail, no slow-down on silence); the input pulls the source set\n"
     "                    last, and its silence flag does not outlive output that is not silent;\n"
     "                    random automation from the render thread and two host threads; no\n"
     "                    allocation, lock or blocking call on the render thread; listeners added\n"
     "                    and removed on four host threads while the unit notifies; state round\n"
     "                    trips and hostile chunks and dictionaries; a user preset as the present\n"
     "                    preset; reset, rate, block-size and bypass changes while rendering; the\n"
     "                    editor opened and closed 100 times while rendering\n"
     "  --only GROUPS     run only these comma-separated groups: host, render, input, automation,\n"
     "                    realtime, listeners, state, presets, reconfigure, editor; concurrency\n"
     "                    is automation,realtime,listeners,reconfigure,editor\n"
     "  --iterations N    the base count of random trials (default 2000)\n"
     "  --seed S          seeds the random trials (default 1), to run a failure again\n",
     runValidate},
    {"demo-input", "write the demo input signal",
     "usage: auhost demo-input FILE [--seconds S] [--rate HZ]\n"
     "  Writes a stereo 32-bit float WAV (default 6 seconds at 48000 Hz): a sine sweep from\n"
     "  30 Hz to 18 kHz with kick-like thumps and snare-like noise bursts.\n",
     runDemoInput},
    {"editor", "open a component's editor in a window, or take a screenshot",
     "usage: auhost editor BUNDLE [--screenshot FILE.png] [--zoom Z] [--scale S] [--set P=V]...\n"
     "                     [--preset FILE] [--events FILE] [--exit-screenshot FILE.png]\n"
     "  Opens the unit (after --preset, then the --set values, then initialising it) and its\n"
     "  editor through the unit's Cocoa view. Without --screenshot the editor shows in a window\n"
     "  on $DISPLAY until the window is closed (or auhost gets SIGINT or SIGTERM); the window's\n"
     "  size in pixels is printed as \"window WxH\" at the start and whenever it changes. A\n"
     "  window closed by another program is said in a line on stderr; a lost connection to\n"
     "  the display is an error. Either way a press the editor was holding ends first.\n"
     "  Every parameter change the host hears is printed as it comes, one line each:\n"
     "  begin|change|end ID \"NAME\" VALUE. Images or a font the editor could not load are\n"
     "  named in one warning on stderr; the editor opens without them.\n"
     "  --screenshot FILE  render offscreen on a manual clock (timers run 250 ms after the\n"
     "                     last event) and write a PNG of the design size x zoom x scale\n"
     "  --zoom Z           the editor's zoom, 0.5 to 2 (default 1)\n"
     "  --scale S          the screen's backing scale, 1 to 3 (default 1): pixels per point\n"
     "  --set P=V          set parameter P (an id or its exact name) to V\n"
     "  --preset FILE      restore an .aupreset before the --set values\n"
     "  --events FILE      first play a mouse script on the editor, its waits on a manual\n"
     "                     clock. One action a line, at design points (before zoom):\n"
     "                       press X Y | drag DX DY | release | dblclick X Y | dblpress X Y |\n"
     "                       wheel X Y D | move X Y | wait MS\n"
     "                     then optional modifiers shift, ctrl, alt, cmd, right; # comments.\n"
     "                     dblpress is a double-click whose second press stays down until\n"
     "                     a release (drags may come between)\n"
     "  --exit-screenshot FILE  with a window: a PNG of the editor as it was when it closed\n",
     runEditor},
  };
  // Returned by reference, not copied, and the vector is const and never grows, so the address of
  // a row stays good until static objects are destroyed at exit. findCommand depends on this.
  return table;
}

// Compares the whole name, case included, and takes no abbreviations: "info" fails on the "list"
// row and matches the next one, while "Info" or "inf" runs through the table and finds nothing.
// The result points into the shared table, so the caller must not delete it and may keep it while
// the program runs.
const Command* findCommand(const std::string& name)
{
  // The loop variable has to be a reference: with a copy, the returned address would be that of a
  // local gone by the time the caller used it. The comparison is std::string against const char*,
  // which compares characters, not pointers. Were two rows to share a name, the earlier one would
  // win and the later could never be reached.
  for (const Command& c : commands())
    if (name == c.name)
      return &c;
  // An unknown word is reported by this null and not by an exception, so callers must test the
  // result before using it. An empty name ends here too, since no row has one.
  return nullptr;
}

} // namespace auhost
