#pragma once
// Provisional: what the store needs of the platform layer.
#include <QString>
#include <cstdint>
enum class TFatalErrorAnswer;
void WavTmpShowFatalError(const QString &Text);
TFatalErrorAnswer WavTmpAskAbortRetryIgnore(const QString &Text);
uint32_t WavTmpTickCount();
void WavTmpSleep(int Ms);
uint32_t WavTmpInstanceId();
int64_t WavTmpAvailableMemoryMB();
