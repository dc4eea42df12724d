// Stands in for CoreFoundation's CFURL.h: file URLs built from POSIX paths given as bytes, and their paths; leaves out CFURLCreateWithFileSystemPath, CFURLGetString, CFURLHasDirectoryPath, the path-component calls (appending, deleting, last component, extension), CFURLResourceIsReachable, network URLs, string parsing, resource properties and bookmarks.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFError.h>
#include <CoreFoundation/CFString.h>

CF_EXTERN_C_BEGIN

typedef const struct __CFURL* CFURLRef;

typedef CFIndex CFURLPathStyle;
CF_ENUM(CFIndex){
  kCFURLPOSIXPathStyle = 0,
  kCFURLHFSPathStyle = 1,     // not supported: calls with it fail
  kCFURLWindowsPathStyle = 2, // not supported: calls with it fail
};

// A file URL holds an absolute POSIX path: a relative path is made absolute against the
// current directory when the URL is created; repeated and trailing slashes are dropped
// ("." and ".." are kept as written). isDirectory is remembered (URLs that differ in it are
// not CFEqual), not checked.

// [any-thread]
CF_EXPORT CFTypeID CFURLGetTypeID(void);

// A new file URL from bufLen bytes of a UTF-8 path (no NUL needed; the path ends at a NUL);
// NULL for a NULL or empty path.
// [any-thread]
CF_EXPORT CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer,
                                                           CFIndex bufLen, Boolean isDirectory);

// Writes the NUL-terminated path into buffer; false when it does not fit.
// resolveAgainstBase is accepted and ignored (paths are always absolute).
// [any-thread]
CF_EXPORT Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                                   CFIndex maxBufLen);

// The path as a new string, without a trailing slash ("/" for the root).
// [any-thread]
CF_EXPORT CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);

CF_EXTERN_C_END
