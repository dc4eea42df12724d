// The class lookup and the autorelease pools of the Objective-C runtime stand-in.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <Foundation/NSObject.h>
#include <objc/runtime.h>

#include "Lock.h"

// The root record: its pointers after the name are null, so class_getSuperclass gives null for it
// and class_createInstance refuses it.
extern "C" const struct objc_class NSObject_class_record = {OBJC_CLASS_RECORD_MAGIC, 0, "NSObject", nullptr, nullptr};

namespace
{

using apple::detail::Guard;
using apple::detail::Lock;

constexpr size_t kMaxClassNameLength = 255;

// Accepts ASCII identifiers of 1 to 255 characters: "_A1" passes, while "1A", "" and null fail.
bool IsClassName(const char* name)
{
  if (!name || !*name)
    return false;
  size_t n = 0;
  for (const char* p = name; *p; ++p, ++n)
  {
    const char c = *p;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (n >= kMaxClassNameLength || !(letter || (digit && n > 0)))
      return false;
  }
  return true;
}

// dlsym shows only that a symbol exists, so the magic and the stored name must both match before
// the address counts as a class. A failed lookup arrives as null and stays null.
Class AsRecord(const void* symbol, const char* name)
{
  const auto* record = static_cast<const objc_class*>(symbol);
  if (!record || record->magic != OBJC_CLASS_RECORD_MAGIC || !record->name || std::strcmp(record->name, name) != 0)
    return nullptr;
  return record;
}

struct ClassTable
{
  Lock lock;
  std::map<std::string, Class> classes;
};

ClassTable& Classes()
{
  static ClassTable* table = new ClassTable();
  return *table;
}

int CollectObject(struct dl_phdr_info* info, size_t, void* data)
{
  // The main program reports an empty name and is skipped; the RTLD_DEFAULT lookup already covers
  // it.
  if (info->dlpi_name && *info->dlpi_name)
    static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
  return 0;
}

Class FindInLoadedImages(const char* name)
{
  const std::string symbol = std::string(OBJC_CLASS_SYMBOL_PREFIX) + name;
  if (Class c = AsRecord(dlsym(RTLD_DEFAULT, symbol.c_str()), name))
    return c;

  // Objects loaded with RTLD_LOCAL (bundles) are searched one by one; the list is taken
  // first, since dlopen must not run inside dl_iterate_phdr.
  std::vector<std::string> objects;
  dl_iterate_phdr(&CollectObject, &objects);
  for (const std::string& path : objects)
  {
    // RTLD_NOLOAD gives a handle only if the object is already loaded, so a lookup never brings in
    // new code. The dlclose below drops just the reference taken here.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
      continue;
    Class c = AsRecord(dlsym(handle, symbol.c_str()), name);
    dlclose(handle);
    if (c)
      return c;
  }
  return nullptr;
}

struct Pools
{
  std::vector<id> objects;
  std::vector<size_t> marks;
  bool warned = false;
};

thread_local Pools tPools;

} // namespace

extern "C" {

Class objc_getClass(const char* name)
{
  if (!IsClassName(name))
    return nullptr;
  ClassTable& table = Classes();
  {
    Guard<Lock> guard(table.lock);
    if (const auto it = table.classes.find(name); it != table.classes.end())
      return it->second;
  }
  // The search runs without the table lock. Two threads may both search for one name; emplace then
  // keeps the first entry. A miss is not stored, so a class from an image loaded later can still
  // be found.
  Class found = FindInLoadedImages(name);
  if (found)
  {
    Guard<Lock> guard(table.lock);
    table.classes.emplace(name, found);
  }
  return found;
}

Class objc_lookUpClass(const char* name) { return objc_getClass(name); }

const char* class_getName(Class cls) { return cls && cls->name ? cls->name : "nil"; }

Class class_getSuperclass(Class cls) { return cls ? cls->superclass : nullptr; }

id class_createInstance(Class cls, size_t extraBytes)
{
  if (!cls || extraBytes != 0 || cls->magic != OBJC_CLASS_RECORD_MAGIC || !cls->createInstance)
    return nullptr;
  return cls->createInstance(cls);
}

// The token is the pool's depth counted from 1, which leaves null free to mean no pool. The mark
// is the object count at the push: with two objects pending, a second push stores mark 2 and
// returns 2.
void* objc_autoreleasePoolPush(void)
{
  Pools& pools = tPools;
  pools.marks.push_back(pools.objects.size());
  return reinterpret_cast<void*>(pools.marks.size());
}

// Popping an outer pool also drains and drops the pools nested in it. Null, or a depth already
// popped, is ignored.
void objc_autoreleasePoolPop(void* pool)
{
  Pools& pools = tPools;
  const auto depth = reinterpret_cast<size_t>(pool);
  if (depth == 0 || depth > pools.marks.size())
    return;
  const size_t mark = pools.marks[depth - 1];
  // Objects autoreleased while draining belong to this pool too.
  while (pools.objects.size() > mark)
  {
    id obj = pools.objects.back();
    // Removed before the release, because release may autorelease more objects and so change the
    // vector. The mark stays until the loop ends, so those objects have a pool to land in.
    pools.objects.pop_back();
    obj->release();
  }
  pools.marks.resize(depth - 1);
}

id objc_autorelease(id obj)
{
  if (!obj)
    return obj;
  Pools& pools = tPools;
  // The warning is printed once per thread, since the flag lives in the thread's own pools.
  if (pools.marks.empty())
  {
    if (!pools.warned)
    {
      std::fprintf(stderr, "objc: %s autoreleased with no pool in place; leaking it\n", obj->className());
      pools.warned = true;
    }
    return obj;
  }
  pools.objects.push_back(obj);
  return obj;
}

} // extern "C"
