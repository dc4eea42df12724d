// Presets: auhost state writes the class-info dictionary as an .aupreset that loads back,
// through state and process alike.
#include "HostTestSupport.h"

using namespace hosttest;

TEST(State, SavedLoadedAndSavedAgainIsByteIdentical)
{
  TempDir dir;
  const std::string a = (dir / "a.aupreset").string(), b = (dir / "b.aupreset").string();
  RunResult run = RunAuhost({"state", Bundle(), "--save", a, "--set", "Low Frequency=99.5", "--set", "Oversampling=1",
                             "--set", "11=1", "--set", "Trim=-0.3"},
                            dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  run = RunAuhost({"state", Bundle(), "--save", b, "--preset", a, "--road", "entry"}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const std::string saved = ReadFile(a);
  EXPECT_EQ(ReadFile(b), saved);
  EXPECT_EQ(saved.rfind("<?xml", 0), 0u);
  for (const char* key : {"version", "type", "subtype", "manufacturer", "name", "data"})
    EXPECT_NE(saved.find(std::string("<key>") + key + "</key>"), std::string::npos) << key;
}

TEST(State, ShowDecodesTheChunkWithTheBundlesNames)
{
  TempDir dir;
  const std::string preset = (dir / "p.aupreset").string();
  ASSERT_EQ(RunAuhost({"state", Bundle(), "--save", preset, "--set", "High Mid Frequency=5.5"}, dir).exitCode, 0);

  const RunResult named = RunAuhost({"state", "--show", preset, "--bundle", Bundle()}, dir);
  ASSERT_EQ(named.exitCode, 0) << named.err;
  for (const char* line : {"subtype       Krz2 (1265793586)", "data          188 bytes", "  width   0",
                           "   7  High Mid Frequency   5.5", "  10  High Frequency       9.3", "  11  (unnamed)"})
    EXPECT_NE(named.out.find(line), std::string::npos) << line << "\n" << named.out;

  const RunResult plain = RunAuhost({"state", "--show", preset}, dir);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(plain.out.find("\n   7  5.5\n"), std::string::npos) << plain.out;
}

TEST(State, ShowSaysWhatAShortChunkLacks)
{
  TempDir dir;
  const fs::path preset = dir / "short.aupreset";
  WritePreset(preset, [](CFMutableDictionaryRef dict) {
    const std::vector<UInt8> bytes(100, 0); // the editor part and values 0 to 10
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    CFDictionarySetValue(dict, CFSTR("data"), data);
    CFRelease(data);
  });

  const RunResult run = RunAuhost({"state", "--show", preset.string()}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("  10  0\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("  11  "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("values 11 to 21 are missing"), std::string::npos) << run.out;
}

TEST(State, ProcessWithAPresetRendersAsWithTheSettingsItHolds)
{
  TempDir dir;
  WriteAudio(dir / "in.wav", TestSignal(2, 3000), 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const std::string preset = (dir / "p.aupreset").string();
  const std::vector<std::string> settings = {"--set", "Mid Gain=5", "--set", "Drive=10", "--set", "Oversampling=1"};
  std::vector<std::string> save = {"state", Bundle(), "--save", preset};
  save.insert(save.end(), settings.begin(), settings.end());
  ASSERT_EQ(RunAuhost(save, dir).exitCode, 0);

  std::vector<std::string> direct = {"process", Bundle(), (dir / "in.wav").string(), (dir / "set.wav").string()};
  direct.insert(direct.end(), settings.begin(), settings.end());
  ASSERT_EQ(RunAuhost(direct, dir).exitCode, 0);
  const RunResult viaPreset = RunAuhost(
    {"process", Bundle(), (dir / "in.wav").string(), (dir / "preset.wav").string(), "--preset", preset}, dir);
  ASSERT_EQ(viaPreset.exitCode, 0) << viaPreset.err;
  EXPECT_TRUE(SameSamples(ReadAudio(dir / "preset.wav").channels, ReadAudio(dir / "set.wav").channels));
}
