/*
 * Turns a resource name into the path of an existing regular file, or reports that there is none.
 * LocateResource tries candidates in order and returns at the first hit, writing its result
 * argument only then. The bundle candidate comes from CoreFoundation, and the shared one starts
 * from MusicPath, which reads HOME and the XDG settings afresh on each call. The helpers return an
 * empty string for failure, which their callers take as a cue to fall back or to skip that place.
 */
#include "IPlugPaths.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include <CoreFoundation/CoreFoundation.h>

namespace iplug
{

namespace
{

bool IsRegularFile(const std::string& path)
{
  // stat follows symbolic links, so a link to a regular file counts, while a folder or a dangling
  // link does not.
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasParentComponent(const std::string& path)
{
  size_t start = 0;
  // The bound includes size() so that the piece after a final slash is looked at too: "a/.." gives
  // "a", then "..". A name such as "a..b" is one piece and does not match.
  while (start <= path.size())
  {
    const size_t end = std::min(path.find('/', start), path.size());
    if (path.compare(start, end - start, "..") == 0 && end - start == 2)
      return true;
    start = end + 1;
  }
  return false;
}

std::string Home()
{
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string();
}

/** The value of XDG_MUSIC_DIR in a user-dirs.dirs file: "$HOME/..." or an absolute path. */
std::string MusicDirFromUserDirs(const std::string& file, const std::string& home)
{
  std::ifstream in(file);
  std::string line;
  std::string found;
  while (std::getline(in, line))
  {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#')
      continue;
    static const std::string kKey = "XDG_MUSIC_DIR=";
    if (line.compare(first, kKey.size(), kKey) != 0)
      continue;
    std::string value = line.substr(first + kKey.size());
    const size_t end = value.find_last_not_of(" \t\r");
    value = end == std::string::npos ? std::string() : value.substr(0, end + 1);
    // The size test keeps a lone quote from passing as both the opening and the closing one, and
    // keeps size() - 2 below from wrapping round.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
      continue;
    value = value.substr(1, value.size() - 2);
    // Only the whole variable is expanded: with home "/home/u", "$HOME/Musik" becomes
    // "/home/u/Musik", while "$HOMES/x" stays as it is and is dropped below for not starting with
    // a slash.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
    {
      if (home.empty())
        continue;
      value = home + value.substr(5);
    }
    if (value.empty() || value.front() != '/')
      continue;
    found = value; // the last assignment wins, as in a shell
  }
  return found;
}

std::string LowerExtensionOf(const std::string& name)
{
  // A dot in a folder name starts no extension: "v1.2/knob" gives an empty string. The letters
  // keep their case, so callers must compare without regard to it.
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return {};
  return name.substr(dot + 1);
}

std::string BundleResourcesPath(const char* bundleID)
{
  if (!bundleID || !*bundleID)
    return {};
  CFStringRef identifier = CFStringCreateWithCString(kCFAllocatorDefault, bundleID, kCFStringEncodingUTF8);
  if (!identifier)
    return {};
  // A Get function: the bundle is not ours to release, unlike the identifier and the URL, which
  // come from Create and Copy functions.
  CFBundleRef bundle = CFBundleGetBundleWithIdentifier(identifier);
  CFRelease(identifier);
  if (!bundle)
    return {};
  CFURLRef url = CFBundleCopyResourcesDirectoryURL(bundle);
  if (!url)
    return {};
  char buffer[4096];
  const bool ok = CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer), sizeof(buffer));
  CFRelease(url);
  return ok ? std::string(buffer) : std::string();
}

} // namespace

bool MusicPath(WDL_String& path)
{
  const std::string home = Home();
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const std::string config =
    configHome && *configHome == '/' ? std::string(configHome) : (home.empty() ? std::string() : home + "/.config");
  std::string music = config.empty() ? std::string() : MusicDirFromUserDirs(config + "/user-dirs.dirs", home);
  if (music.empty())
  {
    if (home.empty())
      return false;
    music = home + "/Music";
  }
  path.Set(music.c_str());
  return true;
}

igraphics::EResourceLocation LocateResource(const char* name, const char* type, WDL_String& result,
                                            const char* bundleID, const char* sharedResourcesSubPath)
{
  if (!name || !*name)
    return igraphics::kNotFound;
  const std::string fileName(name);
  const std::string wanted = type ? type : "";
  const std::string ext = LowerExtensionOf(fileName);

  if (!wanted.empty() && ::strcasecmp(ext.c_str(), wanted.c_str()) == 0 && !HasParentComponent(fileName))
  {
    // The extension matched a non-empty type, so a dot is there to drop: "img/knob.PNG" leaves
    // "img/knob", and the candidates then take the spelling of the type.
    const std::string stem = fileName.substr(0, fileName.size() - ext.size() - 1);

    const std::string resources = BundleResourcesPath(bundleID);
    if (!resources.empty())
    {
      const std::string candidate = resources + "/" + stem + "." + wanted;
      if (IsRegularFile(candidate))
      {
        result.Set(candidate.c_str());
        return igraphics::kAbsolutePath;
      }
    }

    const std::string subPath = sharedResourcesSubPath ? sharedResourcesSubPath : "";
    WDL_String music;
    if (!HasParentComponent(subPath) && MusicPath(music))
    {
      const size_t slash = stem.find_last_of('/');
      const std::string last = slash == std::string::npos ? stem : stem.substr(slash + 1);
      const std::string candidate = std::string(music.Get()) + "/" + subPath + "/Resources/" + last + "." + wanted;
      // A name like "img/.png" has nothing left after its last slash and is not looked up here.
      if (!last.empty() && IsRegularFile(candidate))
      {
        result.Set(candidate.c_str());
        return igraphics::kAbsolutePath;
      }
    }
  }

  if (IsRegularFile(fileName))
  {
    result.Set(name);
    return igraphics::kAbsolutePath;
  }
  return igraphics::kNotFound;
}

} // namespace iplug
