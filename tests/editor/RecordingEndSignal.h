#pragma once
// A player of the end-of-job sound that only counts how often it was asked
// for; installed in place of the program's while it lives.

#include "foundation/core/config/KlsEndSignal.h"
#include "platform/core/InstalledService.h"

namespace editortest {

class RecordingEndSignal : public kls::EndSignalPlayer {
public:
    RecordingEndSignal() : m_scope(*this) {}
    void play() override { ++Requests; }
    int Requests = 0;

private:
    kls::ScopedService<kls::EndSignalPlayer, kls::setEndSignalPlayer> m_scope;
};

} // namespace editortest
