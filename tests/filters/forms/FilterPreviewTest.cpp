// The ten-second preview on the multimedia layer's virtual-clock backend:
// what the device plays is the filtered copy of ten seconds from the chosen
// frame, in a loop that wraps exactly at its length, with silence past the
// document's end; the document and the form's bindings stay as they were.
#include "NegateForm.h"

#include "filters/forms/framework/DlgFilter.h"
#include "foundation/forms/controls/VclxButton.h"

#include "DocTestSupport.h"

#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"

#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

using namespace doctest;

namespace {

constexpr int PreviewRate = 8000;
constexpr int PreviewFrames = 10 * PreviewRate; // 312 blocks of 256 and half a block

class Preview : public DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        ASSERT_TRUE(kls::mm::SelectPcmBackend(QStringLiteral("virtual")));
        Device().Reset();
        Device().KeepPlayed(true);
    }
    void TearDown() override
    {
        kls::mm::SelectPcmBackend(QStringLiteral("alsa"));
        DocTest::TearDown();
    }
    static kls::mm::VirtualPcmBackend &Device() { return kls::mm::VirtualPcmBackend::Instance(); }

    kls::VirtualClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

TEST_F(Preview, PlaysTheFilteredCopyInALoop)
{
    Doc doc(3 * PreviewRate);
    // Frames the store still holds past the document's end, as after a cut.
    const std::vector<TStereoFrame> stale(5000, TStereoFrame{0.5f, -0.5f});
    doc.Wav.Tmp->WriteFrames(doc.Wav.NumSamples, int(stale.size()), stale.data());
    TNegateForm form;
    form.SetFrequency(PreviewRate);
    form.WavTmp = doc.Wav.Tmp.get();
    form.NumSamples = doc.Wav.NumSamples;
    form.StartFrame = 500;
    form.EndFrame = 900;

    // The listener: lets the device play 20 ms a step and presses Cancel
    // once a little more than two loops have been heard.
    const int wanted = PreviewFrames * 2 + PreviewFrames / 4;
    QTimer listener;
    listener.setInterval(0);
    bool playingSeen = false;
    QObject::connect(&listener, &QTimer::timeout, [&] {
        playingSeen = playingSeen || form.PreviewPlaying;
        Device().Advance(20);
        if (Device().Played().size() >= wanted * 4) {
            listener.stop();
            form.BtnCancel->Click();
        }
    });
    listener.start();
    form.Preview(1000, 0);
    EXPECT_TRUE(playingSeen);
    EXPECT_FALSE(form.PreviewPlaying);
    EXPECT_FALSE(form.isVisible());

    // The bindings and the document are as before.
    EXPECT_EQ(form.WavTmp, doc.Wav.Tmp.get());
    EXPECT_EQ(form.StartFrame, 500);
    EXPECT_EQ(form.EndFrame, 900);
    EXPECT_EQ(form.NumSamples, 3 * PreviewRate);
    EXPECT_FALSE(form.Modified);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));

    // 16-bit stereo as played.
    const QByteArray played = Device().Played();
    ASSERT_GE(played.size(), wanted * 4);
    std::vector<int16_t> samples(size_t(wanted) * 2);
    std::memcpy(samples.data(), played.constData(), samples.size() * sizeof(int16_t));
    int mismatches = 0;
    for (int k = 0; k < wanted && mismatches < 5; ++k) {
        const int i = k % PreviewFrames;
        // Document frames 1000.. negated, then silence past its end.
        const TStereoFrame want =
            1000 + i < doc.Wav.NumSamples ? TStereoFrame{-doc.Model[size_t(1000 + i)].Left, -doc.Model[size_t(1000 + i)].Right}
                                          : TStereoFrame{0, 0};
        const float left = samples[size_t(2 * k)] / 32768.0f, right = samples[size_t(2 * k + 1)] / 32768.0f;
        if (std::fabs(left - want.Left) > 1.5f / 32768 || std::fabs(right - want.Right) > 1.5f / 32768) {
            ++mismatches;
            ADD_FAILURE() << "frame " << k << " of the loop (" << i << " of the preview): " << left << ", " << right
                          << " instead of " << want.Left << ", " << want.Right;
        }
    }
}

// The chooser's preview button: while the chosen filter's form plays its
// preview the chooser's controls are off and the form stays on top without
// the editor's select-all; the form's Cancel ends it, and the chooser comes
// back with its controls, the form hidden and in its own style again.
TEST_F(Preview, TheChoosersButtonRunsItAndGivesTheChooserBack)
{
    Doc doc(3 * PreviewRate);
    doc.Wav.Frequency = PreviewRate;
    doc.Wav.Position = 1000;
    TDlgFilter dialog;
    dialog.Wav = &doc.Wav;
    dialog.OnApplyAll = [](QObject *) {};
    dialog.show();
    dialog.Button1->Click();
    ASSERT_GT(dialog.lBoxFilter->count(), 2);
    dialog.lBoxFilter->setCurrentRow(2); // the DC offset filter
    TFilterForm *form = dialog.FilterForm;
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(dialog.BtnPreview->isEnabled());

    QList<QWidget *> controls{dialog.BtnApply, dialog.BtnConfig, dialog.BtnPreview, dialog.lBoxFilter};
    for (QWidget *b : {dialog.Button1, dialog.Button2, dialog.Button3, dialog.Button4, dialog.Button5})
        controls << b;
    QTimer listener;
    listener.setInterval(0);
    bool playingSeen = false, offWhilePlaying = true, onTop = false, noApplyAll = false;
    QObject::connect(&listener, &QTimer::timeout, [&] {
        Device().Advance(20);
        if (!form->PreviewPlaying)
            return;
        playingSeen = true;
        for (QWidget *c : controls)
            offWhilePlaying = offWhilePlaying && !c->isEnabled();
        onTop = bool(form->windowFlags() & Qt::WindowStaysOnTopHint);
        noApplyAll = !form->OnApplyAll;
        if (Device().Played().size() >= PreviewRate * 4) {
            listener.stop();
            form->BtnCancel->Click();
        }
    });
    listener.start();
    dialog.BtnPreview->Click();
    EXPECT_TRUE(playingSeen);
    EXPECT_TRUE(offWhilePlaying);
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(noApplyAll);
    // The chooser as before, with the same form.
    EXPECT_EQ(dialog.FilterForm, form);
    for (QWidget *c : controls)
        EXPECT_TRUE(c->isEnabled()) << qPrintable(c->objectName());
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form->PreviewPlaying);
    EXPECT_EQ(dialog.BtnPreview->property("Tag").toInt(), 0);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
}

} // namespace
