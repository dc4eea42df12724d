// The probes behind realtime/Probe.h, linked into the auhost executable only: it replaces the
// heap functions and the blocking calls for the whole process, so the calls a dlopen'ed bundle
// makes reach them too, and counts those made on a rendering thread before forwarding them to
// the C library. Under a sanitizer, which owns the heap and these functions itself, only the
// sanitizer's allocation hooks are used.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "realtime/Probe.h"

using auhost::realtime::Event;
using auhost::realtime::note;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces a sanitizer by macro, Clang through __has_feature. The use of __has_feature sits
// in an #if of its own because a preprocessor without it could not parse the condition.
#define AUHOST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define AUHOST_SANITIZED 1
#endif
#endif

#ifdef AUHOST_SANITIZED

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));

namespace
{

void onMalloc(const volatile void*, size_t bytes) { note(Event::kAllocation, nullptr, bytes); }
void onFree(const volatile void*) { note(Event::kFree); }

// Runs before main. Blocking calls are registered as not probed, since this build hooks only the
// heap.
__attribute__((constructor)) void installHooks()
{
  auhost::realtime::registerProbes(__sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0, false);
}

} // namespace

#else // the C library's allocator and blocking calls, interposed

#include <cerrno>
#include <cstdarg>
#include <ctime>

#include <dlfcn.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

// glibc's own entry points to its allocator: no lookup needed, and nothing here can recurse.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
}

namespace
{

// Noted before the attempt, so an allocation that fails is counted too.
void* allocate(size_t bytes) noexcept
{
  note(Event::kAllocation, nullptr, bytes);
  return __libc_malloc(bytes);
}

void* allocateAligned(size_t alignment, size_t bytes) noexcept
{
  note(Event::kAllocation, nullptr, bytes);
  return __libc_memalign(alignment, bytes);
}

// free() and the operator delete forms below all end here. A null pointer returns before the
// count, as freeing it does no heap work.
void release(void* p) noexcept
{
  if (!p)
    return;
  note(Event::kFree);
  __libc_free(p);
}

// Clearing the lowest set bit leaves 0 only for a power of two: 16 & 15 is 0, but 24 & 23 is 16.
// Zero is ruled out first because it would pass the bit test.
bool isPowerOfTwo(size_t v) { return v != 0 && (v & (v - 1)) == 0; }

} // namespace

extern "C" {

void* malloc(size_t bytes) { return allocate(bytes); }

void* calloc(size_t n, size_t size)
{
  note(Event::kAllocation, nullptr, n * size);
  return __libc_calloc(n, size);
}

// Counts as one allocation and no free, even when the block moves or bytes is 0.
void* realloc(void* p, size_t bytes)
{
  note(Event::kAllocation, nullptr, bytes);
  return __libc_realloc(p, bytes);
}

// On overflow this returns with errno set, p still valid and nothing counted. Otherwise realloc()
// above does the counting, so a note here would count the call twice.
void* reallocarray(void* p, size_t n, size_t size)
{
  size_t bytes;
  if (__builtin_mul_overflow(n, size, &bytes))
  {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(p, bytes);
}

void free(void* p) { release(p); }

// Reports failure by its return value and then leaves *out untouched. The alignment must be a
// power of two and a multiple of the pointer size: with 8-byte pointers 16 passes, while 4 and 24
// give EINVAL before anything is counted.
int posix_memalign(void** out, size_t alignment, size_t bytes)
{
  if (!isPowerOfTwo(alignment) || alignment % sizeof(void*) != 0)
    return EINVAL;
  void* p = allocateAligned(alignment, bytes);
  if (!p)
    return ENOMEM;
  *out = p;
  return 0;
}

void* aligned_alloc(size_t alignment, size_t bytes) { return allocateAligned(alignment, bytes); }
void* memalign(size_t alignment, size_t bytes) { return allocateAligned(alignment, bytes); }

void* valloc(size_t bytes)
{
  note(Event::kAllocation, nullptr, bytes);
  return __libc_valloc(bytes);
}

void* pvalloc(size_t bytes)
{
  note(Event::kAllocation, nullptr, bytes);
  return __libc_pvalloc(bytes);
}

} // extern "C"

// ---- operator new and delete, so that no C++ allocation takes another road

namespace
{

// Retries until memory is found, as the standard asks of operator new: the new-handler may free
// some, throw or end the program, and without a handler bad_alloc is thrown. A request for 0 bytes
// becomes 1, so that it still gets a block of its own. Each retry counts as another allocation.
void* newOrThrow(size_t bytes)
{
  for (;;)
  {
    if (void* p = allocate(bytes ? bytes : 1))
      return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler)
      throw std::bad_alloc();
    handler();
  }
}

void* newAlignedOrThrow(size_t bytes, std::align_val_t alignment)
{
  for (;;)
  {
    if (void* p = allocateAligned(static_cast<size_t>(alignment), bytes ? bytes : 1))
      return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler)
      throw std::bad_alloc();
    handler();
  }
}

// The nothrow forms run the throwing loop and turn its exception into null, so the new-handler
// gets its chance there too; an exception thrown by the handler also ends as null.
template <class F>
void* orNull(F f) noexcept
{
  try
  {
    return f();
  }
  catch (...)
  {
    return nullptr;
  }
}

} // namespace

void* operator new(size_t n) { return newOrThrow(n); }
void* operator new[](size_t n) { return newOrThrow(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
  return orNull([n] { return newOrThrow(n); });
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
  return orNull([n] { return newOrThrow(n); });
}
void* operator new(size_t n, std::align_val_t a) { return newAlignedOrThrow(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return newAlignedOrThrow(n, a); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
  return orNull([=] { return newAlignedOrThrow(n, a); });
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
  return orNull([=] { return newAlignedOrThrow(n, a); });
}

// The size and alignment arguments of the later forms are dropped: __libc_free() works from the
// pointer alone, for blocks from __libc_memalign() as well.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

// ---- blocking calls: counted, then forwarded to the next definition (the C library's)

namespace
{

/** The next definition of `name`. Condition variables need glibc's current version: an
 *  unversioned lookup may find the old one. */
void* nextDefinition(const char* name, const char* version) noexcept
{
  // RTLD_NEXT starts the search after the object that holds this code, so it finds the library's
  // function and not the replacement of the same name, which would end up calling itself.
  return version ? dlvsym(RTLD_NEXT, name, version) : dlsym(RTLD_NEXT, name);
}

/** Looked up on first use without a guard variable (whose wait could be a futex call that
 *  reaches syscall() below), and once more at start-up so that a render never looks up. */
template <class Fn>
Fn resolve(std::atomic<void*>& slot, const char* name, const char* version) noexcept
{
  // Two threads may both find the slot empty and look the name up; each stores the same address,
  // so the race does no harm.
  void* f = slot.load(std::memory_order_acquire);
  if (!f)
  {
    f = nextDefinition(name, version);
    slot.store(f, std::memory_order_release);
  }
  return reinterpret_cast<Fn>(f);
}

struct Forwarded
{
  std::atomic<void*>* slot;
  const char* name;
  const char* version;
};

// Every forwarded call, for the start-up lookup.
Forwarded gForwarded[32];
// The constant initializer sets this before the Registration constructors run. gForwarded must be
// at least as long as the number of registrations, which now take 18 of its 32 entries.
int gForwardedCount = 0;

struct Registration
{
  Registration(std::atomic<void*>& slot, const char* name, const char* version) noexcept
  {
    gForwarded[gForwardedCount++] = Forwarded{&slot, name, version};
  }
};

} // namespace

// Defines one forwarded function with its own slot g_NAME and its start-up registration. `params`
// is the parameter list, `args` the same names for the call, `exceptions` is noexcept or empty to
// agree with the C library's declaration, and `version` may be nullptr. The note comes before the
// forwarding, so a call counts whether or not it has to wait: an uncontended pthread_mutex_lock
// counts too.
#define AUHOST_FORWARD(ret, name, params, args, exceptions, version)                                                   \
  namespace                                                                                                            \
  {                                                                                                                    \
  std::atomic<void*> g_##name{nullptr};                                                                                \
  const Registration gRegistered_##name(g_##name, #name, version);                                                     \
  }                                                                                                                    \
  extern "C" ret name params exceptions                                                                                \
  {                                                                                                                    \
    note(Event::kBlockingCall, #name);                                                                                 \
    return resolve<ret(*) params>(g_##name, #name, version) args;                                                      \
  }

// The calls with an empty exception argument are cancellation points: glibc cancels a thread by
// unwinding its stack, and a noexcept frame on the way would end the process.
AUHOST_FORWARD(int, pthread_mutex_lock, (pthread_mutex_t * m), (m), noexcept, nullptr)
AUHOST_FORWARD(int, pthread_mutex_trylock, (pthread_mutex_t * m), (m), noexcept, nullptr)
AUHOST_FORWARD(int, pthread_mutex_timedlock, (pthread_mutex_t * m, const struct timespec* t), (m, t), noexcept, nullptr)
AUHOST_FORWARD(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l), noexcept, nullptr)
AUHOST_FORWARD(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l), noexcept, nullptr)
AUHOST_FORWARD(int, pthread_spin_lock, (pthread_spinlock_t * l), (l), noexcept, nullptr)
AUHOST_FORWARD(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m), , "GLIBC_2.3.2")
AUHOST_FORWARD(int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t),
               (c, m, t), , "GLIBC_2.3.2")
AUHOST_FORWARD(int, pthread_cond_clockwait,
               (pthread_cond_t * c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t), (c, m, clock, t), ,
               nullptr)
AUHOST_FORWARD(int, pthread_join, (pthread_t t, void** result), (t, result), , nullptr)
AUHOST_FORWARD(int, sem_wait, (sem_t * s), (s), , nullptr)
AUHOST_FORWARD(int, sem_timedwait, (sem_t * s, const struct timespec* t), (s, t), , nullptr)
AUHOST_FORWARD(int, nanosleep, (const struct timespec* t, struct timespec* left), (t, left), , nullptr)
AUHOST_FORWARD(int, clock_nanosleep, (clockid_t c, int flags, const struct timespec* t, struct timespec* left),
               (c, flags, t, left), , nullptr)
AUHOST_FORWARD(int, usleep, (useconds_t us), (us), , nullptr)
AUHOST_FORWARD(unsigned, sleep, (unsigned s), (s), , nullptr)
AUHOST_FORWARD(int, sched_yield, (void), (), noexcept, nullptr)

// syscall() carries the futex waits of std::atomic::wait and the C++ semaphores.
namespace
{
// Set up by hand, because the macro cannot pass on a variable argument list.
std::atomic<void*> gSyscall{nullptr};
const Registration gRegisteredSyscall(gSyscall, "syscall", nullptr);
} // namespace

extern "C" long syscall(long number, ...) noexcept
{
  va_list ap;
  va_start(ap, number);
  long a[6];
  for (long& v : a)
    v = va_arg(ap, long); // as the C library's own syscall() does: six argument registers
  va_end(ap);
  if (number == SYS_futex)
  {
    // a[1] is the futex operation. The mask removes the private and clock flags, so
    // FUTEX_WAIT_PRIVATE compares equal to FUTEX_WAIT. Operations such as FUTEX_WAKE do not wait
    // and are forwarded uncounted.
    const int op = static_cast<int>(a[1]) & FUTEX_CMD_MASK;
    if (op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET || op == FUTEX_LOCK_PI || op == FUTEX_WAIT_REQUEUE_PI)
      note(Event::kBlockingCall, "futex wait");
  }
  return resolve<long (*)(long, ...)>(gSyscall, "syscall", nullptr)(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

namespace
{

// Looks up what the table holds whether or not resolve() has filled the slot already; a second
// lookup gives the same address.
__attribute__((constructor)) void registerInterposer()
{
  for (int i = 0; i < gForwardedCount; ++i)
    gForwarded[i].slot->store(nextDefinition(gForwarded[i].name, gForwarded[i].version), std::memory_order_release);
  auhost::realtime::registerProbes(true, true);
}

} // namespace

#endif
