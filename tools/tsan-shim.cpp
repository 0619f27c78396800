// Linked into every program and shared library of the ThreadSanitizer
// build (KLS_SANITIZE=thread): two system calls as the sanitizer can follow
// them.
//
// The standard library's timed mutexes wait through pthread_mutex_clocklock,
// which the sanitizer's runtime does not intercept: a lock taken that way is
// unseen, its unlock is reported as the unlock of an unlocked mutex, and what
// it guards looks unguarded. Here the wait goes through
// pthread_mutex_timedlock, which the sanitizer sees, with the deadline moved
// to that call's clock.
//
// QProcess starts a program through clone with CLONE_VM | CLONE_VFORK: the
// child runs in the parent's memory, on the parent thread's sanitizer state,
// until it executes the program, and what it does there leaves that state
// broken (the thread's later locks unseen, so every test that starts sox or
// a server reported races that were none). Here such a clone is a fork the
// sanitizer knows, the child running the same function; the process file
// descriptor the caller asked for is opened for it.
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#ifndef CLONE_PIDFD
#define CLONE_PIDFD 0x00001000
#endif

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

extern "C" int clone(int (*Fn)(void *), void *Stack, int Flags, void *Arg, ...)
{
    va_list rest;
    va_start(rest, Arg);
    pid_t *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    const int vfork = CLONE_VM | CLONE_VFORK;
    if ((Flags & vfork) != vfork || (Flags & CLONE_THREAD) || (Flags & ~(vfork | CLONE_PIDFD | 0xff))) {
        using TClone = int (*)(int (*)(void *), void *, int, void *, ...);
        static const TClone real = reinterpret_cast<TClone>(dlsym(RTLD_NEXT, "clone"));
        return real(Fn, Stack, Flags, Arg, parentTid, tls, childTid);
    }
    const pid_t pid = fork();
    if (pid == 0)
        _exit(Fn(Arg));
    if (pid > 0 && (Flags & CLONE_PIDFD) && parentTid)
        *reinterpret_cast<int *>(parentTid) = int(syscall(SYS_pidfd_open, pid, 0));
    return pid;
}
