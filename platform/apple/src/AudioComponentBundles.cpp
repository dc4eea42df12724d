// Registering component bundles from their Info.plist, loading a bundle's executable when one
// of its components is first opened, and the plug-in folder scan.
#include <AudioToolbox/AudioComponentBundles.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>

#include "BundleInternal.h"
#include "CFObject.h"
#include "ComponentRegistry.h"
#include "Lock.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace apple::cf;

namespace apple::detail
{
namespace
{

// One parsed item of the AudioComponents array, held here until the whole array has proved valid.
struct Entry
{
  AudioComponentDescription desc{};
  std::string name;
  UInt32 version = 0;
  std::string factory;
  // Optional: empty when the item names no entry function, whereas factory must be filled.
  std::string entry;
};

// Registered bundles and the scan. Registering reads Info.plist only and runs no plug-in
// code, so neither lock is ever taken again from inside itself.
struct BundleRegistry
{
  Lock lock;
  // Bundles that registered successfully. Registering one again reports the components listed here
  // and creates no new ones.
  std::map<CFBundleRef, std::vector<AudioComponent>> registered;

  // Guards the scan state and is not held while folders are read; waiting threads sleep on
  // scanDone instead.
  Lock scanLock;
  // The _any variant is needed because the lock is not a std::mutex.
  std::condition_variable_any scanDone;
  // Moves from kNever to kRunning to kDone and not back, so the folders are scanned once per
  // process.
  enum class Scan
  {
    kNever,
    kRunning,
    kDone
  } scan = Scan::kNever;
};

BundleRegistry& bundleRegistry()
{
  static BundleRegistry* r = new BundleRegistry; // lives as long as the process
  return *r;
}

bool fourCharCode(CFTypeRef value, OSType& code)
{
  if (CFGetTypeID(value) != CFStringGetTypeID())
    return false;
  const std::string s = stdString(static_cast<CFStringRef>(value));
  // The length is in bytes: "aufx" passes and "auf" does not. On failure code keeps its old value.
  if (s.size() != 4)
    return false;
  code = FourCC(s);
  return true;
}

// A missing key gives an empty string and leaves bad alone, while a value of another type sets
// bad. Since bad is not reset here, parseEntry tests it after each read.
std::string optionalString(CFDictionaryRef dict, const char* key, bool& bad)
{
  CFTypeRef v = CFDictionaryGetValue(dict, __CFStringMakeConstantString(key));
  if (!v)
    return {};
  if (CFGetTypeID(v) != CFStringGetTypeID())
    bad = true;
  return stdString(static_cast<CFStringRef>(v));
}

// Reads AudioComponents[i]; false with a reason when a key is missing or malformed.
bool parseEntry(CFTypeRef item, size_t i, const std::string& bundleName, Entry& e, std::string& reason)
{
  const std::string where = "AudioComponents[" + std::to_string(i) + "]: ";
  if (CFGetTypeID(item) != CFDictionaryGetTypeID())
    return (reason = where + "not a dictionary"), false;
  const auto dict = static_cast<CFDictionaryRef>(item);
  for (auto [key, field] : {std::pair{"type", &e.desc.componentType}, std::pair{"subtype", &e.desc.componentSubType},
                            std::pair{"manufacturer", &e.desc.componentManufacturer}})
    if (!fourCharCode(CFDictionaryGetValue(dict, __CFStringMakeConstantString(key)), *field))
      return (reason = where + "'" + key + "' must be a four-character string"), false;
  // Optional, with 0 when absent. It is read as 64 bits so that -1 and 4294967296 are refused
  // rather than wrapped when narrowed to UInt32.
  if (CFTypeRef v = CFDictionaryGetValue(dict, CFSTR("version")))
  {
    SInt64 version = 0;
    if (CFGetTypeID(v) != CFNumberGetTypeID() ||
        !CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &version) || version < 0 ||
        version > 0xFFFFFFFFLL)
      return (reason = where + "'version' must be an integer from 0 to 4294967295"), false;
    e.version = static_cast<UInt32>(version);
  }
  bool bad = false;
  e.name = optionalString(dict, "name", bad);
  if (bad)
    return (reason = where + "'name' must be a string"), false;
  // A missing or empty name falls back to the bundle's.
  if (e.name.empty())
    e.name = bundleName;
  e.factory = optionalString(dict, "factoryFunction", bad);
  if (bad || e.factory.empty())
    return (reason = where + "'factoryFunction' must name a function"), false;
  e.entry = optionalString(dict, "entryFunction", bad);
  if (bad)
    return (reason = where + "'entryFunction' must be a string"), false;
  return true;
}

// The target of a symbolic link that leads nowhere; empty for anything else.
std::string danglingLinkTarget(const std::string& path)
{
  struct stat st;
  // lstat looks at the link itself and stat follows it, so a dangling link is one where the first
  // succeeds and the second fails.
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || stat(path.c_str(), &st) == 0)
    return {};
  char target[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), target, sizeof target);
  // readlink writes no terminator, hence the explicit length. If it fails, "?" still tells callers
  // that the link is dangling, as an empty result would not.
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string("?");
}

// Returns the status it was given, so that callers can report and leave in one statement. The
// caller of the public function releases the reason string.
OSStatus fail(OSStatus status, const std::string& reason, CFStringRef* outReason)
{
  if (outReason)
    *outReason = makeString(reason);
  return status;
}

// Writes at most max components but reports the full number. With three components and room for
// two, two are written and the count is 3, so a caller can see that it needs more room.
OSStatus report(const std::vector<AudioComponent>& components, AudioComponent* out, UInt32 max, UInt32* outCount)
{
  for (UInt32 i = 0; out && i < max && i < components.size(); ++i)
    out[i] = components[i];
  if (outCount)
    *outCount = static_cast<UInt32>(components.size());
  return noErr;
}

// Registers all components of a bundle or none. The outputs are cleared first, so an early failure
// leaves a count of 0 and no stale reason.
OSStatus registerBundle(CFURLRef url, AudioComponent* outComponents, UInt32 max, UInt32* outCount,
                        CFStringRef* outReason)
{
  if (outCount)
    *outCount = 0;
  if (outReason)
    *outReason = nullptr;
  if (!url || CFGetTypeID(url) != CFURLGetTypeID())
    return kAudio_ParamError;
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  if (!bundle)
  {
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    const std::string text = stdString(path);
    if (path)
      CFRelease(path);
    const std::string target = danglingLinkTarget(text);
    return fail(kAudioComponentBundleErr_NotABundle,
                text + (target.empty() ? ": not a bundle folder" : ": a link to " + target + ", which is not there"),
                outReason);
  }
  CFRelease(bundle); // the bundle registry keeps it alive
  const std::string path = bundlePath(bundle);

  BundleRegistry& r = bundleRegistry();
  // Held to the end, so two threads cannot both register one bundle. The component registry's lock
  // is taken inside this one; code holding that lock must not call here, or the two could
  // deadlock.
  Guard<Lock> g(r.lock);
  if (auto it = r.registered.find(bundle); it != r.registered.end())
    return report(it->second, outComponents, max, outCount);

  std::string reason;
  if (bundleInfoState(bundle, reason) != InfoPlistState::kRead)
    return fail(kAudioComponentBundleErr_NoInfoPlist, reason, outReason);
  CFTypeRef list = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("AudioComponents"));
  if (CFGetTypeID(list) != CFArrayGetTypeID() || CFArrayGetCount(static_cast<CFArrayRef>(list)) == 0)
    return fail(kAudioComponentBundleErr_NoAudioComponents, path + ": Info.plist has no AudioComponents array",
                outReason);

  // "/x/Foo.component" becomes "Foo.component" and then "Foo". The test for dot > 0 keeps a name
  // that merely starts with a dot from becoming empty.
  std::string bundleName = path.substr(path.rfind('/') + 1);
  if (const size_t dot = bundleName.rfind('.'); dot != std::string::npos && dot > 0)
    bundleName.resize(dot);
  // Everything is parsed before anything is registered. Components cannot be removed again, so a
  // bad third entry found midway would leave the first two behind.
  std::vector<Entry> entries(static_cast<size_t>(CFArrayGetCount(static_cast<CFArrayRef>(list))));
  for (size_t i = 0; i < entries.size(); ++i)
    if (!parseEntry(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list), static_cast<CFIndex>(i)), i, bundleName,
                    entries[i], reason))
      return fail(kAudioComponentBundleErr_InvalidEntry, path + ": " + reason, outReason);

  std::vector<AudioComponent> components;
  for (const Entry& e : entries)
  {
    CFStringRef name = makeString(e.name);
    // The component takes its own reference to the name, so the local one is released below.
    components.push_back(registerBundleComponent(e.desc, name, e.version, bundle, e.factory, e.entry));
    if (name)
      CFRelease(name);
  }
  // Reached on success alone, so a bundle that failed can be registered later, once it has been
  // repaired.
  r.registered.emplace(bundle, components);
  return report(components, outComponents, max, outCount);
}

// AU_PLUGIN_PATH, when not empty, replaces the default folder rather than adding to it. The
// folders are not checked for existence here.
std::vector<std::string> plugInFolders()
{
  std::vector<std::string> folders;
  const char* env = std::getenv("AU_PLUGIN_PATH");
  if (env && *env)
  {
    std::string all(env);
    size_t start = 0;
    for (;;)
    {
      const size_t colon = all.find(':', start);
      // Empty pieces are dropped: "/a::/b" yields "/a" and "/b". The last piece has no colon after
      // it and runs to the end of the string.
      const std::string folder = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!folder.empty())
        folders.push_back(folder);
      if (colon == std::string::npos)
        break;
      start = colon + 1;
    }
    return folders;
  }
  const char* home = std::getenv("HOME");
  // Without HOME the password database supplies the home folder. If that has none either, the list
  // stays empty.
  if (!home || !*home)
  {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (home && *home)
    folders.push_back(std::string(home) + "/.local/lib/audio/components");
  return folders;
}

// Registers every bundle of the folders; those that fail are skipped.
void scanFolders()
{
  for (const std::string& folder : plugInFolders())
  {
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened, such as one that does not exist, is passed over.
    if (!dir)
      continue;
    std::vector<std::string> names;
    while (const dirent* d = readdir(dir))
    {
      const std::string name = d->d_name;
      // The suffix is 10 characters long, so a folder called just ".component" does not count.
      if (name.size() > 10 && name.ends_with(".component"))
        names.push_back(name);
    }
    closedir(dir);
    // readdir gives no fixed order. Sorting makes the registration order within a folder
    // repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
      const std::string path = folder + "/" + name;
      // Folders and dangling links are registered (a dangling link fails with its target).
      struct stat st;
      if (stat(path.c_str(), &st) == 0 ? !S_ISDIR(st.st_mode) : danglingLinkTarget(path).empty())
        continue;
      CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                             static_cast<CFIndex>(path.size()), true);
      registerBundle(url, nullptr, 0, nullptr, nullptr);
      CFRelease(url);
    }
  }
}

// The function a bundle component's Info.plist names, in its bundle's own executable.
void* bundleFunction(CFBundleRef bundle, const std::string& symbol)
{
  CFStringRef name = makeString(symbol);
  void* address = CFBundleGetFunctionPointerForName(bundle, name);
  if (name)
    CFRelease(name);
  return address;
}

} // namespace

// The first caller scans on its own thread, callers arriving meanwhile wait for it, and later ones
// return at once. Nothing in the scan may call this function, since it would wait for itself.
void ensureScanned()
{
  BundleRegistry& r = bundleRegistry();
  {
    UniqueGuard<Lock> g(r.scanLock);
    r.scanDone.wait(g, [&] { return r.scan != BundleRegistry::Scan::kRunning; });
    if (r.scan == BundleRegistry::Scan::kDone)
      return;
    r.scan = BundleRegistry::Scan::kRunning;
  }
  scanFolders();
  // The state changes under the lock, so a waiter cannot test it, miss the notification and sleep
  // on.
  UniqueGuard<Lock> g(r.scanLock);
  r.scan = BundleRegistry::Scan::kDone;
  r.scanDone.notify_all();
}

// Fills in the component's function addresses on first use. The reason is optional; openInstance
// passes null. The component must already have been checked with isRegistered, as its fields are
// read at once.
OSStatus loadBundleComponent(AudioComponent component, std::string* reason)
{
  // Components without a bundle got their factory at registration. For the others, a factory that
  // is set means loading has finished.
  if (!component->bundle || component->factory.load(std::memory_order_acquire))
    return noErr;
  // Two threads may both get here: the bundle loads once, and both store the same addresses.
  const std::string path = bundlePath(component->bundle);
  CFErrorRef error = nullptr;
  if (!CFBundleLoadExecutableAndReturnError(component->bundle, &error))
  {
    CFStringRef text = CFErrorCopyDescription(error);
    if (reason)
      *reason = path + ": cannot load the executable: " + stdString(text);
    if (text)
      CFRelease(text);
    if (error)
      CFRelease(error);
    return kAudioComponentBundleErr_NotLoadable;
  }
  void* factory = bundleFunction(component->bundle, component->factoryFunction);
  void* entry =
    component->entryFunction.empty() ? nullptr : bundleFunction(component->bundle, component->entryFunction);
  // An entry function that is named but absent fails the load even if the factory was found.
  // Nothing has been stored yet, so a later call tries again.
  if (!factory || (!component->entryFunction.empty() && !entry))
  {
    if (reason)
      *reason = path + ": the executable does not export '" +
                (factory ? component->entryFunction : component->factoryFunction) + "'";
    return kAudioComponentBundleErr_MissingSymbol;
  }
  // The entry goes first and the factory last, with release order, because a set factory is the
  // sign that both are ready. Swapped, another thread could see the factory and miss the entry.
  component->entry.store(reinterpret_cast<ComponentRoutineUPP>(entry));
  component->factory.store(reinterpret_cast<AudioComponentFactoryFunction>(factory), std::memory_order_release);
  return noErr;
}

} // namespace apple::detail

using namespace apple::detail;

extern "C" {

OSStatus AudioComponentRegisterBundle(CFURLRef inBundleURL, AudioComponent* outComponents, UInt32 inMaxComponents,
                                      UInt32* outNumComponents, CFStringRef* outReason)
{
  return registerBundle(inBundleURL, outComponents, inMaxComponents, outNumComponents, outReason);
}

OSStatus AudioComponentLoadBundle(AudioComponent inComponent, CFStringRef* outReason)
{
  if (outReason)
    *outReason = nullptr;
  // Must come before loadBundleComponent, which reads the component's fields without checking the
  // handle.
  if (!isRegistered(inComponent))
    return kAudio_ParamError;
  std::string reason;
  const OSStatus status = loadBundleComponent(inComponent, &reason);
  return status == noErr ? noErr : fail(status, reason, outReason);
}

// Builds a new array on each call, so changes to the environment show up. The caller releases it.
CFArrayRef AudioComponentCopyPlugInFolders(void)
{
  CFMutableArrayRef folders = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const std::string& folder : plugInFolders())
  {
    if (CFStringRef s = makeString(folder))
    {
      CFArrayAppendValue(folders, s);
      // The array's callbacks retain the string on append, so the local reference is given up
      // here.
      CFRelease(s);
    }
  }
  return folders;
}

} // extern "C"
