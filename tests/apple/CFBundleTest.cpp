// CFBundle on the test plug-in bundle (built by the test target) and on broken bundles:
// info dictionary, folders, loading, symbols and finding a bundle by identifier.
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include "TestPlugProbe.h"
#include "TestSupport.h"

#include <dlfcn.h>
#include <elf.h>
#include <filesystem>
#include <functional>

using namespace apple::test;

namespace
{

// Opens the built test bundle, and bundles written into temporary folders, and checks what
// CFBundle says of them and whether their code loads. For the failure cases editedBinary reads the
// good binary into a string, and the ELF helpers overlay header structs on those bytes so that a
// case can spoil a single field or cut the length. The result is written as Plug.so beside an
// Info.plist that names Plug. Bundles are unique per folder, so each case needs a folder of its
// own.
CF<CFBundleRef> testBundle() { return CF<CFBundleRef>(CFBundleCreate(nullptr, fileURL(KORVA_TEST_BUNDLE, true))); }

const std::string kBinary = std::string(KORVA_TEST_BUNDLE) + "/Contents/x86_64-linux/TestPlug.so";

TEST(CFBundle, ReadsTheInfoDictionaryAndLocations)
{
  CF<CFBundleRef> bundle = testBundle();
  ASSERT_NE(bundle.get(), nullptr);
  // By CoreFoundation's naming rule a Get result still belongs to the bundle and is not put in a
  // CF holder, while the Copy results below are owned and are.
  EXPECT_EQ(text(static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleIdentifierKey))),
            "org.korva.test.TestPlug");
  EXPECT_EQ(text(static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleExecutableKey))),
            "TestPlug");
  EXPECT_EQ(CFGetTypeID(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("AudioComponents"))), CFArrayGetTypeID());
  EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("NoSuchKey")), nullptr);
  // The bundle gives its location with links resolved, so the expected path is resolved too.
  const std::string root = realPath(KORVA_TEST_BUNDLE);
  EXPECT_EQ(urlPath(CF<CFURLRef>(CFBundleCopyBundleURL(bundle))), root);
  EXPECT_EQ(urlPath(CF<CFURLRef>(CFBundleCopyResourcesDirectoryURL(bundle))), root + "/Contents/Resources");
}

TEST(CFBundle, IsUniquePerFolder)
{
  CF<CFBundleRef> a = testBundle();
  CF<CFBundleRef> b(CFBundleCreate(nullptr, fileURL(std::string(KORVA_TEST_BUNDLE) + "/./", true)));
  TempDir dir;
  const std::string link = dir.path() + "/Alias.component";
  std::filesystem::create_directory_symlink(KORVA_TEST_BUNDLE, link);
  CF<CFBundleRef> c(CFBundleCreate(nullptr, fileURL(link, true)));
  // All three are still held here, so equal pointers mean one object and not an address used
  // again.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a.get(), c.get());
}

TEST(CFBundle, RefusesWhatIsNotAFolderAndToleratesAMissingInfoPlist)
{
  TempDir dir;
  // The URL claims to be a folder, so the refusal has to come from looking at the disk.
  const std::string file = dir.write("file.component", "x");
  EXPECT_EQ(CFBundleCreate(nullptr, fileURL(file, true)), nullptr);
  EXPECT_EQ(CFBundleCreate(nullptr, fileURL(dir.path() + "/missing.component", true)), nullptr);
  EXPECT_EQ(CFBundleCreate(nullptr, nullptr), nullptr);

  // Writing this file creates the bundle's folders without giving it an Info.plist.
  dir.write("Bare.component/Contents/Resources/r.txt", "r");
  CF<CFBundleRef> bare(CFBundleCreate(nullptr, fileURL(dir.path() + "/Bare.component", true)));
  ASSERT_NE(bare.get(), nullptr);
  EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bare, kCFBundleIdentifierKey), nullptr);
  EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bare, kCFBundleExecutableKey), nullptr);
  EXPECT_EQ(urlPath(CF<CFURLRef>(CFBundleCopyResourcesDirectoryURL(bare))),
            realPath(dir.path()) + "/Bare.component/Contents/Resources");
  EXPECT_FALSE(CFBundleLoadExecutable(bare)); // no Bare.so
}

TEST(CFBundle, LoadsTheExecutableAndFindsOnlyItsOwnSymbols)
{
  CF<CFBundleRef> bundle = testBundle();
  ASSERT_TRUE(CFBundleLoadExecutable(bundle));
  auto probe =
    reinterpret_cast<TestPlugProbeFunction>(CFBundleGetFunctionPointerForName(bundle, CFSTR("TestPlug_Probe")));
  ASSERT_NE(probe, nullptr);
  EXPECT_NE(probe(), nullptr);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("TestPlug_Missing")), nullptr);
  // Defined by the executable's dependencies, not by it.
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("malloc")), nullptr);
  // A plain dlsym on the handle would also search the libraries the executable depends on and so
  // find both names.
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("CFRetain")), nullptr);
}

// The test plug-in's binary, changed by edit.
std::string editedBinary(const std::function<void(std::string&)>& edit)
{
  // Read afresh for each call, so edits do not add up and the file on disk stays as built.
  std::string bytes = readFile(kBinary);
  edit(bytes);
  return bytes;
}

// Points into the string's own buffer, so it must not be kept across a resize. The string has to
// hold at least the 64 bytes of an Elf64_Ehdr.
Elf64_Ehdr& elfHeader(std::string& bytes) { return *reinterpret_cast<Elf64_Ehdr*>(bytes.data()); }

Elf64_Phdr* programHeaders(std::string& bytes)
{
  // e_phoff counts from the start of the file, so this is good only while the header is intact;
  // the cases that spoil e_phoff do it last.
  return reinterpret_cast<Elf64_Phdr*>(bytes.data() + elfHeader(bytes).e_phoff);
}

Elf64_Phdr& lastLoadSegment(std::string& bytes)
{
  // Last in table order. The binary must have a PT_LOAD entry, as a shared library that loads
  // does, or there would be nothing to return.
  Elf64_Phdr* last = nullptr;
  for (int i = 0; i < elfHeader(bytes).e_phnum; ++i)
    if (programHeaders(bytes)[i].p_type == PT_LOAD)
      last = &programHeaders(bytes)[i];
  return *last;
}

} // namespace

TEST(CFBundle, LoadFailuresComeWithTheirReason)
{
  // Each executable is refused with one line: before dlopen when the file cannot hold what it
  // declares, which dlopen would map and then fault on; by dlopen otherwise.
  struct Case
  {
    const char* name;
    // Called only when its case runs, so each edit starts from the good binary.
    std::function<std::string()> binary; // none: no file at all
    const char* inDescription;
  };
  // The numbers sit just past a limit. 40 bytes is less than the 64-byte header, and a table
  // starting 8 bytes before the end has no room for one 56-byte entry. An offset of ~0 - 8 is 2^64
  // - 9, so adding 56 wraps round to 47, which a check that simply adds offset and size would
  // accept.
  const Case cases[] = {
    {"no executable", nullptr, "no such file"},
    {"text", [] { return std::string("not an ELF file, just text that is long enough"); }, "not an ELF file"},
    {"empty", [] { return std::string(); }, "not an ELF file"},
    {"header cut short", [] { return editedBinary([](std::string& b) { b.resize(40); }); },
     "too short for an ELF header"},
    {"another machine", [] { return editedBinary([](std::string& b) { elfHeader(b).e_machine = EM_AARCH64; }); },
     "not built for x86-64"},
    {"program headers past the end",
     [] { return editedBinary([](std::string& b) { elfHeader(b).e_phoff = b.size() - 8; }); },
     "the program header table"},
    {"program header offset that overflows",
     [] { return editedBinary([](std::string& b) { elfHeader(b).e_phoff = ~uint64_t{0} - 8; }); },
     "the program header table"},
    {"cut in the middle of its segments",
     [] { return editedBinary([](std::string& b) { b.resize(elfSegmentsEnd(b) / 2); }); }, "(PT_LOAD)"},
    {"cut one byte inside its last segment",
     [] { return editedBinary([](std::string& b) { b.resize(elfSegmentsEnd(b) - 1); }); }, "(PT_LOAD)"},
    {"segment offset that overflows",
     [] { return editedBinary([](std::string& b) { lastLoadSegment(b).p_offset = ~uint64_t{0} - 8; }); }, "(PT_LOAD)"},
    {"sound headers, foreign OS ABI", [] { return editedBinary([](std::string& b) { b[EI_OSABI] = 0x55; }); },
     "OS ABI"},
  };
  TempDir dir;
  const std::string info = "<?xml version=\"1.0\"?><plist "
                           "version=\"1.0\"><dict><key>CFBundleExecutable</key><string>Plug</string></dict></plist>";
  int n = 0;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Bad0, Bad1 and so on: with a shared folder a case could be given the bundle of the case
    // before it.
    const std::string folder = "Bad" + std::to_string(n++) + ".component";
    dir.write(folder + "/Contents/Info.plist", info);
    // The case with no function writes nothing, so its bundle has an Info.plist but no executable.
    if (c.binary)
      dir.write(folder + "/Contents/x86_64-linux/Plug.so", c.binary());
    CF<CFBundleRef> bundle(CFBundleCreate(nullptr, fileURL(dir.path() + "/" + folder, true)));
    // A bad executable does not stop the bundle from being created; it shows only on loading.
    ASSERT_NE(bundle.get(), nullptr);
    CF<CFErrorRef> error;
    EXPECT_FALSE(CFBundleLoadExecutableAndReturnError(bundle, error.out()));
    ASSERT_NE(error.get(), nullptr);
    const std::string description = text(CF<CFStringRef>(CFErrorCopyDescription(error)));
    EXPECT_NE(description.find(c.inDescription), std::string::npos) << description;
    EXPECT_NE(description.find("Plug.so"), std::string::npos) << description;
    // The message has to stay on one line even when it passes on the text from dlopen.
    EXPECT_EQ(description.find('\n'), std::string::npos) << description;
    // After a failed load a symbol lookup gives null.
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("Anything")), nullptr);
  }
}

TEST(CFBundle, AnExecutableCutAfterItsLastSegmentStillLoads)
{
  // The section headers that follow the segments are not needed to load: the check is no stricter than that.
  TempDir dir;
  dir.write("Cut.component/Contents/Info.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>Plug</string>"
            "</dict></plist>");
  // One byte longer than the refused "cut one byte inside its last segment" case, so the two fix
  // the limit from both sides.
  dir.write("Cut.component/Contents/x86_64-linux/Plug.so",
            editedBinary([](std::string& b) { b.resize(elfSegmentsEnd(b)); }));
  CF<CFBundleRef> bundle(CFBundleCreate(nullptr, fileURL(dir.path() + "/Cut.component", true)));
  CF<CFErrorRef> error;
  // The streamed text is evaluated only when the expectation fails, which is when there should be
  // an error to describe.
  EXPECT_TRUE(CFBundleLoadExecutableAndReturnError(bundle, error.out()))
    << text(CF<CFStringRef>(CFErrorCopyDescription(error)));
  EXPECT_NE(CFBundleGetFunctionPointerForName(bundle, CFSTR("TestPlug_Probe")), nullptr);
}

TEST(CFBundle, OfCopiesSharingAnIdentifierTheLoadedOneIsFound)
{
  // Two copies share one identifier; the one that asks (the loaded one) gets its own bundle,
  // whichever was seen first.
  TempDir dir;
  const std::string info =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
    "<string>org.korva.test.Copied</string><key>CFBundleExecutable</key><string>Plug</string></dict></plist>";
  dir.write("First.component/Contents/Info.plist", info);
  dir.write("Second.component/Contents/Info.plist", info);
  // Only Second gets a binary. The folder is made first because copy_file does not create missing
  // parents.
  std::filesystem::create_directories(dir.path() + "/Second.component/Contents/x86_64-linux");
  std::filesystem::copy_file(kBinary, dir.path() + "/Second.component/Contents/x86_64-linux/Plug.so");
  // First is created before Second, so it is the answer while neither is loaded; loading Second
  // then outweighs that order.
  CF<CFBundleRef> first(CFBundleCreate(nullptr, fileURL(dir.path() + "/First.component", true)));
  CF<CFBundleRef> second(CFBundleCreate(nullptr, fileURL(dir.path() + "/Second.component", true)));
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.korva.test.Copied")), first.get()); // none loaded
  ASSERT_TRUE(CFBundleLoadExecutable(second));
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.korva.test.Copied")), second.get());
}

TEST(CFBundle, APlugInLoadedByPathFindsItsOwnBundleByIdentifier)
{
  // Loaded the way a host without CFBundle would: the bundle is found from the loaded binary.
  void* handle = dlopen(kBinary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto findOwn = reinterpret_cast<CFBundleRef (*)()>(dlsym(handle, "TestPlug_FindOwnBundle"));
  ASSERT_NE(findOwn, nullptr);
  CFBundleRef bundle = findOwn();
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(urlPath(CF<CFURLRef>(CFBundleCopyBundleURL(bundle))), realPath(KORVA_TEST_BUNDLE));
  // The host's own lookup gives the same object that the plug-in found, not a second bundle for
  // the folder.
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.korva.test.TestPlug")), bundle);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.korva.test.Nobody")), nullptr);

  // The plug-in and the host share one CoreFoundation: one main run loop.
  auto mainLoop = reinterpret_cast<CFRunLoopRef (*)()>(dlsym(handle, "TestPlug_MainRunLoop"));
  ASSERT_NE(mainLoop, nullptr);
  // A plug-in with a CoreFoundation of its own would have another main loop, and this pointer
  // would differ.
  EXPECT_EQ(mainLoop(), CFRunLoopGetMain());
  // Comes last, as findOwn and mainLoop point into code that may be unmapped from here on.
  dlclose(handle);
}
