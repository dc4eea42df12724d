// Registering component bundles from Info.plist (the test plug-in and broken bundles), the
// plug-in folders and their scan.
#include <AudioToolbox/AudioComponentBundles.h>
#include <AudioUnit/AudioUnit.h>
#include <CoreServices/Components.h>
#include <gtest/gtest.h>

#include "TestPlugProbe.h"
#include "TestSupport.h"

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

using namespace apple::test;

namespace
{

// The test plug-in's library. Some tests copy it, whole or cut short, into bundles they build
// themselves.
const std::string kBinary = std::string(KORVA_TEST_BUNDLE) + "/Contents/x86_64-linux/TestPlug.so";

// Returns the counters kept inside the plug-in's own library, so a test sees what the plug-in's
// code recorded. The reference is used after the local bundle handle has been released, so it
// relies on the library staying loaded.
TestPlugProbe& probe()
{
  CF<CFBundleRef> bundle(CFBundleCreate(nullptr, fileURL(KORVA_TEST_BUNDLE, true)));
  auto get =
    reinterpret_cast<TestPlugProbeFunction>(CFBundleGetFunctionPointerForName(bundle, CFSTR("TestPlug_Probe")));
  return *get();
}

// The outcome of one registration. The count is what the call reported, while components holds at
// most the eight handles that fit the output array.
struct Registration
{
  OSStatus status;
  std::vector<AudioComponent> components;
  UInt32 count;
  std::string reason;
};

Registration registerBundle(const std::string& path)
{
  Registration r{};
  AudioComponent out[8] = {};
  CF<CFStringRef> reason;
  r.status = AudioComponentRegisterBundle(fileURL(path, true), out, 8, &r.count, reason.out());
  // The reported count can exceed the array's capacity, so the loop needs both limits to stay
  // inside it.
  for (UInt32 i = 0; i < r.count && i < 8; ++i)
    r.components.push_back(out[i]);
  // The reason may be left null, and then becomes an empty string.
  r.reason = reason.get() ? text(reason) : "";
  return r;
}

// Wraps the entries in a minimal property list. The executable is named Plug, so tests that supply
// a library have to store it as Plug.so.
std::string infoPlist(const std::string& entries)
{
  return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>Plug</string>"
         "<key>AudioComponents</key><array>" +
         entries + "</array></dict></plist>";
}

// An entry with valid codes but no factory function. Callers add that through the fields argument,
// or leave it out to get an invalid entry.
std::string entry(const std::string& fields)
{
  return "<dict><key>type</key><string>aufx</string><key>subtype</key><string>bad1</string>"
         "<key>manufacturer</key><string>Kbad</string>" +
         fields + "</dict>";
}

const std::string kFactory = "<key>factoryFunction</key><string>TestPlug_Factory</string>";

} // namespace

TEST(ComponentBundles, RegistersEveryComponentOfTheBundleOnce)
{
  Registration first = registerBundle(KORVA_TEST_BUNDLE);
  ASSERT_EQ(first.status, noErr) << first.reason;
  ASSERT_EQ(first.count, 4u);
  // In the order of the bundle's Info.plist, which the returned components follow.
  const OSType subtypes[] = {kTestPlugSubTypeOK, kTestPlugSubTypeOpenFails, kTestPlugSubTypeNoInterface,
                             kTestPlugSubTypeForwarding};
  for (size_t i = 0; i < 4; ++i)
  {
    AudioComponentDescription desc{};
    ASSERT_EQ(AudioComponentGetDescription(first.components[i], &desc), noErr);
    EXPECT_EQ(desc.componentType, kAudioUnitType_Effect);
    EXPECT_EQ(desc.componentSubType, subtypes[i]);
    EXPECT_EQ(desc.componentManufacturer, kTestPlugManufacturer);
  }
  UInt32 version = 0;
  AudioComponentGetVersion(first.components[0], &version);
  EXPECT_EQ(version, 65539u);
  CF<CFStringRef> named, unnamed;
  AudioComponentCopyName(first.components[0], named.out());
  AudioComponentCopyName(first.components[1], unnamed.out());
  EXPECT_EQ(text(named), "Korva Test: OK");
  EXPECT_EQ(text(unnamed), "TestPlug"); // the bundle's name when Info.plist gives none

  // Zero in the type and subtype matches any value, so this counts by manufacturer.
  const AudioComponentDescription any{0, 0, kTestPlugManufacturer, 0, 0};
  const UInt32 registered = AudioComponentCount(&any);
  // Again, by another spelling of the same folder and with a short output array.
  AudioComponent one[1] = {};
  UInt32 count = 0;
  // The array holds one handle, yet the count still reports all four. The first handle and the
  // unchanged total show that the second path was recognised as the bundle already registered.
  EXPECT_EQ(AudioComponentRegisterBundle(fileURL(std::string(KORVA_TEST_BUNDLE) + "/.", true), one, 1, &count, nullptr),
            noErr);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(one[0], first.components[0]);
  EXPECT_EQ(AudioComponentCount(&any), registered);
}

// Opens one component through its factory function and then through its entry point. The plug-in
// counts the calls on each path separately, which shows which of the two was used.
TEST(ComponentBundles, AComponentWithAnEntryServesBothRoads)
{
  const Registration registration = registerBundle(KORVA_TEST_BUNDLE);
  ASSERT_EQ(registration.status, noErr);
  AudioComponent component = registration.components.at(0);
  TestPlugProbe& p = probe();
  // A copy, while p stays live. The counters keep growing through the process, so the checks
  // compare with this snapshot instead of with fixed numbers.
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
  EXPECT_EQ(AudioUnitReset(unit, 0, 0), badComponentSelector); // Lookup has no method for it
  EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
  EXPECT_EQ(p.closes, before.closes + 1);

  // Entry road, the same registration as a Component.
  ComponentInstance ci = nullptr;
  // The cast works because both APIs use the same handle for a registration.
  ASSERT_EQ(OpenAComponent(reinterpret_cast<Component>(component), &ci), noErr);
  EXPECT_EQ(p.entryOpens, before.entryOpens + 1);
  EXPECT_EQ(p.entryInstance, ci);
  EXPECT_EQ(AudioUnitInitialize(ci), noErr);
  EXPECT_EQ(p.entryInitializeStorage, p.entryOpenStorage); // what its open stored
  EXPECT_NE(p.entryInitializeStorage, nullptr);
  EXPECT_EQ(GetComponentVersion(ci), kTestPlugEntryVersion);
  EXPECT_EQ(ComponentFunctionImplemented(ci, kAudioUnitInitializeSelect), 1);
  // The entry point is asked about a selector it does not implement and answers no.
  EXPECT_EQ(ComponentFunctionImplemented(ci, 8), 0);
  EXPECT_EQ(AudioUnitReset(ci, 0, 0), badComponentSelector); // the entry's own answer
  EXPECT_EQ(CloseComponent(ci), noErr);
  EXPECT_EQ(p.entryCloses, before.entryCloses + 1);
}

TEST(ComponentBundles, ThePlugInsFailingComponentsFailToOpen)
{
  const Registration registration = registerBundle(KORVA_TEST_BUNDLE);
  ASSERT_EQ(registration.status, noErr);
  AudioUnit unit = nullptr;
  EXPECT_EQ(AudioComponentInstanceNew(registration.components.at(1), &unit), kTestPlugOpenFailure); // 'tsfo'
  EXPECT_EQ(AudioComponentInstanceNew(registration.components.at(2), &unit),
            kAudioUnitErr_FailedInitialization); // 'tsnl'
  // Both failed attempts leave the output null, so a caller cannot mistake it for a usable
  // instance.
  EXPECT_EQ(unit, nullptr);
}

// Each row builds one faulty bundle and names the status and a part of the reason it must give. A
// case's files are made just before it is registered.
TEST(ComponentBundles, BrokenBundlesGiveAStatusAndAReason)
{
  TempDir dir;
  struct Case
  {
    const char* name;
    // Called inside the loop below, so the temporary folder and the helper it captures must still
    // be in scope there.
    std::function<std::string()> make; // builds the bundle, returns its path
    OSStatus status;
    std::string inReason;
  };
  auto bundle = [&](const char* name, const std::string& info) {
    const std::string path = dir.path() + "/" + name + ".component";
    std::filesystem::create_directories(path + "/Contents");
    // With empty text, the Contents folder is made without an Info.plist, so a case can leave it
    // missing or put something else in its place.
    if (!info.empty())
      dir.write(std::string(name) + ".component/Contents/Info.plist", info);
    return path;
  };
  const Case cases[] = {
    {"no folder", [&] { return dir.path() + "/Nothing.component"; }, kAudioComponentBundleErr_NotABundle,
     "not a bundle"},
    {"no Info.plist", [&] { return bundle("NoInfo", ""); }, kAudioComponentBundleErr_NoInfoPlist, "no such file"},
    {"unreadable Info.plist", [&] { return bundle("BadInfo", "<plist><dict>"); }, kAudioComponentBundleErr_NoInfoPlist,
     "cannot read property list"},
    // Only a regular file of at most 1 MiB is read: nothing waits on a FIFO or reads a device.
    {"Info.plist a folder",
     [&] {
       std::filesystem::create_directories(bundle("Folder", "") + "/Contents/Info.plist");
       return dir.path() + "/Folder.component";
     },
     kAudioComponentBundleErr_NoInfoPlist, "Info.plist: a folder, not a file"},
    {"Info.plist a FIFO",
     [&] {
       mkfifo((bundle("Fifo", "") + "/Contents/Info.plist").c_str(), 0644);
       return dir.path() + "/Fifo.component";
     },
     kAudioComponentBundleErr_NoInfoPlist, "Info.plist: a FIFO, not a file"},
    {"Info.plist a link to a device",
     [&] {
       std::filesystem::create_symlink("/dev/zero", bundle("Zero", "") + "/Contents/Info.plist");
       return dir.path() + "/Zero.component";
     },
     kAudioComponentBundleErr_NoInfoPlist, "Info.plist: a device, not a file"},
    {"Info.plist too large", [&] { return bundle("Large", infoPlist(entry(kFactory)) + std::string(1 << 20, ' ')); },
     kAudioComponentBundleErr_NoInfoPlist, " bytes, too large for an Info.plist"},
    {"no AudioComponents",
     [&] { return bundle("NoList", "<plist version=\"1.0\"><dict><key>x</key><true/></dict></plist>"); },
     kAudioComponentBundleErr_NoAudioComponents, "AudioComponents"},
    {"empty AudioComponents", [&] { return bundle("Empty", infoPlist("")); },
     kAudioComponentBundleErr_NoAudioComponents, "AudioComponents"},
    {"three-character subtype",
     [&] {
       // A type code needs four characters and "abc" has three; the other fields are valid, so the
       // reason must name the subtype.
       return bundle("ShortCode", infoPlist("<dict><key>type</key><string>aufx</string><key>subtype</key><string>abc"
                                            "</string><key>manufacturer</key><string>Kbad</string>" +
                                            kFactory + "</dict>"));
     },
     kAudioComponentBundleErr_InvalidEntry, "'subtype'"},
    {"no factory", [&] { return bundle("NoFactory", infoPlist(entry(""))); }, kAudioComponentBundleErr_InvalidEntry,
     "'factoryFunction'"},
    {"version as text",
     [&] { return bundle("TextVersion", infoPlist(entry(kFactory + "<key>version</key><string>1.0</string>"))); },
     kAudioComponentBundleErr_InvalidEntry, "'version'"},
    {"second entry bad", [&] { return bundle("SecondBad", infoPlist(entry(kFactory) + "<string>x</string>")); },
     kAudioComponentBundleErr_InvalidEntry, "AudioComponents[1]"},
    {"dangling link",
     [&] {
       // The path exists as a link but its target does not. The status is the same as for a
       // missing folder, while the reason names the target.
       std::filesystem::create_symlink(dir.path() + "/Gone.component", dir.path() + "/Link.component");
       return dir.path() + "/Link.component";
     },
     kAudioComponentBundleErr_NotABundle, "a link to " + dir.path() + "/Gone.component, which is not there"},
  };
  // Matches any component of this manufacturer. The zero count below relies on no component of it
  // having been registered earlier in the process.
  const AudioComponentDescription bad{0, 0, 0x4B626164 /* 'Kbad' */, 0, 0};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Registration r = registerBundle(c.make());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.count, 0u);
    EXPECT_NE(r.reason.find(c.inReason), std::string::npos) << r.reason;
    // This matters most for the case whose second entry is bad: its first entry is valid and must
    // not be left behind.
    EXPECT_EQ(AudioComponentCount(&bad), 0u); // nothing of a failing bundle is registered
  }
  // A null URL is an argument error, and the null outputs are accepted along with it.
  EXPECT_EQ(AudioComponentRegisterBundle(nullptr, nullptr, 0, nullptr, nullptr), kAudio_ParamError);
}

TEST(ComponentBundles, RegisteringReadsInfoPlistAloneAndTheFirstOpeningLoads)
{
  // A copy of the test plug-in under a manufacturer of its own: nothing of it is loaded
  // until it is opened.
  TempDir dir;
  // The unusual manufacturer code keeps this component apart from the real test plug-in, which
  // other tests may already have loaded.
  dir.write("Lazy.component/Contents/Info.plist",
            infoPlist("<dict><key>type</key><string>aufx</string><key>subtype</key><string>tsok</string>"
                      "<key>manufacturer</key><string>Klzy</string><key>name</key><string>Lazy</string>" +
                      kFactory + "<key>entryFunction</key><string>TestPlug_Entry</string></dict>"));
  const std::string binary = dir.path() + "/Lazy.component/Contents/x86_64-linux/Plug.so";
  std::filesystem::create_directories(dir.path() + "/Lazy.component/Contents/x86_64-linux");
  // The copy is a different file to the dynamic loader, so the original being loaded already does
  // not affect the check.
  std::filesystem::copy_file(kBinary, binary);
  auto loaded = [&] {
    // RTLD_NOLOAD returns a handle only if the library is already in the process. That handle adds
    // a reference, which has to be given back so that the query changes nothing.
    void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
      dlclose(handle);
    return handle != nullptr;
  };
  Registration r = registerBundle(dir.path() + "/Lazy.component");
  ASSERT_EQ(r.status, noErr) << r.reason;
  ASSERT_EQ(r.count, 1u);
  CF<CFStringRef> name;
  ASSERT_EQ(AudioComponentCopyName(r.components[0], name.out()), noErr);
  EXPECT_EQ(text(name), "Lazy");
  // Registering and reading the name needed nothing but Info.plist.
  EXPECT_FALSE(loaded());

  AudioUnit unit = nullptr;
  ASSERT_EQ(AudioComponentInstanceNew(r.components[0], &unit), noErr);
  EXPECT_TRUE(loaded());
  EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
  ComponentInstance ci = nullptr;
  ASSERT_EQ(OpenAComponent(reinterpret_cast<Component>(r.components[0]), &ci), noErr); // through the entry
  EXPECT_EQ(CloseComponent(ci), noErr);
  // Loading a bundle that is already loaded succeeds, and the reason is optional.
  EXPECT_EQ(AudioComponentLoadBundle(r.components[0], nullptr), noErr);
}

// Registration reads no executable, so faults in it surface at the first opening. Each case is
// tried through both ways of opening and then through an explicit load, which also explains the
// failure.
TEST(ComponentBundles, AnExecutableThatCannotServeFailsWhenOpenedNotWhenRegistered)
{
  TempDir dir;
  struct Case
  {
    const char* name;
    std::string fields;                             // of the Info.plist entry
    // Empty in the first case, in which no library is written.
    std::function<void(const std::string&)> binary; // writes Contents/x86_64-linux/Plug.so
    OSStatus status;
    const char* inReason;
  };
  auto copy = [](const std::string& to) { std::filesystem::copy_file(kBinary, to); };
  auto truncated = [](const std::string& to) {
    std::string bytes = readFile(kBinary);
    // Cutting at half the end of the file's segments loses content the loader needs, while the ELF
    // header remains recognisable. Cutting relative to the file size might remove nothing but data
    // after the segments.
    bytes.resize(elfSegmentsEnd(bytes) / 2);
    std::ofstream(to, std::ios::binary) << bytes;
  };
  const Case cases[] = {
    {"no executable", kFactory, nullptr, kAudioComponentBundleErr_NotLoadable, "Plug.so: no such file"},
    {"executable not ELF", kFactory, [](const std::string& to) { std::ofstream(to) << "garbage, not an ELF object"; },
     kAudioComponentBundleErr_NotLoadable, "Plug.so: not an ELF file"},
    {"truncated executable", kFactory, truncated, kAudioComponentBundleErr_NotLoadable, "(PT_LOAD)"},
    {"factory not exported", "<key>factoryFunction</key><string>Nope_Factory</string>", copy,
     kAudioComponentBundleErr_MissingSymbol, "does not export 'Nope_Factory'"},
    {"entry not exported", kFactory + "<key>entryFunction</key><string>Nope_Entry</string>", copy,
     kAudioComponentBundleErr_MissingSymbol, "does not export 'Nope_Entry'"},
  };
  int n = 0;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // The running number gives each case a folder of its own, so it cannot be answered by an
    // earlier case's registration.
    const std::string folder = dir.path() + "/Unserved" + std::to_string(n++) + ".component";
    // TempDir::write takes a path relative to the temporary folder, so the folder's name and the
    // slash after it are cut off.
    dir.write(folder.substr(dir.path().size() + 1) + "/Contents/Info.plist", infoPlist(entry(c.fields)));
    std::filesystem::create_directories(folder + "/Contents/x86_64-linux");
    if (c.binary)
      c.binary(folder + "/Contents/x86_64-linux/Plug.so");
    Registration r = registerBundle(folder);
    ASSERT_EQ(r.status, noErr) << r.reason;
    ASSERT_EQ(r.count, 1u);

    AudioUnit unit = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(r.components[0], &unit), c.status);
    EXPECT_EQ(unit, nullptr);
    ComponentInstance ci = nullptr;
    EXPECT_EQ(OpenAComponent(reinterpret_cast<Component>(r.components[0]), &ci), paramErr); // too wide for OSErr
    EXPECT_EQ(ci, nullptr);
    CF<CFStringRef> reason;
    // The earlier failures are not hidden by a later call: the load gives the same status again,
    // now with a reason.
    EXPECT_EQ(AudioComponentLoadBundle(r.components[0], reason.out()), c.status);
    const std::string why = text(reason);
    // Finding the text at position 0 means the reason starts with it. The resolved path is used
    // because the temporary folder may be reached through a link.
    EXPECT_EQ(why.rfind(realPath(folder) + ": ", 0), 0u) << why;
    EXPECT_NE(why.find(c.inReason), std::string::npos) << why;
  }
  EXPECT_EQ(AudioComponentLoadBundle(nullptr, nullptr), kAudio_ParamError);
}

TEST(ComponentBundles, ThePlugInFoldersComeFromThePath)
{
  // The leading, doubled and trailing colons produce empty entries. The other three stay in order,
  // including a folder that does not exist, since listing does not check for existence.
  const std::string path = "::/opt/a:" + std::string(KORVA_TEST_PLUGINS) + "::/nonexistent/folder:";
  setenv("AU_PLUGIN_PATH", path.c_str(), 1);
  CF<CFArrayRef> folders(AudioComponentCopyPlugInFolders());
  ASSERT_EQ(CFArrayGetCount(folders), 3); // empty entries skipped
  EXPECT_EQ(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(folders, 0))), "/opt/a");
  EXPECT_EQ(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(folders, 1))), KORVA_TEST_PLUGINS);
  EXPECT_EQ(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(folders, 2))), "/nonexistent/folder");
  // The environment belongs to the whole process, so later tests need this value back.
  setenv("AU_PLUGIN_PATH", KORVA_TEST_NO_PLUGINS, 1);
}

TEST(ComponentBundles, ThePlugInPathDefaultsToTheUsersFolder)
{
  // Copied into a string because a later setenv can invalidate the pointer getenv returned. An
  // unset HOME is stored as an empty string.
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  // The default applies when the variable is absent, so it has to be removed, not set to another
  // value.
  unsetenv("AU_PLUGIN_PATH");
  setenv("HOME", "/home/someone", 1);
  CF<CFArrayRef> folders(AudioComponentCopyPlugInFolders());
  ASSERT_EQ(CFArrayGetCount(folders), 1);
  EXPECT_EQ(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(folders, 0))),
            "/home/someone/.local/lib/audio/components");
  setenv("HOME", home.c_str(), 1);
  setenv("AU_PLUGIN_PATH", KORVA_TEST_NO_PLUGINS, 1);
}

TEST(ComponentBundles, TheFirstCountScansThePlugInPathAndSkipsWhatFails)
{
  // In a fresh process (the threadsafe death-test style re-runs this test alone), so no
  // scan has run yet: the first count must register every bundle on the path, skipping the
  // broken ones, the files and the dangling links without harm.
  TempDir dir;
  dir.write("bad/Broken.component/Contents/Info.plist", "garbage");
  dir.write("bad/NotABundle.txt", "x");
  dir.write("bad/File.component", "a file, not a folder");
  // A link whose target is missing has the right extension, so the scan meets it as a candidate
  // and has to pass over it.
  std::filesystem::create_symlink("/nonexistent/Gone.component", dir.path() + "/bad/Link.component");
  // Both bundles declare the same type, subtype and manufacturer. They are separate registrations,
  // so the count expected for them is 2.
  for (const char* bundle : {"later/Alpha", "later/Beta"})
    dir.write(std::string(bundle) + ".component/Contents/Info.plist",
              infoPlist("<dict><key>type</key><string>aufx</string><key>subtype</key><string>twin</string>"
                        "<key>manufacturer</key><string>Kdup</string>" +
                        kFactory + "</dict>"));
  // The broken folder comes first and a missing one stands in the middle, so good bundles after
  // each of them show that the scan carries on.
  const std::string path = dir.path() + "/bad:" + KORVA_TEST_PLUGINS + ":/nonexistent/folder:" + dir.path() + "/later";
  // Runs in the child process, so the path it sets does not reach the parent. Its exit code is the
  // one result the parent sees.
  auto countInAFreshProcess = [&] {
    setenv("AU_PLUGIN_PATH", path.c_str(), 1);
    const AudioComponentDescription testPlug{0, 0, kTestPlugManufacturer, 0, 0};
    const AudioComponentDescription twin{0, 0, 0x4B647570 /* 'Kdup' */, 0, 0};
    // The first of these counts triggers the scan. Four are the test plug-in's own components, and
    // two are the twins from the last folder.
    const bool counted = AudioComponentCount(&testPlug) == 4 && AudioComponentCount(&twin) == 2;
    std::error_code ec;
    // The error_code overload reports a failure without throwing, so a cleanup problem cannot
    // change the exit code.
    std::filesystem::remove_all(dir.path(), ec); // exit skips the destructor
    std::exit(counted ? 0 : 1);
  };
  // In this style the child runs the test body from its start, so it makes its own temporary
  // folder and removes that one, while the parent's goes with its TempDir.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(countInAFreshProcess(), testing::ExitedWithCode(0), "");
}
