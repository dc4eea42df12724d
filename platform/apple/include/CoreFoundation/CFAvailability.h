// Stands in for CoreFoundation's CFAvailability.h: the linkage and enum macros every platform header uses; leaves out the availability (API_AVAILABLE) annotations.
#pragma once

#ifdef __cplusplus
#define CF_EXTERN_C_BEGIN extern "C" {
#define CF_EXTERN_C_END }
#define CF_NOEXCEPT noexcept
#else
#define CF_EXTERN_C_BEGIN
#define CF_EXTERN_C_END
#define CF_NOEXCEPT
#endif

// Every function and constant of the platform is exported from libkorva_apple.so.
#define CF_EXPORT extern __attribute__((visibility("default")))
#define CF_INLINE static inline

// An anonymous enum with a fixed underlying type: CF_ENUM(UInt32) { kA = 1 };
#ifdef __cplusplus
#define CF_ENUM(_type) enum : _type
#else
#define CF_ENUM(_type) enum
#endif
#define CF_OPTIONS(_type) CF_ENUM(_type)

// Thread notes on every entry point of the platform (the README's Conventions list them):
//   [any-thread]                          any thread, concurrently with any other call.
//   [any-thread, one caller per object]   any thread, but calls that mutate an object must not
//                                         overlap other calls on that same object.
//   [main-thread]                         the process's main thread only.
//   [audio-thread]                        real-time safe: allocates nothing, takes no lock, never
//                                         waits; callable from the render thread (and any other).
