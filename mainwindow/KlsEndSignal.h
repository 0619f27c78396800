#pragma once
// The end-of-job sound: "endsignal.mp3" of the program folder, played on a
// thread of its own when a long job finishes and [Flags] AcousticEndSignal
// is on (the caller checks the setting).

// Starts the sound unless one is playing already.
void PlayEndSignal();
// Whether a sound is playing (set by PlayEndSignal, cleared by its thread).
bool EndSignalPlaying();
// The main window accepted to close: a playing sound ends within one step.
void StopEndSignal();
// Waits until no sound plays (for the program's end and for tests).
void WaitForEndSignal();
