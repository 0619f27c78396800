#pragma once
// A plug-in is first loaded in a forked child: one that crashes or hangs
// while it starts cannot take the program down, and is refused with why.

#include <string>

struct TChildProbeResult {
    enum TOutcome { Answered, TimedOut, Crashed, NotStarted };
    TOutcome Outcome = NotStarted;
    // What the child wrote (at most the limit asked for).
    std::string Answer;
    // Answered: the child's exit code; Crashed: the signal.
    int Code = 0;
    // NotStarted: the system's reason.
    std::string Error;
};

// Runs Work(Fd) in a child that writes its answer to Fd; the child ends when
// Work returns. The answer is read for at most TimeoutMs (the child is then
// killed) and up to MaxBytes.
TChildProbeResult RunChildProbe(void (*Work)(const std::string &Arg, int Fd), const std::string &Arg,
                                int TimeoutMs, size_t MaxBytes);

// Writes all of Size bytes to Fd (as far as it takes them).
void WriteAllTo(int Fd, const char *Data, size_t Size);
