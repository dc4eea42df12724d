// Presets: auhost state writes the class-info dictionary as an .aupreset that loads back,
// through state and process alike.
#include "HostTestSupport.h"

using namespace auhost::test;

// Settings go in by name and by number, are saved, loaded into a second run and saved again. Equal
// bytes show that loading loses no value and that the file holds nothing that varies from run to
// run.
TEST(State, SavedLoadedAndSavedAgainIsByteIdentical)
{
  TempDir dir;
  const std::string a = (dir / "a.aupreset").string(), b = (dir / "b.aupreset").string();
  // Parameter 11 is set by its number because it has no name to set it by.
  RunResult run = runAuhost({"state", korvaBundle(), "--save", a, "--set", "Low Frequency=99.5", "--set",
                             "Oversampling=1", "--set", "11=1", "--set", "Trim=-0.3"},
                            dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The only settings here come from the preset, so a value lost in loading would fall back to its
  // default and change b. This run also takes `--road entry`, which the first does not.
  run = runAuhost({"state", korvaBundle(), "--save", b, "--preset", a, "--road", "entry"}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const std::string saved = readFile(a);
  EXPECT_EQ(readFile(b), saved);
  // With a start position of 0, rfind can match only at the very beginning, so this asks that the
  // file starts with the XML declaration.
  EXPECT_EQ(saved.rfind("<?xml", 0), 0u);
  for (const char* key : {"version", "type", "subtype", "manufacturer", "name", "data"})
    EXPECT_NE(saved.find(std::string("<key>") + key + "</key>"), std::string::npos) << key;
}

TEST(State, ShowDecodesTheChunkWithTheBundlesNames)
{
  TempDir dir;
  const std::string preset = (dir / "p.aupreset").string();
  ASSERT_EQ(runAuhost({"state", korvaBundle(), "--save", preset, "--set", "High Mid Frequency=5.5"}, dir).exitCode, 0);

  const RunResult named = runAuhost({"state", "--show", preset, "--bundle", korvaBundle()}, dir);
  ASSERT_EQ(named.exitCode, 0) << named.err;
  // 188 bytes are 12 before the values and 22 values of 8 bytes each, numbered 0 to 21. Only
  // parameter 7 was set above; the 9.3 of parameter 10 is what the unit saves when left alone.
  for (const char* line : {"subtype       Krz2 (1265793586)", "data          188 bytes", "  width   0",
                           "   7  High Mid Frequency   5.5", "  10  High Frequency       9.3", "  11  (unnamed)"})
    EXPECT_NE(named.out.find(line), std::string::npos) << line << "\n" << named.out;

  const RunResult plain = runAuhost({"state", "--show", preset}, dir);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  // Without a bundle there are no names to print. The newlines at both ends pin the whole line, so
  // a name between number and value would fail.
  EXPECT_NE(plain.out.find("\n   7  5.5\n"), std::string::npos) << plain.out;
}

TEST(State, ShowSaysWhatAShortChunkLacks)
{
  TempDir dir;
  const fs::path preset = dir / "short.aupreset";
  writePreset(preset, [](CFMutableDictionaryRef dict) {
    const std::vector<UInt8> bytes(100, 0); // the editor part and values 0 to 10
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    // The dictionary holds its own reference to the data, so the one from CFDataCreate is released
    // right after.
    CFDictionarySetValue(dict, CFSTR("data"), data);
    CFRelease(data);
  });

  const RunResult run = runAuhost({"state", "--show", preset.string()}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("  10  0\n"), std::string::npos) << run.out;
  // Value 11 would start at byte 12 + 8 * 11 = 100, just past the end. It must be reported as
  // missing, not listed as a zero like those before it.
  EXPECT_EQ(run.out.find("  11  "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("values 11 to 21 are missing"), std::string::npos) << run.out;
}

TEST(State, ProcessWithAPresetRendersAsWithTheSettingsItHolds)
{
  TempDir dir;
  // Float files keep the samples as they are, so no rounding to integers can hide a difference
  // between the two renders.
  writeAudio(dir / "in.wav", testSignal(2, 3000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const std::string preset = (dir / "p.aupreset").string();
  // One list feeds both the saved preset and the direct run, so the two cannot drift apart.
  const std::vector<std::string> settings = {"--set", "Mid Gain=5", "--set", "Drive=10", "--set", "Oversampling=1"};
  std::vector<std::string> save = {"state", korvaBundle(), "--save", preset};
  save.insert(save.end(), settings.begin(), settings.end());
  ASSERT_EQ(runAuhost(save, dir).exitCode, 0);

  std::vector<std::string> direct = {"process", korvaBundle(), (dir / "in.wav").string(), (dir / "set.wav").string()};
  direct.insert(direct.end(), settings.begin(), settings.end());
  ASSERT_EQ(runAuhost(direct, dir).exitCode, 0);
  const RunResult viaPreset = runAuhost(
    {"process", korvaBundle(), (dir / "in.wav").string(), (dir / "preset.wav").string(), "--preset", preset}, dir);
  // Both runs must have succeeded before the comparison: readAudio returns no channels for a file
  // it cannot open, and two such results would count as equal.
  ASSERT_EQ(viaPreset.exitCode, 0) << viaPreset.err;
  EXPECT_TRUE(sameSamples(readAudio(dir / "preset.wav").channels, readAudio(dir / "set.wav").channels));
}

// A preset of another component is named as such wherever auhost reads one for a unit.
TEST(State, APresetForAnotherComponentSaysWhoseItIs)
{
  TempDir dir;
  const std::string preset = (dir / "foreign.aupreset").string();
  writePreset(preset, [](CFMutableDictionaryRef dict) {
    // Only the two codes are replaced; type and data stay those of the real unit, so the mismatch
    // in identity is all there is to object to.
    for (const auto& [key, code] : {std::pair{CFSTR("subtype"), SInt32{0x41626364}},       // 'Abcd'
                                    std::pair{CFSTR("manufacturer"), SInt32{0x5778797A}}}) // 'Wxyz'
    {
      CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &code);
      CFDictionarySetValue(dict, key, number);
      CFRelease(number);
    }
  });
  // The input exists, so the process case fails over the preset and not over a missing file.
  writeAudio(dir / "in.wav", testSignal(2, 1000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const std::string whose = "this preset is for aufx:Abcd:Wxyz, the unit is aufx:Krz2:Vrnh";
  const std::string refused =
    "auhost: the unit refused the preset " + preset + ": kAudioUnitErr_InvalidPropertyValue (-10851); " + whose + "\n";

  struct Case
  {
    std::vector<std::string> args;
    int exitCode;
    // The whole of standard error, compared for equality, so an extra line fails too.
    std::string err;
  };
  // Loading into a unit is refused with exit code 1, while `--show` only reads the file: it warns
  // when a bundle gives it something to compare with, and still succeeds.
  const Case cases[] = {
    {{"process", korvaBundle(), (dir / "in.wav").string(), (dir / "out.wav").string(), "--preset", preset}, 1, refused},
    {{"state", korvaBundle(), "--save", (dir / "saved.aupreset").string(), "--preset", preset}, 1, refused},
    {{"state", "--show", preset, "--bundle", korvaBundle()}, 0, "auhost: warning: " + preset + ": " + whose + "\n"},
    {{"state", "--show", preset}, 0, ""}, // no unit to compare with
  };
  for (const Case& c : cases)
  {
    const RunResult run = runAuhost(c.args, dir);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(run.err, c.err) << c.args[0] << " " << c.args[1];
  }
  const RunResult shown = runAuhost({"state", "--show", preset, "--bundle", korvaBundle()}, dir);
  // A foreign preset is still decoded, with its own code: 0x41626364 is 1096967012.
  EXPECT_NE(shown.out.find("subtype       Abcd (1096967012)"), std::string::npos) << shown.out;
  // The refused runs must leave no output file behind.
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
  EXPECT_FALSE(fs::exists(dir / "saved.aupreset"));
}

// A preset whose data is cut short loads as the unit reads it: the values it holds, the
// first one it lacks as 0 fitted to its range, the later ones as they were; auhost names the
// values it lacks.
TEST(State, AShortPresetLoadsAsTheUnitReadsItAndNamesTheValuesItLacks)
{
  struct Case
  {
    size_t bytes;
    const char* lacks;               // the end of the warning; NULL: no warning
    std::vector<const char*> values; // lines of `state --show` of what the unit then saves
  };
  // Value i takes bytes 12 + 8i to 19 + 8i. At 187 bytes, value 21 (180 to 187) lacks its last
  // byte and counts as missing. At 140, values 0 to 15 fit; 16 is the first one lacking and
  // becomes 0, while 17 keeps its default of 1. At 104, value 11 has only four of its bytes. At 8,
  // not even the first 12 bytes are complete. The two extra bytes at 190 are ignored without a
  // warning.
  const Case cases[] = {
    {188,
     nullptr,
     {"   1  Low Gain             5\n", "  15  Drive                10\n", "  17  LF/HF Bypass         0\n"}},
    {190, nullptr, {"   1  Low Gain             5\n", "  17  LF/HF Bypass         0\n"}},
    {187, ", without the values of Oversampling", {"  17  LF/HF Bypass         0\n", "  21  Oversampling         0\n"}},
    {140,
     ", without the values of All Bypass, LF/HF Bypass, Low Mid Bypass, Mid Bypass, High Mid Bypass and Oversampling",
     {"   1  Low Gain             5\n", "  15  Drive                10\n", "  16  All Bypass           0\n",
      "  17  LF/HF Bypass         1\n"}},
    {104,
     ", without the values of parameter 11, Mid Gain, Mid Frequency, Mid Q, Drive, All Bypass, LF/HF Bypass, "
     "Low Mid Bypass, Mid Bypass, High Mid Bypass and Oversampling",
     {"   1  Low Gain             5\n", "  11  (unnamed)            0\n", "  15  Drive                0\n",
      "  16  All Bypass           1\n"}},
    {8,
     ", without any of its parameters' values",
     {"   1  Low Gain             0\n", "  16  All Bypass           1\n"}},
  };
  for (const Case& c : cases)
  {
    // A new folder per case, so a file saved by an earlier case cannot satisfy a later one.
    TempDir dir;
    const std::string preset = (dir / "short.aupreset").string(), saved = (dir / "saved.aupreset").string();
    writePreset(preset, [&c](CFMutableDictionaryRef dict) {
      // The dictionary owns this data, so it is not released here, and its bytes are copied before
      // the entry is replaced.
      const auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("data")));
      std::vector<UInt8> bytes(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
      // Never shorter than the original yet, because the writes below reach byte 155 even when the
      // case keeps only 8. The filler is seen only in the 190 case; the cut itself comes
      // afterwards.
      bytes.resize(std::max<size_t>(bytes.size(), c.bytes), 0xEE);
      // These values differ from the defaults, so a loaded value can be told from one left alone.
      // memcpy is used because the offsets, such as 20 for value 1, are not multiples of 8.
      for (const auto& [index, value] : {std::pair{1, 5.0}, std::pair{15, 10.0}, std::pair{17, 0.0}})
        std::memcpy(&bytes[12 + 8 * index], &value, sizeof(value)); // Low Gain, Drive, LF/HF Bypass
      CFDataRef cut = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(c.bytes));
      CFDictionarySetValue(dict, CFSTR("data"), cut);
      CFRelease(cut);
    });
    const std::string warning = c.lacks
                                  ? "auhost: warning: " + preset + " is short: its data holds " +
                                      std::to_string(c.bytes) + " of the 188 bytes the unit saves" + c.lacks + "\n"
                                  : "";

    const RunResult run = runAuhost({"state", korvaBundle(), "--save", saved, "--preset", preset}, dir);
    EXPECT_EQ(run.exitCode, 0) << c.bytes << ": " << run.err;
    EXPECT_EQ(run.err, warning) << c.bytes;
    // The preset saved by the unit is shown, not the short one, so the lines tell what the unit
    // holds after loading.
    const RunResult shown = runAuhost({"state", "--show", saved, "--bundle", korvaBundle()}, dir);
    for (const char* line : c.values)
      EXPECT_NE(shown.out.find(line), std::string::npos) << c.bytes << ": " << line << shown.out;

    writeAudio(dir / "in.wav", testSignal(1, 600), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const RunResult processed = runAuhost(
      {"process", korvaBundle(), (dir / "in.wav").string(), (dir / "out.wav").string(), "--preset", preset}, dir);
    EXPECT_EQ(processed.exitCode, 0) << c.bytes << ": " << processed.err;
    // process goes on to report its latency on standard error, so only the beginning is compared.
    // Where no warning is due, the latency line must come first.
    EXPECT_TRUE(processed.err.starts_with(warning + "auhost: latency ")) << c.bytes << ": " << processed.err;
  }
}
