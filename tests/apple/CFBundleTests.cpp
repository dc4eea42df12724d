// CFBundle on the test plug-in bundle (built by the test target) and on broken bundles:
// info dictionary, resources, loading, symbols and finding a bundle by identifier.
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include "TestPlugProbe.h"
#include "TestSupport.h"

#include <dlfcn.h>
#include <filesystem>

using namespace korva::test;

namespace {

// The tests open the plug-in bundle at KORVA_TEST_BUNDLE, or small bundles written into a
// temporary folder, and compare what CoreFoundation reports with paths, symbols and error codes
// known in advance. Bundles returned by CFBundleCreate are held in CF handles, which own that
// reference. ASSERT guards a pointer that later lines use, while EXPECT lets the remaining checks
// go on. The last test differs in its order: it loads the binary with dlopen first and reaches the
// bundle from inside the plug-in.
CF<CFBundleRef> testBundle() { return CF<CFBundleRef>(CFBundleCreate(nullptr, fileURL(KORVA_TEST_BUNDLE, true))); }

// The same file that CFBundleCopyExecutableURL is expected to name, spelled from the unresolved
// bundle path because dlopen takes it directly.
const std::string kBinary = std::string(KORVA_TEST_BUNDLE) + "/Contents/x86_64-linux/TestPlug.so";

}  // namespace

TEST(CFBundle, ReadsTheInfoDictionaryAndLocations) {
  CF<CFBundleRef> bundle = testBundle();
  ASSERT_NE(bundle.get(), nullptr);
  EXPECT_EQ(text(CFBundleGetIdentifier(bundle)), "org.korva.test.TestPlug");
  EXPECT_EQ(text(static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleExecutableKey))),
            "TestPlug");
  // Checks the type of the parsed value alone, so entries inside AudioComponents can change
  // without touching this test.
  EXPECT_EQ(CFGetTypeID(CFDictionaryGetValue(CFBundleGetInfoDictionary(bundle), CFSTR("AudioComponents"))),
            CFArrayGetTypeID());
  // Expected locations start from realPath, since the bundle reports its resolved folder rather
  // than the spelling it was opened with.
  const std::string root = realPath(KORVA_TEST_BUNDLE);
  EXPECT_EQ(urlPath(CF<CFURLRef>(CFBundleCopyBundleURL(bundle))), root);
  EXPECT_EQ(urlPath(CF<CFURLRef>(CFBundleCopyExecutableURL(bundle))), root + "/Contents/x86_64-linux/TestPlug.so");
  EXPECT_EQ(urlPath(CF<CFURLRef>(CFBundleCopyResourcesDirectoryURL(bundle))), root + "/Contents/Resources");
}

TEST(CFBundle, FindsResourcesByNameTypeAndFolder) {
  CF<CFBundleRef> bundle = testBundle();
  const std::string resources = realPath(KORVA_TEST_BUNDLE) + "/Contents/Resources/";
  struct Case {
    const char* name;
    const char* type;
    const char* subDir;
    const char* expected;  // relative to Resources, or nullptr
  };
  // The second and third rows show that the extension may be part of the name or carry a leading
  // dot. Both knob rows ask for the same file: it is found with "images" given and not without it,
  // so the search does not descend into subfolders by itself. An empty name matches nothing, even
  // with a valid type.
  const Case cases[] = {
      {"greeting", "txt", nullptr, "greeting.txt"},
      {"greeting.txt", nullptr, nullptr, "greeting.txt"},
      {"greeting", ".txt", nullptr, "greeting.txt"},
      {"knob", "png", "images", "images/knob.png"},
      {"knob", "png", nullptr, nullptr},
      {"greeting", "png", nullptr, nullptr},
      {"missing", "txt", nullptr, nullptr},
      {"", "txt", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "." + (c.type ? c.type : ""));
    // The temporary strings made by str live until the end of this full expression, so the raw
    // pointers taken with get() stay valid during the call.
    CF<CFURLRef> url(CFBundleCopyResourceURL(bundle, str(c.name), c.type ? str(c.type).get() : nullptr,
                                             c.subDir ? str(c.subDir).get() : nullptr));
    if (!c.expected) {
      EXPECT_EQ(url.get(), nullptr);
    } else {
      ASSERT_NE(url.get(), nullptr);
      EXPECT_EQ(urlPath(url), resources + c.expected);
    }
  }
}

TEST(CFBundle, IsUniquePerFolder) {
  // This handle stays alive through the comparisons, so the two later creations can return the
  // existing object. Pointer equality is meant here, not CFEqual: "/./" and a symbolic link under
  // another name must both lead to one bundle.
  CF<CFBundleRef> a = testBundle();
  CF<CFBundleRef> b(CFBundleCreate(nullptr, fileURL(std::string(KORVA_TEST_BUNDLE) + "/./", true)));
  TempDir dir;
  const std::string link = dir.path() + "/Alias.component";
  std::filesystem::create_directory_symlink(KORVA_TEST_BUNDLE, link);
  CF<CFBundleRef> c(CFBundleCreate(nullptr, fileURL(link, true)));
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a.get(), c.get());
}

TEST(CFBundle, RefusesWhatIsNotAFolderAndToleratesAMissingInfoPlist) {
  TempDir dir;
  const std::string file = dir.write("file.component", "x");
  // These three calls must return null, which leaves no reference to release and needs no CF
  // handle.
  EXPECT_EQ(CFBundleCreate(nullptr, fileURL(file, true)), nullptr);
  EXPECT_EQ(CFBundleCreate(nullptr, fileURL(dir.path() + "/missing.component", true)), nullptr);
  EXPECT_EQ(CFBundleCreate(nullptr, nullptr), nullptr);

  // Gives the bundle a resource but no Info.plist. Creation must still succeed, with no
  // identifier, no dictionary entries and no executable name to look up, while the resource search
  // keeps working because it depends on the folder alone.
  dir.write("Bare.component/Contents/Resources/r.txt", "r");
  CF<CFBundleRef> bare(CFBundleCreate(nullptr, fileURL(dir.path() + "/Bare.component", true)));
  ASSERT_NE(bare.get(), nullptr);
  EXPECT_EQ(CFBundleGetIdentifier(bare), nullptr);
  EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(bare)), 0);
  EXPECT_EQ(CFBundleCopyExecutableURL(bare), nullptr);
  EXPECT_NE(CF<CFURLRef>(CFBundleCopyResourceURL(bare, CFSTR("r"), CFSTR("txt"), nullptr)).get(), nullptr);
}

TEST(CFBundle, LoadsTheExecutableAndFindsOnlyItsOwnSymbols) {
  CF<CFBundleRef> bundle = testBundle();
  ASSERT_TRUE(CFBundleLoadExecutable(bundle));
  EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle));
  // The lookup returns an untyped pointer, so the cast must match the signature the plug-in was
  // built with.
  auto probe = reinterpret_cast<TestPlugProbeFunction>(CFBundleGetFunctionPointerForName(bundle, CFSTR("TestPlug_Probe")));
  ASSERT_NE(probe, nullptr);
  EXPECT_NE(probe(), nullptr);
  // Data symbols have their own lookup call. The result points into the loaded binary and is read
  // in place, not released.
  auto magic = static_cast<const int*>(CFBundleGetDataPointerForName(bundle, CFSTR("TestPlug_Magic")));
  ASSERT_NE(magic, nullptr);
  EXPECT_EQ(*magic, 0x4B52);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("TestPlug_Missing")), nullptr);
  // Defined by the executable's dependencies, not by it.
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("malloc")), nullptr);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("CFRetain")), nullptr);
}

TEST(CFBundle, LoadFailuresComeWithTheirReason) {
  TempDir dir;
  const std::string info =
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>Plug</string></dict></plist>";
  // Both bundles name "Plug" as their executable. The first has no such file, and the second has
  // text at the place where the binary is expected, so one fails on finding the file and the other
  // on loading it.
  dir.write("Missing.component/Contents/Info.plist", info);
  dir.write("Garbage.component/Contents/Info.plist", info);
  dir.write("Garbage.component/Contents/x86_64-linux/Plug.so", "not an ELF file, just text that is long enough");
  struct Case {
    const char* bundle;
    CFIndex code;
    const char* inDescription;
  };
  const Case cases[] = {{"Missing.component", 4, "no such file"}, {"Garbage.component", 3587, "Plug.so"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundle);
    CF<CFBundleRef> bundle(CFBundleCreate(nullptr, fileURL(dir.path() + "/" + c.bundle, true)));
    ASSERT_NE(bundle.get(), nullptr);
    // Declared inside the loop so that each case starts with an empty handle; out() lets the call
    // store an error that the handle then owns.
    CF<CFErrorRef> error;
    EXPECT_FALSE(CFBundleLoadExecutableAndReturnError(bundle, error.out()));
    ASSERT_NE(error.get(), nullptr);
    EXPECT_EQ(CFErrorGetCode(error), c.code);
    EXPECT_NE(text(CF<CFStringRef>(CFErrorCopyDescription(error))).find(c.inDescription), std::string::npos);
    // A failed load must leave the bundle unloaded, and a later symbol lookup must return null
    // rather than crash.
    EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle));
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("Anything")), nullptr);
  }
}

TEST(CFBundle, APlugInLoadedByPathFindsItsOwnBundleByIdentifier) {
  // Loaded the way a host without CFBundle would: the bundle is found from the loaded binary.
  void* handle = dlopen(kBinary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto findOwn = reinterpret_cast<CFBundleRef (*)()>(dlsym(handle, "TestPlug_FindOwnBundle"));
  ASSERT_NE(findOwn, nullptr);
  // Kept as a plain pointer because the test takes no ownership of it; the lookup by identifier
  // below must return this same object.
  CFBundleRef bundle = findOwn();
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(urlPath(CF<CFURLRef>(CFBundleCopyBundleURL(bundle))), realPath(KORVA_TEST_BUNDLE));
  EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle));
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.korva.test.TestPlug")), bundle);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.korva.test.Nobody")), nullptr);

  // The plug-in and the host share one CoreFoundation: one main run loop.
  auto mainLoop = reinterpret_cast<CFRunLoopRef (*)()>(dlsym(handle, "TestPlug_MainRunLoop"));
  ASSERT_NE(mainLoop, nullptr);
  EXPECT_EQ(mainLoop(), CFRunLoopGetMain());
  // Closing comes last because findOwn and mainLoop are addresses inside the library and may be
  // called only while it is loaded.
  dlclose(handle);
}
