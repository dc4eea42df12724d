// validate, info, list, and what auhost says when it is given something it cannot use.
#include "HostTestSupport.h"

using namespace auhost::test;

namespace
{

// Counts overlapping hits, because each search resumes one character after the last hit: "aa" in
// "aaa" gives 2. With "\n" as `what` the result is the number of complete lines, which the tests
// below use to require a single line on stderr.
size_t countOf(const std::string& text, const std::string& what)
{
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

} // namespace

TEST(Validate, PassesOnTheBundle)
{
  TempDir dir;
  const RunResult run = runAuhost({"validate", korvaBundle()}, dir);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
  ASSERT_FALSE(run.out.empty());
  // Starting the search at size - 2 steps over the newline that ends the output, so the newline
  // found is the one before the last line: for "a\nb\n" that is index 1, and `last` becomes "b\n".
  // If the output is a single line, rfind gives npos, npos + 1 wraps to 0, and the whole text is
  // taken. The ASSERT above keeps an empty output from getting here.
  const std::string last = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
  // The first digit must be 1 to 9, so a run that checked nothing ("0 passed, 0 failed") does not
  // count as a pass. A summary that goes on to ", 1 skipped" fails too, since the line has to end
  // right after "0 failed".
  EXPECT_TRUE(last.ends_with(" passed, 0 failed\n") && last[0] >= '1' && last[0] <= '9') << last;
  // Entries that end in a newline must be the whole rest of their line; the others are only the
  // start of one and leave open what auhost adds after the check's name.
  for (const char* check : {"PASS factory block", "PASS latency notifications", "PASS short state chunks",
                            "PASS Info.plist agrees with the class info\n",
                            "PASS the editor's images and font load from the bundle (3 screen scales)\n"})
    EXPECT_NE(run.out.find(check), std::string::npos) << check;
}

// A copy of the bundle that a host would file under the wrong codes, or whose editor would
// draw without its images and font, fails the one check that covers it.
TEST(Validate, FailsOnACopyWithAnotherSubtypeOrNoEditorFiles)
{
  struct Case
  {
    const char* name;
    void (*damage)(const fs::path& contents);
    // The complete FAIL line expected, newline included, so both the check's name and its
    // explanation are pinned.
    const char* failure;
  };
  const Case cases[] = {
    {"Info.plist names another subtype",
     [](const fs::path& contents) {
       std::string plist = readFile(contents / "Info.plist");
       const std::string ours = "<string>Krz2</string>";
       const size_t at = plist.find(ours);
       // ASSERT_NE returns from this lambda only, not from the test. The copy then stays
       // undamaged, and the expectations after the run fail as well.
       ASSERT_NE(at, std::string::npos);
       writeFile(contents / "Info.plist", plist.replace(at, ours.size(), "<string>Abcd</string>"));
     },
     "FAIL Info.plist agrees with the class info: Info.plist gives subtype Abcd, the unit's class info Krz2\n"},
    {"an empty Resources folder",
     [](const fs::path& contents) {
       // Only the files go; the Resources folder itself stays, so the check has to notice the
       // missing files and not a missing folder.
       for (const auto& entry : fs::directory_iterator(contents / "Resources"))
         fs::remove(entry.path());
     },
     "FAIL the editor's images and font load from the bundle (3 screen scales): the editor could not load BG.png, "
     "Roboto-Regular.ttf, BUTTON.png, OVER.png, RED.png, WHITE.png, BLUE.png, REDM.png from the bundle\n"},
  };
  for (const Case& c : cases)
  {
    TempDir dir;
    const fs::path copy = dir / "KORVA.component";
    // Each case damages a fresh recursive copy, so the built bundle that the other tests run on is
    // never changed and one case's damage cannot reach the next.
    fs::copy(korvaBundle(), copy, fs::copy_options::recursive);
    c.damage(copy / "Contents");
    // Every file in the user's shared folder, which must not stand in for the bundle's.
    fs::create_directories(dir / "home" / "Music" / "KORVA");
    // Without options, fs::copy takes the files directly inside the folder and no subfolders. It
    // creates the last folder of the target but not its parents, hence the create_directories
    // before it.
    fs::copy(fs::path(korvaBundle()) / "Contents" / "Resources", dir / "home" / "Music" / "KORVA" / "Resources");
    ScopedEnv home("HOME", (dir / "home").c_str());

    const RunResult run = runAuhost({"validate", copy.string()}, dir);
    EXPECT_EQ(run.exitCode, 1) << c.name;
    // Exactly one hit means the damage shows in its own check and does not spill into others. The
    // search is case-sensitive and includes the space, so the "failed" of the summary line is not
    // counted.
    EXPECT_EQ(countOf(run.out, "FAIL "), 1u) << c.name << "\n" << run.out;
    EXPECT_NE(run.out.find(c.failure), std::string::npos) << c.name << "\n" << run.out;
    EXPECT_TRUE(run.out.ends_with(" passed, 1 failed\n")) << c.name << "\n" << run.out;
  }
}

// The strict checks of the host boundary, on a unit that wraps the bundle and has some of four
// faults there (BOUNDARY_FAULTS names them; unset, all): each check fails with its own fault
// and passes without it.
TEST(Validate, EachStrictBoundaryCheckFailsOnAUnitWithItsFaultAlone)
{
  // The order matters: entry i goes with `fails[i]` of every case below, so a check added or moved
  // here needs the same change in each row.
  const char* const checks[] = {
    "the silence flag after a silent input describes the unit's own output",
    "the input pulls the source set last; either set to null disconnects it",
    "listeners added and removed on four host threads while the unit notifies",
    "a user preset as the present preset; a factory number the unit lacks refused",
  };
  struct Case
  {
    const char* faults; // nullptr: BOUNDARY_FAULTS unset
    bool fails[4];
  };
  // The first four rows form a diagonal, each fault tripping its own check and no other. An empty
  // string and an unset variable are opposites: "" asks for no fault and must pass everywhere,
  // nullptr leaves the variable unset and must fail everywhere.
  const Case cases[] = {
    {"silence-flag", {true, false, false, false}},
    {"input-source", {false, true, false, false}},
    {"listeners", {false, false, true, false}},
    {"user-preset", {false, false, false, true}},
    {"", {false, false, false, false}},
    {nullptr, {true, true, true, true}},
  };
  for (const Case& c : cases)
  {
    // Building a std::string from a null pointer is undefined behaviour, so the unset case gets
    // its label on a separate path.
    const std::string name = c.faults ? std::string("faults \"") + c.faults + "\"" : "all faults";
    ScopedEnv faults("BOUNDARY_FAULTS", c.faults);
    TempDir dir;
    const RunResult run =
      runAuhost({"validate", BOUNDARY_FAULTS_DIR, "--strict", "--only", "input,listeners,presets"}, dir);
    // With a newline put in front, the first line of the output can also be found by "\n" + line,
    // which ties every match to the start of a line.
    const std::string lines = "\n" + run.out;
    int failed = 0;
    for (size_t i = 0; i < std::size(checks); ++i)
    {
      const std::string line = std::string(c.fails[i] ? "FAIL " : "PASS ") + checks[i] + " (";
      EXPECT_NE(lines.find("\n" + line), std::string::npos) << name << ": " << line << "\n" << run.out << run.err;
      // The bool adds 0 or 1, so `failed` is the number of failures the table expects and is not
      // read from the output. The exit code and the totals are then compared with it: the
      // "listeners" row gives 1, hence exit code 1 and "3 passed, 1 failed".
      failed += c.fails[i];
    }
    EXPECT_EQ(run.exitCode, failed ? 1 : 0) << name;
    // The 4 is the number of checks that the three groups named after --only run together; a check
    // added to one of these groups changes the total and needs an entry in `checks`.
    EXPECT_TRUE(run.out.ends_with(std::to_string(4 - failed) + " passed, " + std::to_string(failed) + " failed\n"))
      << name << "\n"
      << run.out;
  }
}

// A unit whose saved state names codes auhost knows no product by (the wrapper, which has no
// entry function, with its own codes): what validate takes from the unit is checked as on
// KORVA, what only KORVA's profile knows (its state chunk's layout, its render variants) is
// skipped.
TEST(Validate, OnAUnitOfAnotherProductSkipsWhatOnlyItsProfileCouldCheck)
{
  // Set to empty, not left unset, because unset would switch on all four faults and their FAIL
  // lines would mix with what this test looks at.
  ScopedEnv faults("BOUNDARY_FAULTS", "");
  ScopedEnv codes("BOUNDARY_OWN_CODES", "1");
  struct Case
  {
    std::vector<std::string> options;
    std::vector<std::string> lines;
    std::string last;
  };
  // The number in `last` equals the SKIP lines listed in the same case, 1 for the plain run and 2
  // for the strict one, so a further check that is skipped unnoticed changes the summary and fails
  // the test.
  const Case cases[] = {
    {{},
     {"PASS parameter list\n", "PASS parameter names, units and labels\n", "PASS parameter ranges and defaults\n",
      "PASS value strings\n", "PASS class-info dictionary\n", "PASS Info.plist agrees with the class info\n",
      "PASS foreign and incomplete states refused\n",
      "SKIP short state chunks: the layout of the unit's state chunk is not known to auhost\n"},
     ", 1 skipped\n"},
    {{"--strict", "--only", "render,state,automation"},
     {"PASS render at 48000 Hz, stereo, blocks of 1 to 4096 (5 runs, ", "PASS random automation from the render thread",
      "SKIP random, truncated and hostile state chunks: the layout of the unit's state chunk is not known to auhost\n",
      "SKIP malformed class-info dictionaries: the layout of the unit's state chunk is not known to auhost\n"},
     ", 2 skipped\n"},
  };
  for (const Case& c : cases)
  {
    TempDir dir;
    std::vector<std::string> args = {"validate", BOUNDARY_FAULTS_DIR};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = runAuhost(args, dir);
    const std::string lines = "\n" + run.out;
    for (const std::string& line : c.lines)
      EXPECT_NE(lines.find("\n" + line), std::string::npos) << line << "\n" << run.out << run.err;
    EXPECT_TRUE(run.out.ends_with(c.last)) << run.out;
  }
}

TEST(Validate, FailsOnABundleThatIsNotThere)
{
  TempDir dir;
  const RunResult run = runAuhost({"validate", (dir / "None.component").string()}, dir);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(countOf(run.err, "\n"), 1u) << run.err;
}

TEST(Info, JsonHoldsTheComponentChannelsLatencyAndEveryParameter)
{
  TempDir dir;
  const RunResult run = runAuhost({"info", korvaBundle(), "--json"}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string& json = run.out;
  // The version is the usual packed form, 262144 = 4 * 65536, which `list` prints as 4.0.0. The
  // latency is 16 / 48000 s. The 9.30000019 is 9.3 after a trip through a 32-bit float, printed
  // with nine digits.
  for (
    const char* part :
    {R"("component": {"type": "aufx", "subtype": "Krz2", "manufacturer": "Vrnh", "name": "Vornhalde: KORVA", "version": 262144)",
     R"("channels": [[1, 1], [2, 2]])",
     R"("latency": 0.00033333333333333332)", // 16 samples at 48 kHz, once a slice has rendered
     R"({"id": 10, "name": "High Frequency", "unit": "custom", "label": "kHz", "min": 2.5, "max": 25, "default": 9.30000019, "value": 9.30000019)",
     R"({"id": 11, "name": "", "unit": "generic", "label": "", "min": 0, "max": 1, "default": 0)",
     R"("name": "LF/HF Bypass", "unit": "indexed")", R"("valueStrings": ["Oversampling Off", "Oversampling On"]})"})
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  // One object per index from 0 to 21, the unnamed 11 included. Oversampling alone has texts for
  // its values, which leaves 21 empty lists.
  EXPECT_EQ(countOf(json, R"({"id": )"), 22u);
  EXPECT_EQ(countOf(json, R"("valueStrings": [])"), 21u);
}

TEST(List, ShowsTheComponentsOfAFolderAndReportsBundlesThatFail)
{
  TempDir dir;
  const fs::path plugins = dir / "plugins";
  // A Contents folder without an Info.plist is enough to make the bundle unusable; `list` must
  // name it on stderr and still exit with 0.
  fs::create_directories(plugins / "Broken.component" / "Contents");
  fs::create_directory_symlink(korvaBundle(), plugins / "KORVA.component");

  const RunResult run = runAuhost({"list", plugins.string()}, dir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The path printed is the canonical one, so the link in the plug-in folder shows up as the built
  // bundle it points to.
  EXPECT_EQ(run.out, "aufx\tKrz2\tVrnh\tVornhalde: KORVA\t4.0.0\t" + fs::canonical(korvaBundle()).string() + "\n");
  EXPECT_EQ(countOf(run.err, "\n"), 1u) << run.err;
  EXPECT_NE(run.err.find("Broken.component"), std::string::npos) << run.err;
}

// Each bad command line: one line on stderr naming the problem, a non-zero exit, and the
// existing OUT left as it was, with no temporary file beside it.
TEST(Errors, OneClearLineAndNothingWritten)
{
  TempDir dir;
  const std::string in = (dir / "in.wav").string(), out = (dir / "out.wav").string();
  // 1000 frames long, which is what puts the frame 5000 of a later --at past the end.
  writeAudio(in, testSignal(2, 1000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  // The unit takes one channel or two, so a readable file with three gets past the reader and is
  // refused for its channel count.
  writeAudio(dir / "three.wav", testSignal(3, 1000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  writeFile(dir / "text.wav", "RIFF, but not really\n");
  writePreset(dir / "foreign.aupreset", [](CFMutableDictionaryRef dict) {
    SInt32 other = 0x41626364; // 'Abcd'
    CFNumberRef code = CFNumberCreate(nullptr, kCFNumberSInt32Type, &other);
    CFDictionarySetValue(dict, CFSTR("subtype"), code);
    // CFNumberCreate hands its caller a reference, which is given back here once the dictionary
    // has been given the number.
    CFRelease(code);
  });
  writeFile(dir / "garbage.aupreset", "<plist><dict><key>data</key>");
  fs::create_directories(dir / "Bare.component" / "Contents");

  struct Case
  {
    std::vector<std::string> args;
    const char* message;
  };
  const std::string bundle = korvaBundle();
  const std::string missing = (dir / "missing.wav").string();
  // Each message is searched for as a part of stderr. Where it runs from "auhost: " to the newline
  // it fixes everything from there to the end, as the loop below also requires that stderr holds a
  // single newline.
  const std::vector<Case> cases = {
    {{"process", bundle, missing, out}, "no such file"},
    {{"process", bundle, (dir / "text.wav").string(), out}, "cannot read"},
    {{"process", bundle, (dir / "three.wav").string(), out}, "3 channels"},
    {{"process", bundle, in, out, "--set", "Treble=3"}, "unknown parameter 'Treble'"},
    {{"process", bundle, in, out, "--set", "Trim=loud"}, "bad value 'loud'"},
    {{"process", bundle, in, out, "--set", "Trim=nan"}, "bad value 'nan'"},
    {{"process", bundle, in, out, "--set", "Trim=40"}, "outside its range"},
    {{"process", bundle, in, out, "--set", "Oversampling=Sometimes"}, "\"Oversampling On\""},
    {{"process", bundle, in, out, "--at", "5000:Trim=1"}, "past the end"},
    {{"process", bundle, in, out, "--at", "soon:Trim=1"}, "FRAME:PARAMETER=VALUE"},
    {{"process", bundle, in, out, "--block", "0"}, "--block"},
    {{"process", bundle, in, out, "--block", "100000"},
     "auhost: --block must be a whole number from 1 to 65536, not '100000' (auhost process --help)\n"},
    {{"process", bundle, in, out, "--preset", (dir / "foreign.aupreset").string()},
     "kAudioUnitErr_InvalidPropertyValue (-10851); this preset is for aufx:Abcd:Vrnh, the unit is aufx:Krz2:Vrnh\n"},
    {{"process", bundle, in, out, "--preset", (dir / "garbage.aupreset").string()}, "not a property list"},
    {{"process", bundle, in, out, "--loud"}, "unknown option --loud"},
    {{"process", bundle, in}, "BUNDLE IN OUT"},
    {{"process", (dir / "Nothing.component").string(), in, out}, "no such bundle"},
    {{"state", bundle, "--save", out, "--preset", (dir / "foreign.aupreset").string()},
     "kAudioUnitErr_InvalidPropertyValue (-10851); this preset is for aufx:Abcd:Vrnh, the unit is aufx:Krz2:Vrnh\n"},
    {{"info", (dir / "Bare.component").string()},
     "no such file (status kAudioComponentBundleErr_NoInfoPlist ('!inf'))"},
    {{"state", "--show", in}, "not a property list"},
    {{"validate", bundle, "--only", "host"}, "auhost: --only goes with --strict (auhost validate --help)\n"},
    {{"validate", bundle, "--only", "state"}, "auhost: --only goes with --strict (auhost validate --help)\n"},
    {{"validate", bundle, "--seed", "3"},
     "auhost: --iterations and --seed go with --strict (auhost validate --help)\n"},
    {{"mix", bundle}, "unknown command"},
  };

  for (const Case& c : cases)
  {
    // Written anew for every case, so one that overwrites or deletes OUT fails alone and does not
    // upset those after it.
    writeFile(out, "keep");
    const RunResult run = runAuhost(c.args, dir);
    const std::string what = c.args[0] + " ... " + c.args.back();
    EXPECT_NE(run.exitCode, 0) << what;
    EXPECT_EQ(countOf(run.err, "\n"), 1u) << what << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << what << ": " << run.err;
    EXPECT_EQ(readFile(out), "keep") << what;
    // A temporary file would lie beside OUT, directly in this folder, so looking at the top level
    // without descending is sufficient.
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find(".auhost-"), std::string::npos) << what;
  }
}
