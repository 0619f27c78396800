#pragma once
// What the filter suites share: an engine whose every change is known by
// hand (it negates the processed channels and notes what it was given), and
// the settings folder of a test, so that the program ini is a real file in a
// fresh temporary folder.

#include "filters/core/framework/FilterEngine.h"
#include "support/TestSupport.h"
#include "wavedata/core/store/WavTmp.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <memory>
#include <vector>

namespace filtertest {

class TNegateEngine final : public TFilterEngine {
public:
    void Start(const TFilterFormat &Format) override;
    void ProcessBlock(TStereoFrame *Frames, int Count) override;
    int SampleDelay() const override { return Delay; }
    int BlockFrames() const override { return Block; }
    int LeadInFrames() const override { return LeadIn; }

    // Gives the negated frames out Delay frames late (silence first), asks
    // for blocks of Block frames and a lead-in of LeadIn frames.
    int Delay = 0;
    int Block = 0;
    int LeadIn = 0;

    TFilterFormat Format;
    int Starts = 0;
    // Before each block, with its number (from 0): where a test acts as
    // the user in the middle of a run.
    std::function<void(int Block)> OnBlock;
    std::vector<int> Blocks;          // the length of every block, in order
    std::vector<TStereoFrame> Seen;   // every frame given, in order

private:
    std::vector<TStereoFrame> FLate; // the last Delay negated frames
};

// Model after a run that negated the chosen channels of frames Start..End.
std::vector<TStereoFrame> Negated(std::vector<TStereoFrame> Model, int Start, int End, bool Left = true,
                                  bool Right = true);

// The program ini as "[section] key=value …" lines, sorted: what a rewrite
// keeps, not where it puts it.
QStringList IniLayout();

// $XDG_DATA_HOME in a fresh folder and the program folder in the build, for
// the lifetime of the object: the program ini is CfgIniFileName() there.
class TSettingsFolder {
public:
    TSettingsFolder();
    ~TSettingsFolder();
    // Replaces the program ini with Text and hands the stores its settings
    // (the defaults again when the folder goes).
    bool WriteIni(const QByteArray &Text) const;
    QByteArray ReadIni() const;

private:
    klstest::TempFolder FFolder;
    std::unique_ptr<klstest::ScopedEnv> FEnv;
};

// A store over a float WAV file of three store blocks and 500 frames (the
// frames of doctest::DocFrame), frame WavTmpBlockFrames + 10 edited in the
// store: blocks that still read the file and one that does not.
struct TSourceStore {
    TSourceStore();
    klstest::TempFolder Folder;
    TWavTmp Store;
    bool Opened = false;
    // What the store reads for its first frames, past the file's end too
    // (silence there).
    std::vector<TStereoFrame> Before;
};

} // namespace filtertest
