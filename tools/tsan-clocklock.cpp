// Linked into every program and shared library of the ThreadSanitizer
// build (KLS_SANITIZE=thread). The standard library's timed mutexes wait
// through pthread_mutex_clocklock, which the sanitizer's runtime does not
// intercept: a lock taken that way is unseen, its unlock is reported as the
// unlock of an unlocked mutex, and what it guards looks unguarded. Here the
// wait goes through pthread_mutex_timedlock, which the sanitizer sees, with
// the deadline moved to that call's clock.
#include <pthread.h>
#include <time.h>

extern "C" int pthread_mutex_clocklock(pthread_mutex_t *Mutex, clockid_t Clock, const struct timespec *Until)
{
    if (Clock == CLOCK_REALTIME)
        return pthread_mutex_timedlock(Mutex, Until);
    timespec now{}, wall{};
    clock_gettime(Clock, &now);
    clock_gettime(CLOCK_REALTIME, &wall);
    long long ns = (long long)(Until->tv_sec - now.tv_sec) * 1000000000LL + (Until->tv_nsec - now.tv_nsec);
    if (ns < 0)
        ns = 0;
    ns += wall.tv_nsec;
    timespec deadline{};
    deadline.tv_sec = wall.tv_sec + time_t(ns / 1000000000LL);
    deadline.tv_nsec = long(ns % 1000000000LL);
    return pthread_mutex_timedlock(Mutex, &deadline);
}
