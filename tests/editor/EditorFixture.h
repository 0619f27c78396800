#pragma once
// An editor window on a document in memory whose frames tell their index, on
// a fresh per-user folder, with the program's clipboard and scripted dialog
// answers (any box the test did not script fails it).

#include "editor/forms/WavEditor.h"

#include "DocTestSupport.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "wavedata/core/store/WavTmp.h"

#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

class TKlsClipBoard;
class TVclxButton;

namespace editortest {

// Frame i of a test document: left and right differ and tell the index.
TStereoFrame IndexFrame(int64_t Index);
std::vector<TStereoFrame> IndexFrames(int64_t First, int64_t Count);

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Ini lines written before the settings are read (call before open()).
    void setIni(const QByteArray &Text);
    // A document of Frames index frames (stereo or mono: L = R) at Rate in a
    // shown editor.
    TWavEditor &open(int Frames, bool Stereo = true, int Rate = 44100);
    // Writes Frames over the document from its frame 0 and sets its length.
    void fill(const std::vector<TStereoFrame> &Frames);
    // The document's frames.
    std::vector<TStereoFrame> content() const;
    std::vector<TStereoFrame> clipboard() const;
    // Closes the editor and the document, so that the next open() starts afresh.
    void closeDocument();
    // Runs posted events.
    static void settle();
    // Presses a start toggle as a click does.
    static void press(TVclxButton *Button);

    klstest::TempFolder folder;
    std::optional<klstest::ScopedEnv> data, tmp;
    std::optional<klstest::ScriptedDialogs> dialogs;
    TCfg cfg;
    QObject owner;
    TWav wav;
    TKlsClipBoard *clip = nullptr;
    QPointer<TWavEditor> editor;
    // What the events told.
    std::vector<int32_t> positions;
    int lengthChanges = 0, processStarts = 0, processEnds = 0, closes = 0;
};

using doctest::SameFrames;
// Model with frames First..Last removed, or Insert put in at Position.
std::vector<TStereoFrame> Without(std::vector<TStereoFrame> Model, int First, int Last);
std::vector<TStereoFrame> With(std::vector<TStereoFrame> Model, int Position, const std::vector<TStereoFrame> &Insert);

} // namespace editortest
