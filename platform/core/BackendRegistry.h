#pragma once
// How the backends of one platform layer register and which one is in use:
// the first listed (the real system) unless another, such as a virtual one
// for tests, was selected by name. Free of Qt, so every layer can use it.

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace kls {

template <class Backend>
struct BackendDescriptor {
    const char *Name;
    // Whether the backend can work on this machine now: its library loads and
    // its server or device answers.
    bool (*Available)();
    Backend *(*Instance)();
};

template <class Backend>
class BackendRegistry {
public:
    BackendRegistry(std::initializer_list<BackendDescriptor<Backend>> Descriptors) : m_descriptors(Descriptors) {}

    Backend &Current() const
    {
        Backend *b = m_current.load();
        return b ? *b : *m_descriptors.front().Instance();
    }

    // The real system can always be selected again (it then answers with
    // what it finds); another backend only while it is available. False (and
    // no change) otherwise.
    bool Select(const char *Name)
    {
        const BackendDescriptor<Backend> *d = find(Name);
        if (!d)
            return false;
        if (d == &m_descriptors.front()) {
            m_current = nullptr;
            return true;
        }
        if (!d->Available())
            return false;
        m_current = d->Instance();
        return true;
    }

    // False for a name no backend has.
    bool Available(const char *Name) const
    {
        const BackendDescriptor<Backend> *d = find(Name);
        return d && d->Available();
    }

private:
    const BackendDescriptor<Backend> *find(const char *Name) const
    {
        for (const auto &d : m_descriptors)
            if (std::strcmp(Name, d.Name) == 0)
                return &d;
        return nullptr;
    }

    std::vector<BackendDescriptor<Backend>> m_descriptors;
    std::atomic<Backend *> m_current{nullptr};
};

} // namespace kls
