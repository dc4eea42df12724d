// Registering component bundles from Info.plist (the test plug-in and broken bundles) and
// scanning plug-in folders.
#include <AudioToolbox/AudioComponentBundles.h>
#include <AudioUnit/AudioUnit.h>
#include <CoreServices/Components.h>
#include <gtest/gtest.h>

#include "TestPlugProbe.h"
#include "TestSupport.h"

#include <filesystem>
#include <functional>

using namespace korva::test;

namespace {

// The broken-bundle cases copy this real binary, so that loading works and the failure comes from
// the symbol lookup alone.
const std::string kBinary = std::string(KORVA_TEST_BUNDLE) + "/Contents/x86_64-linux/TestPlug.so";

// Looks the probe up by its exported name, so the test reads the record kept by the plug-in
// itself. What comes back is a live reference, so the plug-in's binary has to stay loaded while a
// caller uses it; the caller here registers the bundle first.
TestPlugProbe& probe() {
  CF<CFBundleRef> bundle(CFBundleCreate(nullptr, fileURL(KORVA_TEST_BUNDLE, true)));
  auto get = reinterpret_cast<TestPlugProbeFunction>(CFBundleGetFunctionPointerForName(bundle, CFSTR("TestPlug_Probe")));
  return *get();
}

// count is the number the call reported, while components holds just the handles that fitted in
// the output array. The two sizes can differ.
struct Registration {
  OSStatus status;
  std::vector<AudioComponent> components;
  UInt32 count;
  std::string reason;
};

Registration registerBundle(const std::string& path) {
  Registration r{};
  AudioComponent out[8] = {};
  CF<CFStringRef> reason;
  r.status = AudioComponentRegisterBundle(fileURL(path, true), out, 8, &r.count, reason.out());
  // Both bounds are needed because count may exceed the capacity passed in: a one-slot array still
  // reports 3 for the test bundle. Without the second bound the loop would read past out.
  for (UInt32 i = 0; i < r.count && i < 8; ++i) r.components.push_back(out[i]);
  // The reason can stay null, for instance on success, and is then turned into an empty string
  // instead of being passed to text().
  r.reason = reason.get() ? text(reason) : "";
  return r;
}

// The two trailing zeros are the flags and their mask, so the search goes by type, subtype and
// manufacturer.
AudioComponentDescription testDesc(OSType subtype) { return {kAudioUnitType_Effect, subtype, kTestPlugManufacturer, 0, 0}; }

// The executable is called Plug, which is why the cases below name their binary Plug.so. Empty
// entries give an AudioComponents array that is present but has no elements, a case of its own
// below.
std::string infoPlist(const std::string& entries) {
  return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>Plug</string>"
         "<key>AudioComponents</key><array>" + entries + "</array></dict></plist>";
}

// The three codes here are well formed, so whatever a case puts in fields, or leaves out, is the
// one thing wrong with the entry. The manufacturer is what the final count in the broken-bundle
// test searches for.
std::string entry(const std::string& fields) {
  return "<dict><key>type</key><string>aufx</string><key>subtype</key><string>bad1</string>"
         "<key>manufacturer</key><string>Kbad</string>" + fields + "</dict>";
}

// The copied binary must export this name: the case with the missing entry function expects a
// complaint about Nope_Entry, which it gets only if the factory resolves.
const std::string kFactory = "<key>factoryFunction</key><string>TestPlug_Factory</string>";

}  // namespace

TEST(ComponentBundles, RegistersEveryComponentOfTheBundleOnce) {
  Registration first = registerBundle(KORVA_TEST_BUNDLE);
  ASSERT_EQ(first.status, noErr) << first.reason;
  ASSERT_EQ(first.count, 3u);
  // The handles must come back in this fixed order, since the later checks rely on components[0]
  // being the OK component.
  const OSType subtypes[] = {kTestPlugSubTypeOK, kTestPlugSubTypeOpenFails, kTestPlugSubTypeNoInterface};
  for (size_t i = 0; i < 3; ++i) {
    AudioComponentDescription desc{};
    ASSERT_EQ(AudioComponentGetDescription(first.components[i], &desc), noErr);
    EXPECT_EQ(desc.componentType, kAudioUnitType_Effect);
    EXPECT_EQ(desc.componentSubType, subtypes[i]);
    EXPECT_EQ(desc.componentManufacturer, kTestPlugManufacturer);
  }
  UInt32 version = 0;
  AudioComponentGetVersion(first.components[0], &version);
  EXPECT_EQ(version, 65539u);
  // The first component has a name in Info.plist and the second has none, so the pair covers both
  // the given name and the fallback.
  CF<CFStringRef> named, unnamed;
  AudioComponentCopyName(first.components[0], named.out());
  AudioComponentCopyName(first.components[1], unnamed.out());
  EXPECT_EQ(text(named), "Korva Test: OK");
  EXPECT_EQ(text(unnamed), "TestPlug");  // the bundle's name when Info.plist gives none

  // Zero type and subtype act as wildcards, so this counts by manufacturer alone. The count is
  // taken before the second registration to show that it adds nothing.
  const AudioComponentDescription any{0, 0, kTestPlugManufacturer, 0, 0};
  const UInt32 registered = AudioComponentCount(&any);
  // Again, by another spelling of the same folder and with a short output array.
  AudioComponent one[1] = {};
  UInt32 count = 0;
  // The trailing "/." changes the path text but not the folder, so duplicates can't be detected by
  // comparing strings. With room for one handle, the call still succeeds and reports all 3
  // components; a null reason is accepted.
  EXPECT_EQ(AudioComponentRegisterBundle(fileURL(std::string(KORVA_TEST_BUNDLE) + "/.", true), one, 1, &count, nullptr),
            noErr);
  EXPECT_EQ(count, 3u);
  // Registering again returns the existing handle, so handles that a host already holds stay the
  // current ones.
  EXPECT_EQ(one[0], first.components[0]);
  EXPECT_EQ(AudioComponentCount(&any), registered);
  EXPECT_EQ(AudioComponentScanPlugInFolders(true), 0u);  // nothing in the test's plug-in path
}

TEST(ComponentBundles, AComponentWithAnEntryServesBothRoads) {
  // Registering a known bundle again gives noErr, so each test can do it for itself and doesn't
  // depend on the order in which tests run.
  ASSERT_EQ(registerBundle(KORVA_TEST_BUNDLE).status, noErr);
  const AudioComponentDescription desc = testDesc(kTestPlugSubTypeOK);
  AudioComponent component = AudioComponentFindNext(nullptr, &desc);
  ASSERT_NE(component, nullptr);
  TestPlugProbe& p = probe();
  // p keeps changing as the plug-in is called, while this is a copy. Checking differences from it
  // keeps the test independent of calls made by earlier tests in the same process.
  const TestPlugProbe before = p;

  // Factory road.
  AudioUnit unit = nullptr;
  ASSERT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
  EXPECT_EQ(p.factoryCalls, before.factoryCalls + 1);
  EXPECT_EQ(p.lastFactorySubType, kTestPlugSubTypeOK);
  EXPECT_EQ(p.openedInstance, unit);
  EXPECT_EQ(AudioUnitInitialize(unit), noErr);
  EXPECT_EQ(p.initializeCalls, before.initializeCalls + 1);
  AudioUnitParameterValue value = 0;
  EXPECT_EQ(AudioUnitGetParameter(unit, 3, kAudioUnitScope_Global, 0, &value), noErr);
  EXPECT_EQ(value, 3.5f);
  EXPECT_EQ(AudioUnitReset(unit, 0, 0), badComponentSelector);  // Lookup has no method for it
  EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
  EXPECT_EQ(p.closes, before.closes + 1);

  // Entry road, found through the Component Manager.
  ComponentDescription cd{kAudioUnitType_Effect, kTestPlugSubTypeOK, kTestPlugManufacturer, 0, 0};
  Component asComponent = FindNextComponent(nullptr, &cd);
  // Both APIs must return the same handle, so a component registered from a bundle is visible to
  // either one.
  EXPECT_EQ(reinterpret_cast<AudioComponent>(asComponent), component);
  ComponentInstance ci = nullptr;
  ASSERT_EQ(OpenAComponent(asComponent, &ci), noErr);
  EXPECT_EQ(p.entryOpens, before.entryOpens + 1);
  EXPECT_EQ(p.entryInstance, ci);
  EXPECT_EQ(AudioUnitInitialize(ci), noErr);
  EXPECT_EQ(p.entryInitializeStorage, GetComponentInstanceStorage(ci));  // what its open stored
  // Without this, the comparison above would also pass if both sides were null.
  EXPECT_NE(p.entryInitializeStorage, nullptr);
  EXPECT_EQ(GetComponentVersion(ci), kTestPlugEntryVersion);
  EXPECT_EQ(ComponentFunctionImplemented(ci, kAudioUnitInitializeSelect), 1);
  EXPECT_EQ(ComponentFunctionImplemented(ci, 8), 0);
  EXPECT_EQ(AudioUnitReset(ci, 0, 0), badComponentSelector);  // the entry's own answer
  EXPECT_EQ(CloseComponent(ci), noErr);
  EXPECT_EQ(p.entryCloses, before.entryCloses + 1);
}

TEST(ComponentBundles, ThePlugInsFailingComponentsFailToOpen) {
  ASSERT_EQ(registerBundle(KORVA_TEST_BUNDLE).status, noErr);
  const AudioComponentDescription opensBadly = testDesc(kTestPlugSubTypeOpenFails);
  const AudioComponentDescription noInterface = testDesc(kTestPlugSubTypeNoInterface);
  // One variable serves both failing opens and starts as null, so the last check shows that no
  // instance is left behind in it.
  AudioUnit unit = nullptr;
  // The plug-in's own error from its open reaches the host unchanged; the second component below
  // gets a general AudioUnit status instead.
  EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &opensBadly), &unit), kTestPlugOpenFailure);
  EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &noInterface), &unit),
            kAudioUnitErr_FailedInitialization);
  EXPECT_EQ(unit, nullptr);
}

TEST(ComponentBundles, BrokenBundlesGiveAStatusAndAReason) {
  TempDir dir;
  struct Case {
    const char* name;
    // Building is deferred to the loop, so each bundle is created just before it is registered.
    std::function<std::string()> make;  // builds the bundle, returns its path
    OSStatus status;
    const char* inReason;
  };
  // The binary argument has three forms: empty leaves the executable out, "copy" takes the real
  // plug-in, and other text is written as the file's content. An empty info likewise leaves out
  // Info.plist.
  auto bundle = [&](const char* name, const std::string& info, const std::string& binary = "") {
    const std::string path = dir.path() + "/" + name + ".component";
    // The folder is made even when there is no Info.plist, which separates that case from the one
    // where the bundle folder itself is absent.
    std::filesystem::create_directories(path + "/Contents");
    if (!info.empty()) dir.write(std::string(name) + ".component/Contents/Info.plist", info);
    if (binary == "copy") {
      // copy_file doesn't create parent folders, so this one has to exist first.
      std::filesystem::create_directories(path + "/Contents/x86_64-linux");
      std::filesystem::copy_file(kBinary, path + "/Contents/x86_64-linux/Plug.so");
    } else if (!binary.empty()) {
      dir.write(std::string(name) + ".component/Contents/x86_64-linux/Plug.so", binary);
    }
    return path;
  };
  // The rows follow the stages of registration: folder, property list, component list, entry
  // fields, loading, symbols. Each bundle is sound up to the stage it tests, so an earlier check
  // can't hide the expected status.
  const Case cases[] = {
      {"no folder", [&] { return dir.path() + "/Nothing.component"; }, kAudioComponentBundleErr_NotABundle,
       "not a bundle"},
      {"no Info.plist", [&] { return bundle("NoInfo", ""); }, kAudioComponentBundleErr_NoInfoPlist, "no such file"},
      {"unreadable Info.plist", [&] { return bundle("BadInfo", "<plist><dict>"); }, kAudioComponentBundleErr_NoInfoPlist,
       "cannot read property list"},
      {"no AudioComponents",
       [&] { return bundle("NoList", "<plist version=\"1.0\"><dict><key>x</key><true/></dict></plist>"); },
       kAudioComponentBundleErr_NoAudioComponents, "AudioComponents"},
      {"empty AudioComponents", [&] { return bundle("Empty", infoPlist("")); },
       kAudioComponentBundleErr_NoAudioComponents, "AudioComponents"},
      {"three-character subtype",
       [&] {
         // Written out in full because entry() fixes the subtype to a valid code. "abc" is one
         // character short of the four that a code needs.
         return bundle("ShortCode", infoPlist("<dict><key>type</key><string>aufx</string><key>subtype</key><string>abc"
                                              "</string><key>manufacturer</key><string>Kbad</string>" + kFactory + "</dict>"));
       },
       kAudioComponentBundleErr_InvalidEntry, "'subtype'"},
      {"no factory", [&] { return bundle("NoFactory", infoPlist(entry(""))); }, kAudioComponentBundleErr_InvalidEntry,
       "'factoryFunction'"},
      {"version as text",
       [&] { return bundle("TextVersion", infoPlist(entry(kFactory + "<key>version</key><string>1.0</string>"))); },
       kAudioComponentBundleErr_InvalidEntry, "'version'"},
      {"second entry bad", [&] { return bundle("SecondBad", infoPlist(entry(kFactory) + "<string>x</string>")); },
       kAudioComponentBundleErr_InvalidEntry, "AudioComponents[1]"},
      {"no executable", [&] { return bundle("NoBinary", infoPlist(entry(kFactory))); },
       kAudioComponentBundleErr_NotLoadable, "no such file"},
      {"executable not ELF", [&] { return bundle("Garbage", infoPlist(entry(kFactory)), "garbage, not an ELF object"); },
       kAudioComponentBundleErr_NotLoadable, "Plug.so"},
      {"factory not exported",
       [&] {
         return bundle("NoSymbol", infoPlist(entry("<key>factoryFunction</key><string>Nope_Factory</string>")), "copy");
       },
       kAudioComponentBundleErr_MissingSymbol, "Nope_Factory"},
      {"entry not exported",
       [&] {
         return bundle("NoEntry",
                       infoPlist(entry(kFactory + "<key>entryFunction</key><string>Nope_Entry</string>")), "copy");
       },
       kAudioComponentBundleErr_MissingSymbol, "Nope_Entry"},
  };
  // Zero type and subtype match anything, so one search covers both the 'bad1' entries and the
  // malformed one.
  const AudioComponentDescription bad{0, 0, 0x4B626164 /* 'Kbad' */, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registration r = registerBundle(c.make());
    EXPECT_EQ(r.status, c.status);
    // This matters most for the row with a bad second entry: its first entry is valid, yet must
    // not be counted or registered.
    EXPECT_EQ(r.count, 0u);
    EXPECT_NE(r.reason.find(c.inReason), std::string::npos) << r.reason;
    EXPECT_EQ(AudioComponentCount(&bad), 0u);  // nothing of a failing bundle is registered
  }
  EXPECT_EQ(AudioComponentRegisterBundle(nullptr, nullptr, 0, nullptr, nullptr), kAudio_ParamError);
}

TEST(ComponentBundles, TheScanRegistersEveryBundleOfThePathAndListsFailures) {
  TempDir dir;
  dir.write("bad/Broken.component/Contents/Info.plist", "garbage");
  // This file and the next are decoys: one lacks the .component extension, the other has it but
  // isn't a folder. Neither may show up among the failures.
  dir.write("bad/NotABundle.txt", "x");
  dir.write("bad/File.component", "a file, not a folder");
  // Splits into two empty entries, the bad folder, the test plug-ins and a folder that doesn't
  // exist. Dropping the empty ones leaves 3, so a missing folder is still listed.
  const std::string path = "::" + dir.path() + "/bad:" + KORVA_TEST_PLUGINS + ":/nonexistent/folder";
  setenv("AU_PLUGIN_PATH", path.c_str(), 1);

  CF<CFArrayRef> folders(AudioComponentCopyPlugInFolders());
  ASSERT_EQ(CFArrayGetCount(folders), 3);  // empty entries skipped
  // Index 1 shows that the folders keep the order they have in the variable.
  EXPECT_EQ(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(folders, 1))), KORVA_TEST_PLUGINS);

  AudioComponentScanPlugInFolders(true);
  const AudioComponentDescription ok = testDesc(kTestPlugSubTypeOK);
  EXPECT_NE(AudioComponentFindNext(nullptr, &ok), nullptr);
  CF<CFArrayRef> failures(AudioComponentCopyScanFailures());
  ASSERT_EQ(CFArrayGetCount(failures), 1);
  // CFArrayGetValueAtIndex doesn't transfer ownership, so failure is valid only as long as the
  // failures array is held.
  const auto failure = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(failures, 0));
  EXPECT_EQ(text(static_cast<CFStringRef>(CFDictionaryGetValue(failure, kAudioComponentScanFailureKey_Path))),
            dir.path() + "/bad/Broken.component");
  SInt32 status = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(failure, kAudioComponentScanFailureKey_Status)),
                   kCFNumberSInt32Type, &status);
  EXPECT_EQ(status, kAudioComponentBundleErr_NoInfoPlist);
  EXPECT_NE(text(static_cast<CFStringRef>(CFDictionaryGetValue(failure, kAudioComponentScanFailureKey_Reason))).find(
                "Info.plist"),
            std::string::npos);
  // The environment belongs to the whole process, so the path is set back to the one without
  // plug-ins for the tests that follow.
  setenv("AU_PLUGIN_PATH", KORVA_TEST_NO_PLUGINS, 1);
}

TEST(ComponentBundles, ThePlugInPathDefaultsToTheUsersFolder) {
  // Copied into a string because the pointer from getenv may not survive the setenv below. The
  // null check is needed since std::string can't be built from a null pointer.
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("AU_PLUGIN_PATH");
  // A fixed home makes the expected path the same for whoever runs the test.
  setenv("HOME", "/home/someone", 1);
  CF<CFArrayRef> folders(AudioComponentCopyPlugInFolders());
  ASSERT_EQ(CFArrayGetCount(folders), 1);
  EXPECT_EQ(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(folders, 0))), "/home/someone/.local/lib/audio/components");
  setenv("HOME", home.c_str(), 1);
  setenv("AU_PLUGIN_PATH", KORVA_TEST_NO_PLUGINS, 1);
}

TEST(ComponentBundles, TheFirstSearchScansThePlugInPath) {
  // In a fresh process (the threadsafe death-test style re-runs this test alone), so no
  // scan has run yet: the first search must find the test plug-in on the path.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports the result through its exit code, 0 when the component was found. The path
  // is set inside the statement, so the parent's environment stays as it was.
  EXPECT_EXIT(
      {
        setenv("AU_PLUGIN_PATH", KORVA_TEST_PLUGINS, 1);
        const AudioComponentDescription ok = testDesc(kTestPlugSubTypeOK);
        std::exit(AudioComponentFindNext(nullptr, &ok) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
