/*
 * Turns a bundle path or a type:subtype:manufacturer triple into a loaded component. findComponent
 * picks the route: a folder goes straight to registerBundle, while a triple goes through
 * defaultPlugInFolders and scanFolders, which registers the bundles it finds and then works out
 * which components are hidden. Folder order and sorted names decide who wins a clash, so both must
 * stay stable. A bundle that will not register throws Error when named directly, but in a scan it
 * is recorded and the scan goes on. findComponent loads an executable last, once one component is
 * chosen.
 */
#include "core/Component.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <tuple>

#include <AudioToolbox/AudioComponentBundles.h>

#include "core/CF.h"
#include "core/Errors.h"

namespace auhost
{

namespace
{

bool isDirectory(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/** A folder, or a link that leads nowhere: registering it says which. */
bool isBundleCandidate(const std::string& path)
{
  // stat follows links and lstat does not, so the second call is reached only when the target
  // cannot be examined. A link to a plain file passes stat and is turned down by the folder test;
  // a link to a removed folder fails stat and is kept for the scan to report.
  struct stat st;
  if (stat(path.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode);
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Flags and mask are left out, so a description built from three typed codes with zero flags
// matches a component whatever its flags.
bool sameDescription(const AudioComponentDescription& a, const AudioComponentDescription& b)
{
  return a.componentType == b.componentType && a.componentSubType == b.componentSubType &&
         a.componentManufacturer == b.componentManufacturer;
}

std::string tripleText(const AudioComponentDescription& desc)
{
  return fourCCText(desc.componentType) + ":" + fourCCText(desc.componentSubType) + ":" +
         fourCCText(desc.componentManufacturer);
}

/** Every component that an earlier one of the list hides. The same component twice (one
 *  bundle reached by two links) hides nothing. */
std::vector<Shadowed> shadowedComponents(const std::vector<ComponentEntry>& components)
{
  std::vector<Shadowed> shadowed;
  // Points into `components`, which must not grow or move while this runs. try_emplace keeps the
  // first entry for a triple, so with different components in bundles A, B and C sharing one
  // triple, both B and C are reported as hidden by A, not C by B.
  std::map<std::tuple<OSType, OSType, OSType>, const ComponentEntry*> first;
  for (const ComponentEntry& e : components)
  {
    const auto [it, isFirst] =
      first.try_emplace({e.desc.componentType, e.desc.componentSubType, e.desc.componentManufacturer}, &e);
    if (!isFirst && it->second->component != e.component)
      shadowed.push_back({e.desc, it->second->bundlePath, e.bundlePath});
  }
  return shadowed;
}

/** Loads the component's executable now, so that a bundle that cannot be loaded is named
 *  with the reason. */
void load(const ComponentEntry& entry)
{
  CFStringRef reasonRef = nullptr;
  const OSStatus status = AudioComponentLoadBundle(entry.component, &reasonRef);
  // Takes ownership before the status test, so the string is released on the throwing path as
  // well.
  const CFRef<CFStringRef> reason(reasonRef);
  if (status != noErr)
    throw Error((reason ? toString(reason.get()) : entry.bundlePath) + " (status " + statusText(status) + ")");
}

std::string stringValue(CFDictionaryRef dict, const char* key)
{
  return toString(static_cast<CFStringRef>(typedValue(dict, key, CFStringGetTypeID())));
}

/** The AudioComponents entries of the bundle's Info.plist, in order. */
std::vector<CFDictionaryRef> infoEntries(CFBundleRef bundle)
{
  // The dictionaries are borrowed from the bundle, so the caller must keep it alive while using
  // them.
  std::vector<CFDictionaryRef> entries;
  const CFRef<CFStringRef> key = makeString("AudioComponents");
  CFTypeRef list = CFBundleGetValueForInfoDictionaryKey(bundle, key.get());
  if (!list || CFGetTypeID(list) != CFArrayGetTypeID())
    return entries;
  const auto array = static_cast<CFArrayRef>(list);
  for (CFIndex i = 0; i < CFArrayGetCount(array); ++i)
  {
    CFTypeRef item = CFArrayGetValueAtIndex(array, i);
    // An item that is no dictionary still takes a slot: registerBundle pairs entry i with
    // component i, and dropping one would give later components the wrong function names. A
    // dictionary, a string and a dictionary become dictionary, null, dictionary.
    entries.push_back(CFGetTypeID(item) == CFDictionaryGetTypeID() ? static_cast<CFDictionaryRef>(item) : nullptr);
  }
  return entries;
}

std::optional<UInt32> parseFourCC(const std::string& text)
{
  if (text.size() != 4)
    return std::nullopt;
  return FourCC(text);
}

} // namespace

std::vector<ComponentEntry> registerBundle(const std::string& path)
{
  const CFRef<CFURLRef> url = makeFileURL(path, true);
  if (!url)
    throw Error("not a bundle path: '" + path + "'");
  UInt32 count = 0;
  CFStringRef reasonRef = nullptr;
  // Called twice: without a buffer to learn the count and the reason for a failure, then with a
  // vector of that size to fetch the handles.
  OSStatus status = AudioComponentRegisterBundle(url.get(), nullptr, 0, &count, &reasonRef);
  const CFRef<CFStringRef> reason(reasonRef);
  if (status != noErr)
    throw Error((reason ? toString(reason.get()) : path) + " (status " + statusText(status) + ")");

  std::vector<AudioComponent> components(count);
  check(AudioComponentRegisterBundle(url.get(), components.data(), count, &count, nullptr), "registering " + path);

  // The bundle is registered, so it is in the platform's bundle registry: this gets that object.
  const CFRef<CFBundleRef> bundle(CFBundleCreate(kCFAllocatorDefault, url.get()));
  const std::vector<CFDictionaryRef> info = bundle ? infoEntries(bundle.get()) : std::vector<CFDictionaryRef>{};
  const CFRef<CFURLRef> realURL(bundle ? CFBundleCopyBundleURL(bundle.get()) : nullptr);
  const CFRef<CFStringRef> realPath(realURL ? CFURLCopyFileSystemPath(realURL.get(), kCFURLPOSIXPathStyle) : nullptr);

  std::vector<ComponentEntry> entries;
  for (size_t i = 0; i < components.size(); ++i)
  {
    ComponentEntry e;
    e.component = components[i];
    AudioComponentGetDescription(e.component, &e.desc);
    CFStringRef name = nullptr;
    if (AudioComponentCopyName(e.component, &name) == noErr)
    {
      e.name = toString(name);
      CFRelease(name);
    }
    AudioComponentGetVersion(e.component, &e.version);
    e.bundlePath = realPath ? toString(realPath.get()) : path;
    if (i < info.size() && info[i])
    {
      e.factoryFunction = stringValue(info[i], "factoryFunction");
      e.entryFunction = stringValue(info[i], "entryFunction");
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<std::string> defaultPlugInFolders()
{
  std::vector<std::string> folders;
  const CFRef<CFArrayRef> list(AudioComponentCopyPlugInFolders());
  for (CFIndex i = 0; list && i < CFArrayGetCount(list.get()); ++i)
    folders.push_back(toString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(list.get(), i))));
  return folders;
}

ScanResult scanFolders(const std::vector<std::string>& folders)
{
  ScanResult result;
  for (const std::string& folder : folders)
  {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
    {
      // A missing folder is expected in a search path and stays silent. errno is read at once
      // because a later call may overwrite it.
      if (const int error = errno; error != ENOENT && error != ENOTDIR)
        result.folderFailures.push_back({folder, std::strerror(error)});
      continue;
    }
    std::vector<std::string> names;
    while (const dirent* d = readdir(dir))
    {
      const std::string name = d->d_name;
      // The suffix is ten characters long, so the size test drops an entry called just
      // `.component`.
      if (name.size() > 10 && name.ends_with(".component"))
        names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order. Sorting by byte value makes the winner of a clash repeatable;
    // capitals come first, so Zed.component precedes amp.component.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
      const std::string path = folder + "/" + name;
      if (!isBundleCandidate(path))
        continue;
      const CFRef<CFURLRef> url = makeFileURL(path, true);
      CFStringRef reasonRef = nullptr;
      // registerBundle throws on failure, which would end the whole scan, so this call tries the
      // bundle first and turns a refusal into a record.
      const OSStatus status = AudioComponentRegisterBundle(url.get(), nullptr, 0, nullptr, &reasonRef);
      const CFRef<CFStringRef> reason(reasonRef);
      if (status != noErr)
      {
        result.failures.push_back({path, status, toString(reason.get())});
        continue;
      }
      for (ComponentEntry& e : registerBundle(path))
        result.components.push_back(std::move(e));
    }
  }
  result.shadowed = shadowedComponents(result.components);
  return result;
}

std::string shadowedText(const Shadowed& s)
{
  if (s.usedPath == s.ignoredPath)
    return tripleText(s.desc) + " is listed twice in " + s.usedPath + "; using its first entry";
  return tripleText(s.desc) + " is in both " + s.usedPath + " and " + s.ignoredPath + "; using " + s.usedPath +
         ", the first in search order";
}

ComponentEntry findComponent(const std::string& bundleOrTriple)
{
  if (isDirectory(bundleOrTriple))
  {
    std::vector<ComponentEntry> entries = registerBundle(bundleOrTriple);
    if (entries.empty())
      throw Error(bundleOrTriple + ": the bundle lists no components");
    load(entries.front());
    return std::move(entries.front());
  }

  // type:subtype:manufacturer
  const size_t a = bundleOrTriple.find(':');
  // For aufx:Xmpl:Acme, a is 4 and b is 9, giving three pieces of four characters. Without a first
  // colon, b is npos too. A piece of another length, such as the last one of aufx:Xmpl:Acme:x,
  // makes parseFourCC return nullopt and leads to the `no such bundle` error.
  const size_t b = a == std::string::npos ? a : bundleOrTriple.find(':', a + 1);
  if (b != std::string::npos)
  {
    const auto type = parseFourCC(bundleOrTriple.substr(0, a));
    const auto subtype = parseFourCC(bundleOrTriple.substr(a + 1, b - a - 1));
    const auto manufacturer = parseFourCC(bundleOrTriple.substr(b + 1));
    if (type && subtype && manufacturer)
    {
      const std::vector<std::string> folders = defaultPlugInFolders();
      ScanResult scan = scanFolders(folders);
      const AudioComponentDescription wanted{*type, *subtype, *manufacturer, 0, 0};
      for (ComponentEntry& e : scan.components)
        if (sameDescription(e.desc, wanted))
        {
          // The warnings go out before load, so they are seen even if loading throws. A failed
          // load does not fall back to a hidden component.
          for (const Shadowed& s : scan.shadowed)
            if (sameDescription(s.desc, wanted))
              std::fprintf(stderr, "auhost: warning: %s\n", shadowedText(s).c_str());
          load(e);
          return std::move(e);
        }
      std::string where;
      for (const std::string& f : folders)
        where += (where.empty() ? "" : ":") + f;
      std::string unread;
      for (const FolderFailure& f : scan.folderFailures)
        unread += "; cannot read " + f.path + ": " + f.reason;
      throw Error("no component " + bundleOrTriple + " in the plug-in folders (" + where + ")" + unread);
    }
  }
  throw Error("no such bundle: '" + bundleOrTriple + "'");
}

void* bundleFunction(const ComponentEntry& entry, const std::string& name)
{
  if (name.empty())
    return nullptr;
  // The lookup below loads the bundle's executable if it is not loaded yet. The pointer it returns
  // carries no ownership and is good only while that code stays loaded.
  const CFRef<CFURLRef> url = makeFileURL(entry.bundlePath, true);
  const CFRef<CFBundleRef> bundle(CFBundleCreate(kCFAllocatorDefault, url.get()));
  if (!bundle)
    return nullptr;
  const CFRef<CFStringRef> symbol = makeString(name);
  return CFBundleGetFunctionPointerForName(bundle.get(), symbol.get());
}

std::string descriptionText(const AudioComponentDescription& desc)
{
  return fourCCText(desc.componentType) + " " + fourCCText(desc.componentSubType) + " " +
         fourCCText(desc.componentManufacturer);
}

} // namespace auhost
