// Stands in for CoreFoundation's CFBundle.h: bundles laid out as macOS bundles with a Linux binary, their Info.plist, resources and executable code; leaves out localisation, plug-in factories, unloading and the architecture queries.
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

// [any-thread]
CF_EXPORT CFTypeID CFBundleGetTypeID(void);

// The bundle for a folder; NULL when bundleURL is NULL or not an existing folder. A missing
// or unreadable Info.plist gives an empty info dictionary.
// [any-thread]
CF_EXPORT CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);

// The bundle of the running program's folder (no Info.plist, so no identifier).
// [any-thread]
CF_EXPORT CFBundleRef CFBundleGetMainBundle(void);

// A bundle with that identifier: first among the bundles created so far whose executable is
// loaded, then among the shared objects loaded in the process whose path lies in a
// `*.component/Contents/x86_64-linux/` folder (so a plug-in finds its own bundle however the
// host loaded it, and not a copy of it), then the first bundle created with it. NULL if none.
// [any-thread]
CF_EXPORT CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);

// The CFBundleIdentifier of the info dictionary, or NULL.
// [any-thread]
CF_EXPORT CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);

// The info dictionary (never NULL for a bundle; empty without Info.plist).
// [any-thread]
CF_EXPORT CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);

// [any-thread]
CF_EXPORT CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);

// The bundle folder (its real path).
// [any-thread]
CF_EXPORT CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);

// The executable's URL, or NULL when the file does not exist.
// [any-thread]
CF_EXPORT CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);

// Contents/Resources, whether or not it exists.
// [any-thread]
CF_EXPORT CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);

// Contents/Resources[/subDirName]/resourceName[.resourceType] when that file exists, else
// NULL. Without a type the name must carry its extension.
// [any-thread]
CF_EXPORT CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                           CFStringRef subDirName);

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

// [any-thread]
CF_EXPORT Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);

// Does nothing: loaded code stays loaded, since components may still point into it.
// [any-thread]
CF_EXPORT void CFBundleUnloadExecutable(CFBundleRef bundle);

// The address of an exported function, loading the executable first if needed; NULL when
// it cannot be loaded or does not export the name.
// [any-thread]
CF_EXPORT void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);

// As above, for an exported data symbol.
// [any-thread]
CF_EXPORT void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName);

CF_EXTERN_C_END
