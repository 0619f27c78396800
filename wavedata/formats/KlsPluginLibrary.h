#pragma once
// The shared object a codec plug-in's descriptor names for one direction
// (decoder or encoder), loaded with its exports checked. What cannot be
// loaded, or lacks an export the program needs, is refused with a text that
// says why; nothing of it stays loaded then.

#include <QString>

#include <initializer_list>

class TKlsPluginLibrary {
public:
    TKlsPluginLibrary() = default;
    ~TKlsPluginLibrary() { Unload(); }
    TKlsPluginLibrary(const TKlsPluginLibrary &) = delete;
    TKlsPluginLibrary &operator=(const TKlsPluginLibrary &) = delete;

    // Unloads, then loads the library that [DLL] Key of Descriptor names,
    // relative to the descriptor's folder, when every name of Needed and at
    // least one of AnyOf is exported.
    bool Bind(const QString &Descriptor, const QString &Key, std::initializer_list<const char *> Needed,
              std::initializer_list<const char *> AnyOf);
    void Unload();

    bool Loaded() const { return FHandle != nullptr; }
    // The export Name as a function of type F; nullptr when it is missing.
    template <class F>
    F Export(const char *Name) const
    {
        return reinterpret_cast<F>(Symbol(Name));
    }
    // Why the last Bind failed; empty after a success.
    const QString &ErrorText() const { return FErrorText; }

private:
    void *Symbol(const char *Name) const;
    bool Refuse(const QString &Text);

    void *FHandle = nullptr;
    QString FErrorText;
};
