/*
 * Swaps in a scripted dialog service for an object's lifetime, finds deleted files the process
 * still holds open, and makes frames whose values follow from their index. MakeWav writes the same
 * two formulas that PatternFrame evaluates, so a test can compute any expected frame. PatternBlock
 * is a separate pattern, keyed by a seed.
 */
#include "StoreTestSupport.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace storetest {

ScriptedBoxes::ScriptedBoxes(std::initializer_list<kls::MsgResult> Answers)
    : kls::ScriptedDialogService([](const QString &message) { ADD_FAILURE() << message.toStdString(); })
    , FPrevious(kls::setDialogService(this))
{
    for (kls::MsgResult a : Answers)
        answer(a);
}

ScriptedBoxes::~ScriptedBoxes()
{
    // Puts back the service found at construction, so nested objects must go in reverse order of
    // their making.
    kls::setDialogService(FPrevious);
}

kls::MessageBoxAnswer ScriptedBoxes::messageBox(const kls::MessageBoxRequest &Request)
{
    if (FBefore) {
        auto action = std::move(FBefore);
        // Emptied before the call, so the action runs for one box only and may itself set the
        // next.
        FBefore = nullptr;
        action();
    }
    return kls::ScriptedDialogService::messageBox(Request);
}

QStringList ScriptedBoxes::Texts() const
{
    QStringList texts;
    for (const auto &a : asked())
        texts << a.Text;
    return texts;
}

QStringList OpenDeletedFiles(const QString &Part)
{
    QStringList names;
    // An unlinked file's name ends in " (deleted)", ten characters, which are cut off again.
    for (const klstest::OpenFile &file : klstest::openFiles())
        if (file.name.contains(Part) && file.name.endsWith(QStringLiteral(" (deleted)")))
            names << file.name.chopped(10);
    names.sort();
    return names;
}

namespace {

int16_t PatternLeft(int64_t i)
{
    // In block 0 each 16-bit value comes once, as 7 is odd; i / 65536 shifts later blocks: frame 0
    // gives -32768, frame 65536 gives -32767.
    return int16_t((i * 7 + i / 65536) % 65536 - 32768);
}

int16_t PatternRight(int64_t i)
{
    return int16_t(32767 - (i * 3) % 65535);
}

} // namespace

TStereoFrame PatternFrame(int64_t Index)
{
    return {float(PatternLeft(Index)) / 32768.0f, float(PatternRight(Index)) / 32768.0f};
}

bool MakeWav(const QString &Path, int Frames, bool Float)
{
    const QString raw = Path + QStringLiteral(".raw");
    {
        // The inner scope closes and so flushes the file before sox reads it.
        QFile f(raw);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        std::vector<int16_t> chunk;
        for (int first = 0; first < Frames; first += 65536) {
            const int n = std::min(65536, Frames - first);
            chunk.resize(size_t(n) * 2);
            for (int i = 0; i < n; ++i) {
                chunk[size_t(2 * i)] = PatternLeft(first + i);
                chunk[size_t(2 * i + 1)] = PatternRight(first + i);
            }
            f.write(reinterpret_cast<const char *>(chunk.data()), qint64(chunk.size() * 2));
        }
    }
    QStringList args = {"-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c", "2", "-L", raw};
    // sox applies format options to the file named after them, here the output.
    if (Float)
        args << "-e" << "floating-point" << "-b" << "32";
    args << Path;
    QProcess sox;
    sox.start(QStringLiteral("sox"), args);
    const bool ok = sox.waitForFinished(120000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
    QFile::remove(raw);
    return ok;
}

std::vector<TStereoFrame> PatternBlock(int Seed)
{
    std::vector<TStereoFrame> frames(WavTmpBlockFrames);
    // Seed 1 gives {1.5, -1.25} at frame 32768.
    for (int i = 0; i < WavTmpBlockFrames; ++i)
        frames[size_t(i)] = {float(Seed) + float(i) / 65536.0f, -float(Seed) - float(i) / 131072.0f};
    return frames;
}

bool SameFrame(const TStereoFrame &A, const TStereoFrame &B)
{
    return A.Left == B.Left && A.Right == B.Right;
}

bool SameBlock(const TStereoFrame *A, const TStereoFrame *B)
{
    // Compares bytes: 0.0 and -0.0 differ here but not in SameFrame.
    return std::memcmp(A, B, WavTmpBlockBytes) == 0;
}

} // namespace storetest
