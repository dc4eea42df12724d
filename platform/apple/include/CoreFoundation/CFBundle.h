// Stands in for CoreFoundation's CFBundle.h: bundles laid out as macOS bundles with a Linux binary, their Info.plist values, folders and executable code; leaves out CFBundleGetTypeID, CFBundleGetMainBundle, CFBundleGetIdentifier, CFBundleGetInfoDictionary, CFBundleCopyExecutableURL, CFBundleCopyResourceURL, CFBundleIsExecutableLoaded, CFBundleGetDataPointerForName, localisation, plug-in factories, unloading and the architecture queries.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFError.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

CF_EXTERN_C_BEGIN

// Layout of a bundle folder such as X.component:
//   Contents/Info.plist                            the info dictionary (XML or binary)
//   Contents/x86_64-linux/<CFBundleExecutable>.so  the executable (CFBundleExecutable
//                                                  defaults to the folder name without extension)
//   Contents/Resources/                            resources
//
// Bundles are unique per folder: CFBundleCreate on a folder already seen (by its real
// path) returns the same object. The process keeps every bundle it has seen in a registry
// for its whole life, so a bundle obtained with the Get rule stays valid. Executables are
// never unloaded.

typedef struct __CFBundle* CFBundleRef;

CF_EXPORT const CFStringRef kCFBundleInfoDictionaryVersionKey;
CF_EXPORT const CFStringRef kCFBundleExecutableKey;
CF_EXPORT const CFStringRef kCFBundleIdentifierKey;
CF_EXPORT const CFStringRef kCFBundleVersionKey;
CF_EXPORT const CFStringRef kCFBundleNameKey;

// The bundle for a folder; NULL when bundleURL is NULL or not an existing folder. A missing
// or unreadable Info.plist gives an empty info dictionary, as does one (links followed) that
// is not a regular file, such as a folder, a FIFO or a device (neither waited on nor read),
// or that is larger than 1 MiB.
// [any-thread]
CF_EXPORT CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);

// A bundle with that identifier: first among the bundles created so far whose executable is
// loaded, then among the shared objects loaded in the process whose path lies in a
// `*.component/Contents/x86_64-linux/` folder (so a plug-in finds its own bundle however the
// host loaded it, and not a copy of it), then the first bundle created with it. NULL if none.
// [any-thread]
CF_EXPORT CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);

// [any-thread]
CF_EXPORT CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);

// The bundle folder (its real path).
// [any-thread]
CF_EXPORT CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);

// Contents/Resources, whether or not it exists.
// [any-thread]
CF_EXPORT CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);

// Loads the executable with dlopen(RTLD_NOW | RTLD_LOCAL); true when it is loaded. The file
// is checked first (an x86-64 ELF shared object whose program header table and segments lie
// within the file), so a truncated or corrupt executable fails here instead of faulting in
// the loader.
// [any-thread]
CF_EXPORT Boolean CFBundleLoadExecutable(CFBundleRef bundle);

// As CFBundleLoadExecutable; on failure *error (if not NULL; the caller releases it) is a
// kCFErrorDomainCocoa error, code 4 for a missing executable, 3584 for one that fails the
// check and 3587 for a failed dlopen; its description holds the path and what is wrong
// (for dlopen, the dlerror() text).
// [any-thread]
CF_EXPORT Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef* error);

// The address of an exported function, loading the executable first if needed; NULL when
// it cannot be loaded or does not export the name.
// [any-thread]
CF_EXPORT void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);

CF_EXTERN_C_END
