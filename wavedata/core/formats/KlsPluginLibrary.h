#pragma once
// The shared object a codec plug-in's descriptor names for one direction
// (decoder or encoder), loaded with its exports checked. What cannot be
// loaded, or lacks an export the program needs, is refused with a text that
// says why; nothing of it stays loaded then.

#include <QString>

#include <cstdint>
#include <initializer_list>

class TKlsPluginLibrary {
public:
    TKlsPluginLibrary() = default;
    ~TKlsPluginLibrary() { Unload(); }
    TKlsPluginLibrary(const TKlsPluginLibrary &) = delete;
    TKlsPluginLibrary &operator=(const TKlsPluginLibrary &) = delete;

    // Unloads, takes Descriptor (trimmed, made absolute) as the descriptor
    // and, when that file exists, loads the library its [DLL] Key names,
    // relative to the descriptor's folder, when every name of Needed and at
    // least one of AnyOf is exported. False when nothing is loaded; ErrorText
    // says why (empty when no descriptor file was given).
    bool Bind(const QString &Descriptor, const QString &Key, std::initializer_list<const char *> Needed,
              std::initializer_list<const char *> AnyOf);
    void Unload();
    // The descriptor as last bound, full path.
    const QString &Descriptor() const { return FDescriptor; }

    bool Loaded() const { return FHandle != nullptr; }
    // The export Name as a function of type F; nullptr when it is missing.
    template <class F>
    F Export(const char *Name) const
    {
        return reinterpret_cast<F>(Symbol(Name));
    }
    // kpluginOpen of FileName: the plug-in's handle, or 0 with Error saying
    // why (no library bound, or Refused with the file name for %1). Error is
    // emptied on success.
    int32_t OpenHandle(const QString &FileName, const QString &Refused, QString &Error) const;
    // Why the last Bind failed; empty after a success.
    const QString &ErrorText() const { return FErrorText; }

private:
    void *Symbol(const char *Name) const;
    bool Refuse(const QString &Text);

    void *FHandle = nullptr;
    QString FDescriptor;
    QString FErrorText;
};
