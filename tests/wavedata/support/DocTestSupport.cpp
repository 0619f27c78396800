/*
 * Builds test documents on a wave temp store and compares their frames. A Doc opens its store,
 * writes generated frames and keeps the same frames in Model, so a test can change the store and
 * hold Content against Model or another list with SameFrames.
 */
#include "DocTestSupport.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "support/TestSupport.h"

namespace doctest {

void DocTest::SetUp()
{
    InitKlsCfg(klstest::programFile());
    TCfg cfg;
    ReadCfg(cfg);
}

void DocTest::TearDown()
{
    InitKlsCfg();
}

TStereoFrame DocFrame(int64_t Index)
{
    // Left cycles every 100003 frames and right every 7919; both are prime, so a pair of values
    // returns only after 791923757 frames.
    return {float(Index % 100003) / 100003.0f, -float(Index % 7919) / 7919.0f};
}

Doc::Doc(int Frames, bool Stereo)
{
    InitWav(Wav, QStringLiteral("doc.wav"), 44100, 16, Stereo, FileTypeFromNumber(1), FileFormatFromNumber(1), true);
    OpenWaveTempBuffer(Wav.Tmp.get(), nullptr);
    for (int i = 0; i < Frames; ++i)
        Model.push_back(DocFrame(i));
    Wav.Tmp->WriteFrames(0, Frames, Model.data());
    Wav.NumSamples = Frames;
}

Doc::~Doc()
{
    Wav = TWav{};
}

std::vector<TStereoFrame> Doc::Content() const
{
    // A negative NumSamples reads as an empty document.
    std::vector<TStereoFrame> frames(size_t(std::max(Wav.NumSamples, 0)));
    Wav.Tmp->ReadFrames(0, int(frames.size()), frames.data());
    return frames;
}

bool SameFrames(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B)
{
    // Checked first, because the loop indexes B by A's length.
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (A[i].Left != B[i].Left || A[i].Right != B[i].Right)
            return false;
    return true;
}

void Fill(Doc &D, const std::vector<TStereoFrame> &Frames)
{
    D.Wav.Tmp->WriteFrames(0, int(Frames.size()), Frames.data());
    D.Wav.NumSamples = int32_t(Frames.size());
}

} // namespace doctest
