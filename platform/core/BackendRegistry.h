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

    // False (and no change) when no available backend has that name.
    bool Select(const char *Name)
    {
        for (const auto &d : m_descriptors) {
            if (std::strcmp(Name, d.Name) == 0 && d.Available()) {
                m_current = d.Instance();
                return true;
            }
        }
        return false;
    }

private:
    std::vector<BackendDescriptor<Backend>> m_descriptors;
    std::atomic<Backend *> m_current{nullptr};
};

} // namespace kls
