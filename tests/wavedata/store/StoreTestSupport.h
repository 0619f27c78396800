#pragma once
// Helpers of the wave store tests: scripted answers for the store's error
// boxes, the store's open temporary files as the system sees them, a file
// size limit that makes real writes fail, and recognisable blocks.

#include "wavedata/core/store/WavTmpStream.h"
#include "platform/core/ScriptedDialogService.h"
#include "support/TestSupport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace storetest {

// Answers the store's error boxes in order through the scripted dialog
// service and keeps their texts. A box without an answer fails the test.
class ScriptedBoxes : public kls::ScriptedDialogService {
public:
    explicit ScriptedBoxes(std::initializer_list<kls::MsgResult> Answers = {});
    ~ScriptedBoxes() override;
    ScriptedBoxes(const ScriptedBoxes &) = delete;
    ScriptedBoxes &operator=(const ScriptedBoxes &) = delete;

    void Add(kls::MsgResult Answer) { answer(Answer); }
    // Runs before the answer of the next box is given (to mend the cause, say).
    void BeforeNextAnswer(std::function<void()> Action) { FBefore = std::move(Action); }
    QStringList Texts() const;
    int Count() const { return int(asked().size()); }

    kls::MessageBoxAnswer messageBox(const kls::MessageBoxRequest &Request) override;

private:
    std::function<void()> FBefore;
    kls::DialogService *FPrevious;
};

// Names (as opened) of this process's deleted files whose name contains Part.
QStringList OpenDeletedFiles(const QString &Part);

using klstest::FileSizeLimit;

// A WAV of Frames stereo frames written by sox from raw 16-bit samples:
// frame i is PatternFrame(i). Float makes a 32-bit IEEE float file.
bool MakeWav(const QString &Path, int Frames, bool Float = false);
TStereoFrame PatternFrame(int64_t Index);

// 65,536 frames that differ from block to block and frame to frame.
std::vector<TStereoFrame> PatternBlock(int Seed);
bool SameBlock(const TStereoFrame *A, const TStereoFrame *B);
bool SameFrame(const TStereoFrame &A, const TStereoFrame &B);

} // namespace storetest
