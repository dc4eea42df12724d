// What the component-bundle registration needs to know about a CFBundle beyond the public
// API. Internal to libkorva_apple.
#pragma once

#include <CoreFoundation/CFBundle.h>

#include <string>

namespace apple::detail
{

enum class InfoPlistState
{
  kRead,
  kMissing,
  kUnreadable
};

// How reading the bundle's Info.plist went, with the reason when it failed.
InfoPlistState bundleInfoState(CFBundleRef bundle, std::string& reason);

// The bundle folder's real path.
std::string bundlePath(CFBundleRef bundle);

} // namespace apple::detail
