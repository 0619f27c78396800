// Linked into every program and shared library of the ThreadSanitizer
// build (KLS_SANITIZE=thread). The standard library's timed mutexes wait
// through pthread_mutex_clocklock, which the sanitizer's runtime does not
// intercept: a lock taken that way is unseen, its unlock is reported as the
// unlock of an unlocked mutex, and what it guards looks unguarded. This
// takes the lock through the C library and tells the sanitizer, as its own
// interceptors do for the other lock calls.
#include <dlfcn.h>
#include <pthread.h>
#include <sanitizer/tsan_interface.h>
#include <time.h>

extern "C" int pthread_mutex_clocklock(pthread_mutex_t *Mutex, clockid_t Clock, const struct timespec *Until)
{
    using TClockLock = int (*)(pthread_mutex_t *, clockid_t, const struct timespec *);
    static const TClockLock real = reinterpret_cast<TClockLock>(dlsym(RTLD_NEXT, "pthread_mutex_clocklock"));
    __tsan_mutex_pre_lock(Mutex, __tsan_mutex_try_lock);
    const int result = real(Mutex, Clock, Until);
    __tsan_mutex_post_lock(Mutex, result == 0 ? __tsan_mutex_try_lock : __tsan_mutex_try_lock | __tsan_mutex_try_lock_failed,
                           0);
    return result;
}
