#include "wavedata/store/KlsClipBoardManager.h"

#include "DocTestSupport.h"
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace {

constexpr int B = WavTmpBlockFrames;

class ClipBoard : public DocTest {
protected:

    static std::vector<TStereoFrame> Slice(const std::vector<TStereoFrame> &v, size_t first, size_t last)
    {
        return std::vector<TStereoFrame>(v.begin() + long(first), v.begin() + long(last) + 1);
    }
    static std::vector<TStereoFrame> Frames(TWavTmp *store, int count)
    {
        std::vector<TStereoFrame> frames(size_t(std::max(count, 0)));
        store->ReadFrames(0, count, frames.data());
        return frames;
    }
};

TEST_F(ClipBoard, CopyClipsTheRange)
{
    Doc doc(3 * B + 100);
    TKlsClipBoard clip;
    doc.Wav.Frequency = 48000;
    doc.Wav.BitsPerSample = 24;
    EXPECT_EQ(clip.Copy(doc.Wav, 10, 5), 0);
    EXPECT_EQ(clip.Count(), 0);

    EXPECT_EQ(clip.Copy(doc.Wav, -20, 99), 100);
    EXPECT_TRUE(SameFrames(Frames(clip.Buffer(), 100), Slice(doc.Model, 0, 99)));
    // Beyond the end: up to the last frame.
    EXPECT_EQ(clip.Copy(doc.Wav, B - 7, 10 * B), 2 * B + 107);
    EXPECT_EQ(clip.Count(), 2 * B + 107);
    EXPECT_TRUE(SameFrames(Frames(clip.Buffer(), clip.Count()), Slice(doc.Model, B - 7, 3 * B + 99)));
    EXPECT_EQ(clip.Frequency(), 48000);
    EXPECT_EQ(clip.BitsPerSample(), 24);
    EXPECT_FALSE(doc.Wav.Modified);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
}

TEST_F(ClipBoard, CutRemovesAndKeepsTheRange)
{
    struct Case {
        int first, last;
    } cases[] = {{0, 99}, {B - 50, 2 * B + 50}, {3 * B, 3 * B + 99}, {5, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        Doc doc(3 * B + 100);
        TKlsClipBoard clip;
        const int n = c.last - c.first + 1;
        ASSERT_EQ(clip.Cut(doc.Wav, c.first, c.last), n);
        EXPECT_EQ(doc.Wav.NumSamples, 3 * B + 100 - n);
        EXPECT_TRUE(doc.Wav.Modified);
        std::vector<TStereoFrame> model = doc.Model;
        model.erase(model.begin() + c.first, model.begin() + c.last + 1);
        EXPECT_TRUE(SameFrames(doc.Content(), model));
        EXPECT_TRUE(SameFrames(Frames(clip.Buffer(), n), Slice(doc.Model, size_t(c.first), size_t(c.last))));
    }
}

TEST_F(ClipBoard, DeleteLeavesTheClipboard)
{
    Doc doc(2 * B);
    TKlsClipBoard clip;
    ASSERT_EQ(clip.Copy(doc.Wav, 0, 9), 10);
    ASSERT_EQ(clip.Delete(doc.Wav, 100, B + 99), B);
    EXPECT_EQ(clip.Count(), 10);
    EXPECT_EQ(doc.Wav.NumSamples, B);
    std::vector<TStereoFrame> model = doc.Model;
    model.erase(model.begin() + 100, model.begin() + B + 100);
    EXPECT_TRUE(SameFrames(doc.Content(), model));
}

TEST_F(ClipBoard, PasteInsertsAndShiftsTheTail)
{
    Doc doc(2 * B);
    TKlsClipBoard clip;
    EXPECT_EQ(clip.Paste(doc.Wav, 0), 0); // empty clipboard
    ASSERT_EQ(clip.Copy(doc.Wav, 1000, 1000 + B), B + 1);
    ASSERT_EQ(clip.Paste(doc.Wav, 70000), B + 1);
    EXPECT_EQ(doc.Wav.NumSamples, 3 * B + 1);
    EXPECT_TRUE(doc.Wav.Modified);
    std::vector<TStereoFrame> model = doc.Model;
    model.insert(model.begin() + 70000, doc.Model.begin() + 1000, doc.Model.begin() + 1001 + B);
    EXPECT_TRUE(SameFrames(doc.Content(), model));
}

TEST_F(ClipBoard, PasteBeyondTheEndLeavesSilence)
{
    Doc doc(B + 500);
    TKlsClipBoard clip;
    ASSERT_EQ(clip.Copy(doc.Wav, 0, 9), 10);
    // Cut the tail away: its frames stay behind in the store.
    ASSERT_EQ(clip.Delete(doc.Wav, B, B + 499), 500);
    ASSERT_EQ(clip.Paste(doc.Wav, B + 100), 110);
    EXPECT_EQ(doc.Wav.NumSamples, B + 110);
    const std::vector<TStereoFrame> content = doc.Content();
    for (int i = B; i < B + 100; ++i)
        ASSERT_TRUE(content[size_t(i)].Left == 0 && content[size_t(i)].Right == 0) << i;
    EXPECT_TRUE(SameFrames(std::vector<TStereoFrame>(content.begin() + B + 100, content.end()), Slice(doc.Model, 0, 9)));
}

TEST_F(ClipBoard, PasteIntoEmptyOrMonoDocuments)
{
    Doc source(100);
    source.Wav.Frequency = 22050;
    source.Wav.BitsPerSample = 8;
    TKlsClipBoard clip;
    ASSERT_EQ(clip.Copy(source.Wav, 0, 99), 100);

    Doc empty(0, false);
    ASSERT_EQ(clip.Paste(empty.Wav, 0), 100);
    EXPECT_EQ(empty.Wav.Frequency, 22050);
    EXPECT_EQ(empty.Wav.BitsPerSample, 8);
    EXPECT_TRUE(empty.Wav.Stereo);
    EXPECT_TRUE(empty.Wav.Modified);
    EXPECT_TRUE(SameFrames(empty.Content(), source.Model));

    Doc mono(10, false);
    ASSERT_EQ(clip.Paste(mono.Wav, 10), 100);
    EXPECT_FALSE(mono.Wav.Stereo);
    const std::vector<TStereoFrame> content = mono.Content();
    for (int i = 0; i < 100; ++i) {
        const TStereoFrame f = DocFrame(i);
        const float mean = (f.Left + f.Right) * 0.5f;
        ASSERT_TRUE(content[size_t(10 + i)].Left == mean && content[size_t(10 + i)].Right == mean) << i;
    }
}

TEST_F(ClipBoard, CancelledCopyOfACutChangesNothing)
{
    Doc doc(3 * B);
    TKlsClipBoard clip;
    CancellingUser user;
    EXPECT_EQ(clip.Cut(doc.Wav, 10, 2 * B), -1);
    EXPECT_EQ(user.Presses, 1);
    EXPECT_EQ(clip.Count(), 0);
    EXPECT_EQ(doc.Wav.NumSamples, 3 * B);
    EXPECT_FALSE(doc.Wav.Modified);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
    // The caption came from the general texts.
    ASSERT_FALSE(user.Captions.isEmpty());
    EXPECT_EQ(user.Captions[0], KlsGeneralText(QStringLiteral("CopyToClipBoard")));
    EXPECT_FALSE(user.Captions[0].startsWith(QStringLiteral("?(")));
}

TEST_F(ClipBoard, StoppedRemovalLosesNoFrames)
{
    SteppingClock clock;
    kls::ScopedClock useClock(clock);
    const QString moving = KlsGeneralText(QStringLiteral("CutOutSelReg"));
    struct Case {
        const char *name;
        std::vector<kls::MsgResult> answers;
        int presses;
        int result;
    } cases[] = {
        {"go on", {kls::MsgResult::Yes, kls::MsgResult::Yes}, 2, 1000},
        {"stop", {kls::MsgResult::No}, 1, -2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(6 * B);
        TKlsClipBoard clip;
        storetest::ScriptedBoxes boxes;
        for (auto a : c.answers)
            boxes.Add(a);
        CancellingUser user(moving, c.presses);
        EXPECT_EQ(clip.Cut(doc.Wav, 100, 1099), c.result);
        EXPECT_EQ(boxes.Count(), c.presses);
        EXPECT_EQ(boxes.asked()[0].Caption, KlsGeneralText(QStringLiteral("Warning")));
        EXPECT_EQ(boxes.asked()[0].Buttons, kls::MsgButtons::YesNo);
        // Either way the document is the one asked for, whole.
        EXPECT_EQ(doc.Wav.NumSamples, 6 * B - 1000);
        std::vector<TStereoFrame> model = doc.Model;
        model.erase(model.begin() + 100, model.begin() + 1100);
        EXPECT_TRUE(SameFrames(doc.Content(), model));
        EXPECT_EQ(clip.Count(), c.result > 0 ? 1000 : 0);
    }
}

TEST_F(ClipBoard, OversizedPasteIsRefused)
{
    Doc doc(1000);
    TKlsClipBoard clip;
    ASSERT_EQ(clip.Copy(doc.Wav, 0, 999), 1000);
    EXPECT_EQ(clip.Paste(doc.Wav, INT32_MAX - 500), 0);
    EXPECT_EQ(doc.Wav.NumSamples, 1000);
    EXPECT_FALSE(doc.Wav.Modified);
    // The longest document a length can tell still fits.
    TWavTmp &store = *doc.Wav.Tmp;
    EXPECT_EQ(InsertWaveRange(doc.Wav, clip.Buffer(), 0, INT32_MAX - 10, INT32_MAX - 1, false, false), INT32_MAX - 1000);
    EXPECT_EQ(doc.Wav.NumSamples, INT32_MAX);
    TStereoFrame f;
    store.ReadFrame(INT32_MAX - 1, f);
    EXPECT_TRUE(f.Left == DocFrame(9).Left);
}

} // namespace
