// Stands in for the Objective-C runtime's runtime.h: class records, finding a class by name
// among the loaded images, making instances, and autorelease pools. Class creation at run
// time, method tables, ivar and property introspection, associated objects and weak
// references are left out.
#pragma once

#include <stddef.h>

#include <CoreFoundation/CFBase.h>
#include <objc/objc.h>

// An image (program or shared object) makes a class known by exporting one data symbol per
// class, named OBJC_CLASS_$_<name> as on Apple's platforms, that holds this record. The
// runtime finds it by name in whatever images are loaded, as the real one finds the classes
// of every image it has loaded.
#define OBJC_CLASS_RECORD_MAGIC 0x4F424A43u // 'OBJC'
#define OBJC_CLASS_SYMBOL_PREFIX "OBJC_CLASS_$_"

struct objc_class
{
  UInt32 magic;                    // OBJC_CLASS_RECORD_MAGIC
  UInt32 version;                  // 0
  const char* name;                // the class name, as looked up
  Class superclass;                // NULL for a root class
  id (*createInstance)(Class cls); // a new, uninitialised instance with one reference; NULL on failure
};

CF_EXTERN_C_BEGIN

// The class named `name` in any loaded image (the program, or a shared object loaded by
// any means, a bundle's executable included), or NULL. Names are C identifiers of at most
// 255 characters; a record whose magic or name does not match is ignored.
// [any-thread]
CF_EXPORT Class objc_getClass(const char* name);

// As objc_getClass.
// [any-thread]
CF_EXPORT Class objc_lookUpClass(const char* name);

// The class's name, or "nil" for NULL.
// [any-thread]
CF_EXPORT const char* class_getName(Class cls);

// [any-thread]
CF_EXPORT Class class_getSuperclass(Class cls);

// A new instance of cls that init has not yet run on (the caller holds its one reference),
// or NULL for NULL or when the class cannot make one. extraBytes must be 0.
// [any-thread]
CF_EXPORT id class_createInstance(Class cls, size_t extraBytes);

// Autorelease pools, per thread. Push opens one and returns its token; pop releases every
// object autoreleased since that push (inner pools still open are popped with it). An
// object autoreleased with no pool open is leaked, with one warning on stderr per thread.
// [any-thread, one caller per object] (each thread its own pools)
CF_EXPORT void* objc_autoreleasePoolPush(void);
CF_EXPORT void objc_autoreleasePoolPop(void* pool);
CF_EXPORT id objc_autorelease(id obj);

CF_EXTERN_C_END

#ifdef __cplusplus
// The record of the root class, exported by the platform library.
CF_EXTERN_C_BEGIN
CF_EXPORT const struct objc_class NSObject_class_record __asm__(OBJC_CLASS_SYMBOL_PREFIX "NSObject");
CF_EXTERN_C_END

namespace apple::objc
{
template <class T>
id CreateInstance(Class cls)
{
  try
  {
    T* obj = new T();
    obj->setClassRecord(cls);
    return obj;
  }
  catch (...)
  {
    return nullptr;
  }
}
} // namespace apple::objc

// Defines and exports the record of C++ class `Cls` (a subclass of `Super`, which must be
// NSObject or a class defined with this macro in the same image). Use once, at namespace
// scope, in the image that holds the class.
#define OBJC_DEFINE_CLASS(Cls, Super)                                                                                  \
  extern "C" __attribute__((visibility("default")))                                                                    \
  const struct objc_class Cls##_class_record __asm__(OBJC_CLASS_SYMBOL_PREFIX #Cls);                                   \
  const struct objc_class Cls##_class_record = {OBJC_CLASS_RECORD_MAGIC, 0, #Cls, &Super##_class_record,               \
                                                &::apple::objc::CreateInstance<Cls>}
#endif
