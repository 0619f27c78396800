#pragma once
// A document for the clipboard and undo tests: a memory store holding
// recognisable frames, a plain model of what it should hold, and a clock
// that lets every "at most every 20 ms" step happen.

#include "wavedata/core/store/WavTmp.h"
#include "platform/core/Clock.h"

#include <QObject>

#include <gtest/gtest.h>

#include <vector>

namespace doctest {

// Runs from the build's program folder, with its text files; the settings
// are read first, since reading them sets the program language, so the texts
// a test expects are those the operations show.
class DocTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

TStereoFrame DocFrame(int64_t Index);

class Doc {
public:
    explicit Doc(int Frames, bool Stereo = true);
    ~Doc();
    Doc(const Doc &) = delete;
    Doc &operator=(const Doc &) = delete;

    // The document's frames 0..NumSamples - 1.
    std::vector<TStereoFrame> Content() const;

    QObject Owner;
    TWav Wav;
    std::vector<TStereoFrame> Model; // the frames written at the start
};

// Replaces the document's frames with Frames.
void Fill(Doc &D, const std::vector<TStereoFrame> &Frames);

bool SameFrames(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B);

// Every reading moves the time on by 25 ms.
class SteppingClock : public kls::Clock {
public:
    qint64 now() override { return FNow += 25; }
    void sleep(qint64 ms) override { FNow += ms; }

private:
    qint64 FNow = 0;
};

} // namespace doctest
