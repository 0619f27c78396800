#pragma once
// The end-of-job sound that tells the user a long job has finished. Every
// window that runs long jobs (the editor, the main window, the track
// processors) asks for it here; the program installs the player that plays
// "endsignal.mp3" (the main window does so when it is created). Until one is
// installed nothing plays, and tests install one that records the requests.

#include <QtGlobal>

struct TCfg;

namespace kls {

class EndSignalPlayer {
public:
    virtual ~EndSignalPlayer();
    // Starts the sound unless one is playing already; returns at once.
    virtual void play() = 0;
};

// Installs a player for the whole process (nullptr: the silent one again)
// and returns the one installed before (nullptr: the silent one). The
// caller keeps ownership.
EndSignalPlayer *setEndSignalPlayer(EndSignalPlayer *player);

} // namespace kls

// Asks the installed player for the sound.
void PlayEndSignal();

// A job that began at StartedMs on kls::clock() has ended: the sound plays
// when it ran for more than 10,000 ms and [Flags] AcousticEndSignal is on.
// True when the sound was asked for.
bool PlayEndSignalAfterJob(const TCfg &Cfg, qint64 StartedMs);
