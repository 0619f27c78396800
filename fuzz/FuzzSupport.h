#pragma once
// What the harnesses share: a private scratch folder for the files a parser
// must read by name, and checks that stop the run (so that libFuzzer keeps
// the input) with a message saying which rule broke.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>

namespace klsfuzz {

// Quiets Qt's own messages (the parsers log what they reject) unless
// KLS_FUZZ_VERBOSE is set, and points the per-user, configuration and
// runtime folders into the scratch folder, so that nothing a harness runs
// reads or writes the user's own. LLVMFuzzerInitialize, defined once for
// every harness, calls it; so does fuzz_seeds.
void initHarness();

// The process's scratch folder, ending in "/"; created at the first call and
// removed when the process ends.
const QString &scratchFolder();

// A name in the scratch folder that no earlier call returned. Parsers that
// cache by path and time stamp never see an older file under it.
QString freshFile(const char *Suffix);

// Writes the file and dates it an hour back, so that readers that keep only
// files settled for a while (the ini reader) may keep it.
bool writeFile(const QString &Path, const QByteArray &Bytes);
// Dates a file an hour back, as writeFile does: a file a writer under test
// has just made is then read from the ini reader's kept copy, not parsed
// anew for every key.
bool settle(const QString &Path);
QByteArray readFile(const QString &Path);

// The input as a fresh scratch file, for parsers that read by name.
QString inputFile(const uint8_t *Data, size_t Size, const char *Suffix);
// A number that follows the input, for choices a harness makes.
uint32_t inputSeed(const uint8_t *Data, size_t Size);

[[noreturn]] void fail(const char *Rule, const QString &Detail);

// Whether KLS_FUZZ_VERBOSE is set: harnesses then tell what they do, for
// reading a finding (run the harness on the one input).
bool verbose();
void trace(const QString &Text);

// Floats compared by their bits, so that NaN equals the same NaN.
inline bool sameBits(float A, float B)
{
    return std::memcmp(&A, &B, sizeof A) == 0;
}

} // namespace klsfuzz

// Stops the run when the rule does not hold; Detail is any QString.
#define FUZZ_CHECK(Rule, Detail)                                                                                       \
    do {                                                                                                               \
        if (!(Rule))                                                                                                   \
            klsfuzz::fail(#Rule, Detail);                                                                              \
    } while (0)
