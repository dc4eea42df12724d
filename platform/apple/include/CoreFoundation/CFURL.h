// Stands in for CoreFoundation's CFURL.h: file URLs built from POSIX paths; leaves out network URLs, string parsing, resource properties and bookmarks.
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
// ("." and ".." are kept as written). isDirectory is remembered, not checked.

// [any-thread]
CF_EXPORT CFTypeID CFURLGetTypeID(void);

// A new file URL; NULL for a NULL or empty path or an unsupported style.
// [any-thread]
CF_EXPORT CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                                 CFURLPathStyle pathStyle, Boolean isDirectory);

// A new file URL from bufLen bytes of a UTF-8 path (no NUL needed).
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

// The URL's string, "file://" followed by the percent-encoded path (and "/" for a directory).
// [any-thread]
CF_EXPORT CFStringRef CFURLGetString(CFURLRef anURL);

// [any-thread]
CF_EXPORT Boolean CFURLHasDirectoryPath(CFURLRef anURL);

// A new URL with pathComponent (which may hold slashes) appended.
// [any-thread]
CF_EXPORT CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef allocator, CFURLRef url,
                                                         CFStringRef pathComponent, Boolean isDirectory);

// A new URL for the parent folder (the root stays the root).
// [any-thread]
CF_EXPORT CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef allocator, CFURLRef url);

// The last path component as a new string ("/" for the root).
// [any-thread]
CF_EXPORT CFStringRef CFURLCopyLastPathComponent(CFURLRef url);

// The extension of the last component without the dot, or NULL when it has none.
// [any-thread]
CF_EXPORT CFStringRef CFURLCopyPathExtension(CFURLRef url);

// True when the file or folder exists; otherwise false with a POSIX-domain error in *error
// (when error is not NULL; the caller releases it).
// [any-thread]
CF_EXPORT Boolean CFURLResourceIsReachable(CFURLRef resourceURL, CFErrorRef* error);

CF_EXTERN_C_END
