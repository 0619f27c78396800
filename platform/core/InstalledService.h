#pragma once
// A process-wide service with a built-in default that a program or a test
// replaces at run time (the clock, the dialog service).

#include <atomic>

namespace kls {

template <class T> class InstalledService {
public:
    explicit constexpr InstalledService(T &fallback) : m_fallback(&fallback), m_current(&fallback) {}

    T &get() const { return *m_current.load(std::memory_order_acquire); }
    // Installs service (nullptr: the default again) and returns the one
    // installed before (nullptr: the default).
    T *install(T *service)
    {
        T *previous = m_current.exchange(service ? service : m_fallback, std::memory_order_acq_rel);
        return previous == m_fallback ? nullptr : previous;
    }

private:
    T *m_fallback;
    std::atomic<T *> m_current;
};

// Installs a service through Install for the lifetime of the object, then
// restores the former one.
template <class T, T *(*Install)(T *)> class ScopedService {
public:
    explicit ScopedService(T &service) : m_previous(Install(&service)) {}
    ~ScopedService() { Install(m_previous); }
    ScopedService(const ScopedService &) = delete;
    ScopedService &operator=(const ScopedService &) = delete;

private:
    T *m_previous;
};

} // namespace kls
