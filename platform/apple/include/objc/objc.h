// Stands in for the Objective-C runtime's objc.h: the object, class and boolean types. The
// language itself (messages, selectors, ivars, categories) is left out: classes here are C++
// classes deriving from NSObject, and methods are virtual member functions.
#pragma once

#include <MacTypes.h>

typedef const struct objc_class* Class; // a class record (objc/runtime.h)

#ifdef __cplusplus
class NSObject;
typedef NSObject* id; // any object
#else
typedef void* id;
#endif

typedef bool BOOL;
