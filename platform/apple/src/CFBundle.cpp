// CFBundle: folders with Contents/Info.plist, a Linux executable under
// Contents/x86_64-linux/ and Contents/Resources/, kept in a process-wide registry.
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFPropertyList.h>

#include "BundleInternal.h"
#include "CFObject.h"
#include "ElfImage.h"
#include "Lock.h"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

using namespace apple::cf;
using apple::detail::Lock;

namespace
{

// Used both to build an executable's path and to split a loaded binary's path back into its bundle
// folder.
constexpr const char* kBinaryFolder = "/Contents/x86_64-linux/";
constexpr long kNoSuchFileCode = 4;               // NSFileNoSuchFileError
constexpr long kExecutableNotLoadableCode = 3584; // NSExecutableNotLoadableError
constexpr long kExecutableLoadCode = 3587;        // NSExecutableLoadError

// Compared with loadingThread to recognise a load that re-enters itself on the same thread.
pid_t threadID() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool isDirectory(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Resolving links gives each folder a single spelling, which the registry uses as its key. Failure
// gives an empty string.
std::string realPath(const std::string& path)
{
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string urlPath(CFURLRef url)
{
  UInt8 buffer[PATH_MAX];
  return CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer) ? reinterpret_cast<char*>(buffer)
                                                                            : std::string();
}

CFURLRef fileURL(const std::string& path, bool isDirectory)
{
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                 static_cast<CFIndex>(path.size()), isDirectory);
}

// Takes the place of an Info.plist that could not be read, so a bundle's info is still a
// dictionary and lookups need no special case.
CFDictionaryRef emptyDictionary()
{
  return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                            &kCFTypeDictionaryValueCallBacks);
}

// An Info.plist holds a few kilobytes, and one listing hundreds of components stays far
// below this; a larger file is no Info.plist and is not read into memory.
constexpr off_t kMaxInfoPlistBytes = 1 << 20;

const char* fileKind(mode_t mode)
{
  if (S_ISDIR(mode))
    return "a folder";
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "a device";
  if (S_ISSOCK(mode))
    return "a socket";
  return "something else";
}

// The bytes of the Info.plist at `file` (links followed); false with the state and the reason.
// Only a regular file of at most kMaxInfoPlistBytes is read: a folder, a FIFO or a device is
// refused without waiting for a writer or reading without end.
bool readInfoBytes(const std::string& file, std::vector<char>& bytes, apple::detail::InfoPlistState& state,
                   std::string& reason)
{
  // Assumed until shown otherwise: a missing file changes it below, and readInfo sets kRead after
  // parsing succeeds.
  state = apple::detail::InfoPlistState::kUnreadable;
  // O_NONBLOCK lets the open of a FIFO return with no writer present, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The type can then be checked on the descriptor.
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
  {
    // Saved at once, since building the message could change errno.
    const int error = errno;
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist either.
    if (error == ENOENT || error == ENOTDIR)
    {
      state = apple::detail::InfoPlistState::kMissing;
      reason = file + ": no such file";
    }
    else
      reason = file + ": " + std::strerror(error);
    return false;
  }
  struct stat st;
  // Checking the open descriptor rather than the path means the file tested is the one read, even
  // if the path is replaced meanwhile. A size of exactly 1048576 bytes passes; one more is
  // refused.
  if (fstat(fd, &st) != 0)
    reason = file + ": " + std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    reason = file + ": " + fileKind(st.st_mode) + ", not a file";
  else if (st.st_size > kMaxInfoPlistBytes)
    reason = file + ": " + std::to_string(st.st_size) + " bytes, too large for an Info.plist";
  else
  {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size())
    {
      // A read may deliver less than asked: 5000 bytes can arrive as 4096 and then 904. An
      // interrupted call is simply repeated.
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n > 0)
        got += static_cast<size_t>(n);
      else if (n == 0)
        break; // cut short since fstat: parsing says what is wrong
      else if (errno != EINTR)
      {
        reason = file + ": " + std::strerror(errno);
        break;
      }
    }
    // Drops the zero-filled tail when fewer bytes arrived than fstat promised.
    bytes.resize(got);
  }
  close(fd);
  // The reason doubles as the failure flag, so it must be empty on entry. An empty file counts as
  // success here and is left to the parser.
  return reason.empty();
}

// Reads an Info.plist; a dictionary or NULL with the state and reason.
CFDictionaryRef readInfo(const std::string& file, apple::detail::InfoPlistState& state, std::string& reason)
{
  std::vector<char> bytes;
  if (!readInfoBytes(file, bytes, state, reason))
    return nullptr;
  CFDataRef data =
    CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size()));
  CFErrorRef error = nullptr;
  CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, &error);
  CFRelease(data);
  // A well-formed list with another root, such as an array, falls through with no error set and is
  // reported as not a dictionary.
  if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID())
  {
    state = apple::detail::InfoPlistState::kRead;
    return static_cast<CFDictionaryRef>(plist);
  }
  state = apple::detail::InfoPlistState::kUnreadable;
  if (error)
  {
    CFStringRef description = CFErrorCopyDescription(error);
    reason = file + ": " + stdString(description);
    CFRelease(description);
    CFRelease(error);
  }
  else
  {
    reason = file + ": not a dictionary";
  }
  if (plist)
    CFRelease(plist);
  return nullptr;
}

} // namespace

// One bundle folder: the constructor reads its Info.plist and works out the executable's path, and
// a failed read is recorded rather than making construction fail. After that only the loading
// fields at the end change, so the rest can be read without the lock.
struct __CFBundle final : Object
{
  static constexpr CFTypeID kTypeID = kBundleTypeID;

  explicit __CFBundle(const std::string& folder)
    : Object(kTypeID)
    , path(folder)
    , url(fileURL(folder, true))
  {
    // Done in the body because infoState and infoReason are declared after info; in the
    // initialiser list, their own initialisation would come later and wipe out the result.
    info = readInfo(folder + "/Contents/Info.plist", infoState, infoReason);
    if (!info)
      info = emptyDictionary();
    const void* id = CFDictionaryGetValue(info, CFSTR("CFBundleIdentifier"));
    // An identifier that is not a string counts as none, and the search by identifier then passes
    // over this bundle.
    identifier = CFGetTypeID(id) == CFStringGetTypeID() ? static_cast<CFStringRef>(id) : nullptr;
    std::string name = stdString(static_cast<CFStringRef>(CFDictionaryGetValue(info, CFSTR("CFBundleExecutable"))));
    if (name.empty())
    {
      // Without CFBundleExecutable the folder name is used, less its extension:
      // /a/Reverb.component gives Reverb and so
      // /a/Reverb.component/Contents/x86_64-linux/Reverb.so. Requiring dot > 0 keeps a name like
      // .hidden whole.
      name = folder.substr(folder.rfind('/') + 1);
      if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    }
    executablePath = folder + kBinaryFolder + name + ".so";
  }
  ~__CFBundle() override
  {
    // The identifier is not released here, since it is borrowed from info.
    CFRelease(url);
    CFRelease(info);
  }

  const std::string path; // real path of the folder
  const CFURLRef url;
  CFDictionaryRef info;
  apple::detail::InfoPlistState infoState = apple::detail::InfoPlistState::kMissing;
  std::string infoReason;
  CFStringRef identifier; // owned by info
  std::string executablePath;

  // Loading, guarded by the registry lock.
  void* handle = nullptr;
  // True while one thread is inside the load with the lock released; loadingThread has meaning
  // only then.
  bool loading = false;
  pid_t loadingThread = 0;
};

namespace
{

// Bundles are added and not removed, so the pointers handed out under the Get rule stay good. The
// vector keeps registration order for the search by identifier; the map finds a bundle by its real
// folder path.
struct Bundles
{
  Lock lock;
  std::condition_variable_any loadDone;
  std::vector<__CFBundle*> all; // each holds the registry's reference
  std::unordered_map<std::string, __CFBundle*> byPath;
};

Bundles& bundles()
{
  // Not destroyed at exit, so calls made from late static destructors still find it.
  static Bundles* b = new Bundles; // lives as long as the process
  return *b;
}

// The registered bundle for a real folder path, creating it when new (Get rule).
__CFBundle* bundleForFolder(const std::string& folder)
{
  Bundles& b = bundles();
  {
    apple::detail::Guard<Lock> g(b.lock);
    if (auto it = b.byPath.find(folder); it != b.byPath.end())
      return it->second;
  }
  auto* fresh = new __CFBundle(folder); // reads Info.plist outside the lock
  apple::detail::Guard<Lock> g(b.lock);
  // Another thread may have registered the same folder while the plist was being read. The first
  // one in wins and the fresh object is dropped, keeping one bundle per folder.
  if (auto it = b.byPath.find(folder); it != b.byPath.end())
  {
    CFRelease(ref<CFBundleRef>(fresh));
    return it->second;
  }
  b.all.push_back(fresh);
  b.byPath.emplace(folder, fresh);
  return fresh;
}

// The link map a dlopen handle stands for.
const link_map* linkMapOf(void* handle)
{
  link_map* map = nullptr;
  return dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

// A function the bundle's own executable defines (not one of its dependencies).
void* ownSymbol(__CFBundle* bundle, CFStringRef name)
{
  // Loads on demand, so asking for a symbol can run the executable's initialisers.
  if (!CFBundleLoadExecutable(ref<CFBundleRef>(bundle)))
    return nullptr;
  const std::string symbol = stdString(name);
  if (symbol.empty())
    return nullptr;
  void* handle;
  {
    apple::detail::Guard<Lock> g(bundles().lock);
    handle = bundle->handle;
  }
  void* address = dlsym(handle, symbol.c_str());
  if (!address)
    return nullptr;
  Dl_info info;
  link_map* map = nullptr;
  // dlsym on a handle also searches the dependencies. Comparing the link map that contains the
  // address with the handle's own rejects a symbol found in one of them.
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || map != linkMapOf(handle))
    return nullptr;
  return address;
}

int collectComponentBinaries(dl_phdr_info* info, size_t, void* out)
{
  const std::string name = info->dlpi_name ? info->dlpi_name : "";
  const size_t at = name.find(kBinaryFolder);
  // For /p/Reverb.component/Contents/x86_64-linux/Reverb.so the part before the marker is
  // /p/Reverb.component, so it is collected; the same layout in a folder with another extension is
  // not.
  if (at != std::string::npos && std::string_view(name).substr(0, at).ends_with(".component"))
    static_cast<std::vector<std::string>*>(out)->push_back(name);
  // Zero tells dl_iterate_phdr to go on to the next object.
  return 0;
}

} // namespace

namespace apple::detail
{

InfoPlistState bundleInfoState(CFBundleRef bundle, std::string& reason)
{
  __CFBundle* b = as<__CFBundle>(bundle);
  // For something that is not a bundle, reason is left as the caller passed it.
  if (!b)
    return InfoPlistState::kMissing;
  reason = b->infoReason;
  return b->infoState;
}

std::string bundlePath(CFBundleRef bundle)
{
  __CFBundle* b = as<__CFBundle>(bundle);
  return b ? b->path : std::string();
}

} // namespace apple::detail

extern "C" {

const CFStringRef kCFBundleInfoDictionaryVersionKey = CFSTR("CFBundleInfoDictionaryVersion");
const CFStringRef kCFBundleExecutableKey = CFSTR("CFBundleExecutable");
const CFStringRef kCFBundleIdentifierKey = CFSTR("CFBundleIdentifier");
const CFStringRef kCFBundleVersionKey = CFSTR("CFBundleVersion");
const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL)
{
  // Links are resolved first, so two URLs that lead to one folder give the same bundle.
  const std::string folder = realPath(urlPath(bundleURL));
  if (folder.empty() || !isDirectory(folder))
    return nullptr;
  CFBundleRef bundle = ref<CFBundleRef>(bundleForFolder(folder));
  // bundleForFolder returns the registry's own reference; this one belongs to the caller, as the
  // Create rule demands.
  CFRetain(bundle);
  return bundle;
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID)
{
  if (CFGetTypeID(bundleID) != CFStringGetTypeID())
    return nullptr;
  // Copies of a bundle share its identifier. The one asking is most likely a plug-in looking
  // for its own bundle, so a bundle whose executable is loaded comes before one merely seen.
  Bundles& b = bundles();
  __CFBundle* seen = nullptr;
  {
    apple::detail::Guard<Lock> g(b.lock);
    for (__CFBundle* bundle : b.all)
      if (bundle->identifier && CFEqual(bundle->identifier, bundleID))
      {
        if (bundle->handle)
          return ref<CFBundleRef>(bundle);
        // Remembers the first match that is not loaded, as a fallback should the search through
        // loaded binaries find nothing.
        if (!seen)
          seen = bundle;
      }
  }
  // Loaded some other way: look among the component binaries the process has loaded.
  std::vector<std::string> binaries;
  // The walk only gathers names; reading plists and calling dlopen wait until it is over, outside
  // the loader's iteration.
  dl_iterate_phdr(collectComponentBinaries, &binaries);
  for (const std::string& binary : binaries)
  {
    const std::string folder = realPath(binary.substr(0, binary.find(kBinaryFolder)));
    if (folder.empty() || !isDirectory(folder))
      continue;
    __CFBundle* bundle = bundleForFolder(folder);
    if (!bundle->identifier || !CFEqual(bundle->identifier, bundleID))
      continue;
    // RTLD_NOLOAD gives a handle only if the binary is already in the process. It still adds a
    // reference, so the handle must be either kept or closed.
    if (void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL))
    {
      apple::detail::Guard<Lock> g(b.lock);
      // The handle is kept when this binary is the very file the bundle would load itself; a later
      // load request then finds it and returns at once. Real paths are compared because the
      // loader's name may go through links.
      if (!bundle->handle && realPath(binary) == realPath(bundle->executablePath))
        bundle->handle = handle;
      else
        dlclose(handle);
    }
    return ref<CFBundleRef>(bundle);
  }
  return seen ? ref<CFBundleRef>(seen) : nullptr;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key)
{
  __CFBundle* b = as<__CFBundle>(bundle);
  return b ? CFDictionaryGetValue(b->info, key) : nullptr;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle)
{
  __CFBundle* b = as<__CFBundle>(bundle);
  // Copy rule: the caller must release the result.
  return b ? static_cast<CFURLRef>(CFRetain(b->url)) : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle)
{
  __CFBundle* b = as<__CFBundle>(bundle);
  // Only the path is formed; whether the folder exists is not checked.
  return b ? fileURL(b->path + "/Contents/Resources", true) : nullptr;
}

// One thread claims the load by setting loading, does the work without the lock, then publishes
// the result and wakes the others. An executable already loaded returns true straight away.
Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef* error)
{
  if (error)
    *error = nullptr;
  __CFBundle* b = as<__CFBundle>(bundle);
  if (!b)
  {
    setError(error, kCFErrorDomainCocoa, kExecutableLoadCode, "not a bundle");
    return false;
  }
  Bundles& reg = bundles();
  {
    apple::detail::UniqueGuard<Lock> g(reg.lock);
    // The state is checked again after every wake-up. If the other thread's load failed, handle is
    // still null and loading is false, so this thread leaves the loop and tries itself.
    for (;;)
    {
      if (b->handle)
        return true;
      if (!b->loading)
        break;
      // Waiting here would deadlock, because this same thread is the one that has to finish the
      // load.
      if (b->loadingThread == threadID())
      { // asked again from the executable's own initialisers
        setError(error, kCFErrorDomainCocoa, kExecutableLoadCode, b->executablePath + ": still being loaded");
        return false;
      }
      reg.loadDone.wait(g);
    }
    // The claim is made under the lock, which is then released: dlopen runs initialisers, and
    // these may call bundle functions that take it.
    b->loading = true;
    b->loadingThread = threadID();
  }
  void* handle = nullptr;
  std::string failure;
  long code = kExecutableLoadCode;
  if (!exists(b->executablePath))
  {
    failure = b->executablePath + ": no such file";
    code = kNoSuchFileCode;
  }
  else if (const std::string problem = apple::detail::elfImageProblem(b->executablePath); !problem.empty())
  {
    failure = b->executablePath + ": " + problem;
    code = kExecutableNotLoadableCode;
  }
  else if (!(handle = dlopen(b->executablePath.c_str(), RTLD_NOW | RTLD_LOCAL)))
  {
    // dlerror may return null, hence the fallback text.
    const char* text = dlerror();
    failure = text ? text : (b->executablePath + ": dlopen failed");
  }
  {
    apple::detail::Guard<Lock> g(reg.lock);
    // Handle and flag change under one lock, so a waiter cannot see the load finished without its
    // result. A failure stores null and leaves the bundle open to another attempt.
    b->handle = handle;
    b->loading = false;
    reg.loadDone.notify_all();
  }
  if (!handle)
    setError(error, kCFErrorDomainCocoa, code, failure);
  return handle != nullptr;
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) { return CFBundleLoadExecutableAndReturnError(bundle, nullptr); }

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName)
{
  __CFBundle* b = as<__CFBundle>(bundle);
  return b ? ownSymbol(b, functionName) : nullptr;
}

} // extern "C"
