#pragma once
// The program's end-of-job sound: "endsignal.mp3" of the program folder,
// played on a thread of its own. The main window installs it as the player
// of PlayEndSignal (foundation/core/config/KlsEndSignal.h); the callers check
// [Flags] AcousticEndSignal.

namespace kls {
class EndSignalPlayer;
}

// The player; at most one sound plays at a time.
kls::EndSignalPlayer &EndSignalSound();
// Whether a sound is playing (set when one starts, cleared by its thread).
bool EndSignalPlaying();
// The main window accepted to close: a playing sound ends within one step.
void StopEndSignal();
// Waits until no sound plays (for the program's end and for tests).
void WaitForEndSignal();
