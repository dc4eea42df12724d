// Stands in for Foundation's NSObject: the root class, with reference counting (retain,
// release, autorelease), init, description, its class's name and protocol conformance.
// retainCount, class and isKindOfClass:, key-value coding, copying, performSelector and the
// runtime's reflection are left out.
#pragma once

#include <atomic>

#include <Foundation/NSObjCRuntime.h>
#include <objc/runtime.h>

class NSString;

/** An object with a count of references: alloc (class_createInstance) gives the caller one,
 *  retain adds one, release drops one and deletes the object at zero, autorelease drops one
 *  when the current autorelease pool is popped. Methods named init..., alloc, new... or
 *  copy... hand the caller a reference; every other method returns objects the caller does
 *  not own (autoreleased, or owned by someone else). The counting is [any-thread]; what a
 *  subclass does is up to it (AppKit's objects are [main-thread]). */
class NSObject
{
public:
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;

  /** Finishes making the object; returns the object to use (here always this). */
  virtual NSObject* init() { return this; }

  NSObject* retain() noexcept
  {
    mRefs.fetch_add(1, std::memory_order_relaxed);
    return this;
  }
  void release() noexcept
  {
    if (mRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }
  NSObject* autorelease() noexcept { return objc_autorelease(this); }

  /** "<ClassName: 0x...>", autoreleased. */
  virtual NSString* description();
  virtual bool conformsToProtocol(const char* protocolName) const
  {
    (void)protocolName;
    return false;
  }

  /** The name of the class record the object was made from ("nil" when made directly in C++). */
  const char* className() const noexcept { return class_getName(mClass); }

  /** Set once by the class record's createInstance. */
  void setClassRecord(Class cls) noexcept { mClass = cls; }

protected:
  NSObject() = default;
  virtual ~NSObject() = default;

private:
  std::atomic<long> mRefs{1};
  Class mClass = nullptr;
};

/** Opens an autorelease pool for its scope, like @autoreleasepool { }. */
class NSAutoreleasePoolScope
{
public:
  NSAutoreleasePoolScope()
    : mToken(objc_autoreleasePoolPush())
  {
  }
  ~NSAutoreleasePoolScope() { objc_autoreleasePoolPop(mToken); }
  NSAutoreleasePoolScope(const NSAutoreleasePoolScope&) = delete;
  NSAutoreleasePoolScope& operator=(const NSAutoreleasePoolScope&) = delete;

private:
  void* mToken;
};

#include <Foundation/NSString.h>
