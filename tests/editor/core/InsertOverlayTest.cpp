// Insert with crossfades and overlay over hand-built documents: exact
// lengths, the two shares of every crossfade frame, windows kept inside the
// document, the preview's frames equal to the result, and undo restoring a
// sox-made file bit for bit.
#include "editor/core/InsertOverlay.h"

#include "DocTestSupport.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/KlsUndoManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using doctest::Doc;
using doctest::Fill;
using doctest::SameFrames;

// A source store of Frames frames: frame i is (i / 1e5 + 0.1, -(i / 1e5) - 0.1).
struct Source {
    explicit Source(int Frames, bool Stereo = true)
    {
        Store.Open(QString(), nullptr, false);
        for (int i = 0; i < Frames; ++i)
            Model.push_back({float(i / 1e5 + 0.1), Stereo ? float(-i / 1e5 - 0.1) : float(i / 1e5 + 0.1)});
        Store.WriteFrames(0, Frames, Model.data());
        Src = {&Store, 0, Frames, Stereo};
    }
    TWavTmp Store;
    std::vector<TStereoFrame> Model;
    TInsOvlSource Src;
};

std::vector<TStereoFrame> Constant(int Frames, TStereoFrame F)
{
    return std::vector<TStereoFrame>(size_t(Frames), F);
}

TEST(Insert, TheDocumentGrowsByTheSourceLessBothFadesAndTheMiddleIsTheSource)
{
    Doc d(50000);
    Source s(10000);
    const TInsertParams p{20000, 1000, 1000, false};
    const TInsertPlan plan = InsertWithCrossfade(d.Wav, s.Src, p, {});
    ASSERT_TRUE(plan.Valid);
    EXPECT_EQ(plan.Growth, 8000);
    EXPECT_EQ(plan.First, 21000);
    EXPECT_EQ(plan.Last, 28999);
    EXPECT_EQ(d.Wav.NumSamples, 58000);
    const std::vector<TStereoFrame> out = d.Content();
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(out[size_t(i)].Left, d.Model[size_t(i)].Left) << i;
    for (int i = 0; i < 8000; ++i)
        ASSERT_EQ(out[size_t(21000 + i)].Left, s.Model[size_t(1000 + i)].Left) << i;
    // After the tail the document goes on with its former frames from 22000.
    for (int i = 30000; i < 58000; ++i)
        ASSERT_EQ(out[size_t(i)].Right, d.Model[size_t(i - 8000)].Right) << i;
}

TEST(Insert, WithoutFadesTheSourceGoesInUnchanged)
{
    Doc d(3000);
    Source s(500);
    ASSERT_TRUE(InsertWithCrossfade(d.Wav, s.Src, {1000, 0, 0, true}, {}).Valid);
    std::vector<TStereoFrame> model = d.Model;
    model.insert(model.begin() + 1000, s.Model.begin(), s.Model.end());
    EXPECT_TRUE(SameFrames(d.Content(), model));
}

// Source (0.5, 0) over a document of (0, 0.5): the left side shows the
// source's share, the right side the document's; together they make 1, and
// the source's share follows the curve, rising over the head and falling
// over the tail.
TEST(Insert, TheSharesOfEachCrossfadeFrameAddUpToOneAlongTheCurve)
{
    for (const bool log : {false, true}) {
        SCOPED_TRACE(log);
        const int t = 400, g = 300;
        Doc d(0);
        Fill(d, Constant(5000, {0.0f, 0.5f}));
        TWavTmp store;
        store.Open(QString(), nullptr, false);
        const std::vector<TStereoFrame> src = Constant(2000, {0.5f, 0.0f});
        store.WriteFrames(0, 2000, src.data());
        const TInsertParams p{1000, t, g, log};
        const TInsertPlan plan = InsertWithCrossfade(d.Wav, {&store, 0, 2000, true}, p, {});
        ASSERT_TRUE(plan.Valid);
        const std::vector<TStereoFrame> out = d.Content();
        auto curve = [log](double X) { return log ? (std::pow(10.0, X) - 1.0) / 9.0 : X; };
        for (int k = 0; k < t; ++k) {
            const TStereoFrame &f = out[size_t(1000 + k)];
            ASSERT_NEAR(f.Left / 0.5 + f.Right / 0.5, 1.0, 1e-6) << k;
            ASSERT_NEAR(f.Left / 0.5, curve(double(k) / t), 1e-6) << k;
        }
        for (int k = 0; k < g; ++k) {
            const TStereoFrame &f = out[size_t(plan.Last + 1 + k)];
            ASSERT_NEAR(f.Left / 0.5 + f.Right / 0.5, 1.0, 1e-6) << k;
            ASSERT_NEAR(f.Right / 0.5, curve(double(k) / (g + 1)), 1e-6) << k;
        }
    }
}

// Too few document frames after the head for the tail: the tail is shortened
// to them, and nothing is written past the lengthened document's end.
TEST(Insert, TheTailCrossfadeStaysInsideTheDocument)
{
    Doc d(3000);
    Source s(2000);
    // A marker just past where the lengthened document will end.
    const TStereoFrame marker{0.75f, 0.75f};
    const TInsertParams p{2500, 300, 600, false};
    TInsertPlan plan = PlanInsert(3000, s.Src, p);
    ASSERT_TRUE(plan.Valid);
    EXPECT_EQ(plan.Tail, 200);
    d.Wav.Tmp->WriteFrame(3000 + plan.Growth, marker);
    plan = InsertWithCrossfade(d.Wav, s.Src, p, {});
    ASSERT_TRUE(plan.Valid);
    EXPECT_EQ(d.Wav.NumSamples, 3000 + 1100);
    // What lay past the end moved up with the frames before it (the store
    // moves all it holds after the insert); nothing was written past the
    // new end: the frames there are the silence that followed the old end.
    TStereoFrame after;
    d.Wav.Tmp->ReadFrame(d.Wav.NumSamples + plan.Growth, after);
    EXPECT_EQ(after.Left, marker.Left);
    std::vector<TStereoFrame> past(size_t(plan.Growth));
    d.Wav.Tmp->ReadFrames(d.Wav.NumSamples, plan.Growth, past.data());
    EXPECT_TRUE(SameFrames(past, std::vector<TStereoFrame>(past.size(), TStereoFrame{0, 0})));
    // The last frame is the last former frame, mixed almost all the way back.
    const std::vector<TStereoFrame> out = d.Content();
    const double x = 199.0 / 201.0; // FadeGain(199, 0, 201)
    EXPECT_NEAR(out.back().Left, (1 - x) * s.Model[size_t(1400 + 199)].Left + x * d.Model[2999].Left, 1e-6);
}

TEST(Insert, RefusedWhenTheFadesFillTheSourceOrTheHeadLeavesTheDocument)
{
    Doc d(1000);
    Source s(3000);
    EXPECT_FALSE(InsertWithCrossfade(d.Wav, s.Src, {0, 2000, 1500, false}, {}).Valid);
    EXPECT_FALSE(InsertWithCrossfade(d.Wav, s.Src, {900, 200, 0, false}, {}).Valid);
    EXPECT_FALSE(InsertWithCrossfade(d.Wav, s.Src, {-1, 0, 0, false}, {}).Valid);
    EXPECT_EQ(d.Wav.NumSamples, 1000);
    EXPECT_TRUE(SameFrames(d.Content(), d.Model));
}

TEST(Overlay, CrossfadeAtFullVolumeReplacesTheDocumentBetweenTheFades)
{
    Doc d(10000);
    Source s(4000);
    TOverlayParams p;
    p.Position = 2000;
    p.TopGap = 500;
    p.EndGap = 500;
    p.CrossFade = true;
    const TOverlayPlan plan = PlanOverlay(10000, s.Src, p);
    EXPECT_EQ(plan.Stop, 5999);
    EXPECT_EQ(plan.FadeInEnd, 2500);
    EXPECT_EQ(plan.FadeOutStart, 5499);
    ASSERT_TRUE(OverlayMix(d.Wav, s.Src, p, nullptr));
    const std::vector<TStereoFrame> out = d.Content();
    for (int i = 2500; i <= 5499; ++i)
        ASSERT_FLOAT_EQ(out[size_t(i)].Left, s.Model[size_t(i - 2000)].Left) << i;
    // In the fade-in the shares of document and source add up to one.
    const int i = 2250;
    const double g = 0.5;
    EXPECT_NEAR(out[i].Left, (1 - g) * d.Model[i].Left + g * s.Model[250].Left, 1e-6);
    EXPECT_EQ(out[1999].Left, d.Model[1999].Left);
    EXPECT_EQ(out[6000].Left, d.Model[6000].Left);
}

TEST(Overlay, PastTheEndTheMixStopsOrTheDocumentGrows)
{
    Source s(3000);
    TOverlayParams p;
    p.Position = 9000;
    p.Volume = 16384;
    p.TopGap = 100;
    p.EndGap = 200;
    {
        Doc d(10000);
        ASSERT_TRUE(OverlayMix(d.Wav, s.Src, p, nullptr));
        EXPECT_EQ(d.Wav.NumSamples, 10000);
        const std::vector<TStereoFrame> out = d.Content();
        const double v = 16384.0 / 32767.0;
        EXPECT_NEAR(out[9500].Left, d.Model[9500].Left + v * s.Model[500].Left, 1e-6);
    }
    {
        Doc d(10000);
        p.MakeLonger = true;
        ASSERT_TRUE(OverlayMix(d.Wav, s.Src, p, nullptr));
        EXPECT_EQ(d.Wav.NumSamples, 12000);
        const std::vector<TStereoFrame> out = d.Content();
        const double v = 16384.0 / 32767.0;
        // Beyond the old end: the source alone, at the volume, then faded out.
        EXPECT_NEAR(out[11000].Left, v * s.Model[2000].Left, 1e-6);
        EXPECT_NEAR(out[11900].Left, v * (99.0 / 200.0) * s.Model[2900].Left, 1e-6); // falling from 11799 to 11999
        EXPECT_EQ(out[11999].Left, 0.0f);
    }
}

TEST(Overlay, AStereoSourceOnAMonoDocumentIsMixedDownAndUnchosenChannelsStay)
{
    Source s(1000);
    {
        Doc d(0, false);
        Fill(d, Constant(2000, {0.1f, 0.1f}));
        TOverlayParams p;
        ASSERT_TRUE(OverlayMix(d.Wav, s.Src, p, nullptr));
        const std::vector<TStereoFrame> out = d.Content();
        // The source's channels are opposite: their mean is 0.
        EXPECT_NEAR(out[500].Left, 0.1f, 1e-6);
        EXPECT_EQ(out[500].Left, out[500].Right);
    }
    {
        Doc d(2000);
        TOverlayParams p;
        p.Channel[0] = false;
        ASSERT_TRUE(OverlayMix(d.Wav, s.Src, p, nullptr));
        const std::vector<TStereoFrame> out = d.Content();
        EXPECT_EQ(out[500].Left, d.Model[500].Left);
        EXPECT_NEAR(out[500].Right, d.Model[500].Right + s.Model[500].Right, 1e-6);
    }
}

TEST(Overlay, ACancelKeepsWhatWasMixed)
{
    Doc d(200000);
    Source s(200000);
    TOverlayParams p;
    const bool done = OverlayMix(d.Wav, s.Src, p, [](int32_t Frame, int, bool &Cancel) { Cancel = Frame >= 65536; });
    EXPECT_FALSE(done);
    const std::vector<TStereoFrame> out = d.Content();
    EXPECT_NEAR(out[65535].Left, d.Model[65535].Left + s.Model[65535].Left, 1e-6);
    EXPECT_EQ(out[65536].Left, d.Model[65536].Left);
}

// The preview plays what the operation will leave: every result frame the
// generator gives equals the document after the operation.
TEST(Preview, TheFramesOfThePreviewAreTheResult)
{
    Source stereo(5000), mono(5000, false);
    struct Case {
        bool Overlay;
        bool DocStereo;
        TInsOvlSource *Src;
    };
    for (const Case c : {Case{false, true, &stereo.Src}, Case{false, false, &stereo.Src}, Case{true, true, &mono.Src},
                         Case{true, false, &stereo.Src}}) {
        SCOPED_TRACE(testing::Message() << c.Overlay << c.DocStereo);
        Doc d(8000, c.DocStereo);
        TInsertParams ip{7000, 700, 2000, true};
        TOverlayParams op;
        op.Position = 6000;
        op.TopGap = 300;
        op.EndGap = 900;
        op.MakeLonger = true;
        op.Volume = 20000;
        const int32_t length = c.Overlay ? OverlayResultLength(d.Wav, *c.Src, op) : InsertResultLength(d.Wav, *c.Src, ip);
        std::vector<TStereoFrame> preview(size_t(length) + 10);
        if (c.Overlay)
            OverlayResultFrames(d.Wav, *c.Src, op, 0, int(preview.size()), preview.data());
        else
            InsertResultFrames(d.Wav, *c.Src, ip, 0, int(preview.size()), preview.data());
        EXPECT_TRUE(SameFrames(d.Content(), d.Model)); // the preview changed nothing
        if (c.Overlay)
            ASSERT_TRUE(OverlayMix(d.Wav, *c.Src, op, nullptr));
        else
            ASSERT_TRUE(InsertWithCrossfade(d.Wav, *c.Src, ip, {}).Valid);
        ASSERT_EQ(d.Wav.NumSamples, length);
        const std::vector<TStereoFrame> out = d.Content();
        for (int i = 0; i < length; ++i) {
            ASSERT_FLOAT_EQ(preview[size_t(i)].Left, out[size_t(i)].Left) << i;
            ASSERT_FLOAT_EQ(preview[size_t(i)].Right, out[size_t(i)].Right) << i;
        }
        EXPECT_EQ(preview[size_t(length)].Left, 0.0f);
    }
}

// ---- undo restores a file made by sox bit for bit

class UndoOfFile : public doctest::DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        file = folder.file(QStringLiteral("tone.wav"));
        ASSERT_TRUE(mp3tools::run(QStringLiteral("sox"),
                                  {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                   QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("2"),
                                   file, QStringLiteral("synth"), QStringLiteral("3"), QStringLiteral("sine"),
                                   QStringLiteral("440"), QStringLiteral("sine"), QStringLiteral("1230"),
                                   QStringLiteral("gain"), QStringLiteral("-3")}));
        InitWav(wav, file, 44100, 16, true, FileTypeFromNumber(1), FileFormatFromNumber(1), true);
        TWavLoad *loader = nullptr;
        ASSERT_EQ(OpenAudioFileByExtension(&owner, file, wav, loader), oaOpened);
        ASSERT_TRUE(wav.Tmp->Open(QString(), loader, true));
    }
    void TearDown() override
    {
        wav = TWav{};
        DocTest::TearDown();
    }
    // The document as 16-bit samples against sox's reading of the file.
    void expectTheFile()
    {
        QByteArray pcm;
        ASSERT_TRUE(mp3tools::run(QStringLiteral("sox"),
                                  {file, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                                   QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-")},
                                  &pcm));
        const auto *ref = reinterpret_cast<const int16_t *>(pcm.constData());
        ASSERT_EQ(int64_t(wav.NumSamples) * 4, pcm.size());
        std::vector<TStereoFrame> frames(size_t(wav.NumSamples));
        wav.Tmp->ReadFrames(0, wav.NumSamples, frames.data());
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(frames[i].Left * 32768.0f, float(ref[2 * i])) << i;
            ASSERT_EQ(frames[i].Right * 32768.0f, float(ref[2 * i + 1])) << i;
        }
    }
    klstest::TempFolder folder;
    QString file;
    QObject owner;
    TWav wav;
};

TEST_F(UndoOfFile, UndoOfAnInsertWithCrossfadesRestoresTheFile)
{
    Source s(30000);
    TKlsUndo undo;
    undo.SetLevels(5);
    // The tail would reach past the end: it is shortened.
    for (const TInsertParams p : {TInsertParams{50000, 4000, 6000, true}, TInsertParams{120000, 3000, 12000, false}}) {
        const TInsertPlan plan = PlanInsert(wav.NumSamples, s.Src, p);
        ASSERT_TRUE(plan.Valid);
        ASSERT_TRUE(undo.AddOverlay(wav, p.Position, plan.First, plan.Last, p.Position + s.Src.Size, 0, 0));
        ASSERT_TRUE(InsertWithCrossfade(wav, s.Src, p, {}).Valid);
        int32_t a, b, c, e;
        bool select;
        ASSERT_TRUE(undo.Undo(wav, a, b, c, e, select));
        expectTheFile();
    }
}

TEST_F(UndoOfFile, UndoOfAnOverlayRestoresTheFile)
{
    Source s(30000);
    TKlsUndo undo;
    TOverlayParams p;
    p.Position = 110000;
    p.TopGap = 1000;
    p.EndGap = 1000;
    const TOverlayPlan plan = PlanOverlay(wav.NumSamples, s.Src, p);
    ASSERT_TRUE(undo.AddChange(wav, p.Position, plan.Stop, 0, 0, false));
    ASSERT_TRUE(OverlayMix(wav, s.Src, p, nullptr));
    int32_t a, b, c, e;
    bool select;
    ASSERT_TRUE(undo.Undo(wav, a, b, c, e, select));
    expectTheFile();
}

} // namespace
