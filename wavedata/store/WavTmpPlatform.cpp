/*
 * Gives the wave store its error prompts, clock, sleep, process id and free memory figure, with
 * the prompts routed through one replaceable hook.
 */
#include "wavedata/store/WavTmpPlatform.h"
#include "wavedata/store/WavTmpStream.h"
#include <QThread>
#include <QElapsedTimer>
#include <unistd.h>
#include <fstream>
#include <string>
std::function<TFatalErrorAnswer(const QString &)> gWavTmpBoxHook;
void WavTmpShowFatalError(const QString &Text) { if (gWavTmpBoxHook) gWavTmpBoxHook(Text); }
// With no hook set the answer is Abort, so an unattended retry loop ends.
TFatalErrorAnswer WavTmpAskAbortRetryIgnore(const QString &Text) { return gWavTmpBoxHook ? gWavTmpBoxHook(Text) : TFatalErrorAnswer::Abort; }
uint32_t WavTmpTickCount() { static QElapsedTimer t; if (!t.isValid()) t.start(); return uint32_t(t.elapsed()); }
void WavTmpSleep(int Ms) { QThread::msleep(Ms); }
uint32_t WavTmpInstanceId() { return uint32_t(::getpid()); }
// The kernel reports kB, so 8192000 gives 8000; 0 means no figure was found.
int64_t WavTmpAvailableMemoryMB() { std::ifstream f("/proc/meminfo"); std::string k; long long v; std::string u; while (f >> k >> v >> u) if (k == "MemAvailable:") return v / 1024; return 0; }
