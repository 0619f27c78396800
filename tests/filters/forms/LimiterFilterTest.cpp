// The limiter's window: settings from the program ini (a saturation of 0
// among them), Cancel in the settings dialog, the run over a document, and
// the hosted guise with its minimize button.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/dynamics/KlsFilterLimiter.h"

#include "DocTestSupport.h"
#include "FilterTestSupport.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace doctest;
using filtertest::IniLayout;
using filtertest::TSettingsFolder;

namespace {

// Checks the limiter form from the outside: each test writes a program ini into its own settings
// folder, builds the form over it, and compares the spin edits, the gain and the ini text saved
// afterwards. The expected peak follows one sum throughout: a full-scale sample comes out at limit
// plus saturation, in percent. The order matters, since the form takes its settings while it is
// constructed.
class LimiterForm : public DocTest {
protected:
    SteppingClock FClock;
    // Declared after FClock because it refers to it: members are built in this order and destroyed
    // in reverse.
    kls::ScopedClock FUseClock{FClock};
};

TEST_F(LimiterForm, SettingsFromTheIni)
{
    struct Case {
        const char *name;
        const char *ini;
        int limit, saturation;
        float fullScale; // what a full-scale sample becomes
    } cases[] = {
        {"no section", "", 70, 5, 0.75f},
        {"both keys", "[LimiterFilter]\nLimit=50\nSaturation=20\n", 50, 20, 0.70f},
        {"saturation 0 is the least there is", "[LimiterFilter]\nLimit=80\nSaturation=0\n", 80, 1, 0.81f},
        {"limit beyond the room the saturation leaves", "[LimiterFilter]\nLimit=99\nSaturation=25\n", 75, 25, 1.0f},
        {"no numbers", "[LimiterFilter]\nLimit=x\nSaturation=\n", 70, 5, 0.75f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettingsFolder settings;
        ASSERT_TRUE(settings.WriteIni(c.ini));
        TLimiterFilterForm form;
        EXPECT_EQ(form.sedLimit->Value(), c.limit);
        EXPECT_EQ(form.sedSaturation->Value(), c.saturation);
        EXPECT_NEAR(form.Limiter().LimitSample(1.0f), c.fullScale, 1e-4);
    }
}

TEST_F(LimiterForm, CancelLeavesTheSettingsAsTheyWere)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[LimiterFilter]\nLimit=60\nSaturation=10\n"));
    TLimiterFilterForm form;
    // Queued before Configure, which blocks in the dialog; the lambda runs from the dialog's own
    // event loop.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_TRUE(form.CfgPanel->isVisible());
        form.sedSaturation->SetValue(20);
        form.sedLimit->SetValue(30);
        form.SettingsPanel->BtnCfgCancel->Click();
    });
    EXPECT_FALSE(form.Configure());
    EXPECT_EQ(form.sedLimit->Value(), 60);
    EXPECT_EQ(form.sedSaturation->Value(), 10);
    EXPECT_NEAR(form.Limiter().LimitSample(1.0f), 0.7f, 1e-4);
    EXPECT_EQ(IniLayout(), QStringList{"[LimiterFilter] Limit=60 Saturation=10"});

    QTimer::singleShot(0, &form, [&] {
        form.sedLimit->SetValue(30);
        form.SettingsPanel->BtnCfgOk->Click();
    });
    EXPECT_TRUE(form.Configure());
    // Only the limit was edited this time, so Saturation=10 also shows that the cancelled 20 did
    // not linger.
    EXPECT_EQ(IniLayout(), QStringList{"[LimiterFilter] Limit=30 Saturation=10"});
    EXPECT_NEAR(form.Limiter().LimitSample(1.0f), 0.4f, 1e-4);
}

TEST_F(LimiterForm, RunOverADocument)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(""));
    constexpr int frames = 20000;
    Doc doc(frames);
    std::vector<TStereoFrame> input(frames);
    for (int i = 0; i < frames; ++i)
        input[size_t(i)] = TStereoFrame{(i / 100) % 2 ? 1.0f : -1.0f, 0.5f};
    doc.Wav.Tmp->WriteFrames(0, frames, input.data());
    TLimiterFilterForm form;
    // A plain pointer: doc owns the store and, declared before the form, outlives it.
    form.WavTmp = doc.Wav.Tmp.get();
    form.NumSamples = frames;
    form.StartFrame = 1000;
    // The end frame is part of the range, so 9000 frames are processed.
    form.EndFrame = 9999;
    ASSERT_TRUE(form.Process());
    EXPECT_TRUE(form.Modified);
    const std::vector<TStereoFrame> got = doc.Content();
    for (int i = 0; i < frames; ++i) {
        const bool inRange = i >= 1000 && i <= 9999;
        // The default 70 and 5 turn both +1 and -1 into 0.75 of themselves.
        ASSERT_NEAR(got[size_t(i)].Left, inRange ? input[size_t(i)].Left * 0.75f : input[size_t(i)].Left, 1e-4) << i;
        ASSERT_EQ(got[size_t(i)].Right, 0.5f); // under the threshold
    }
}

TEST_F(LimiterForm, HostedWithMinimize)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(""));
    TLimiterFilterForm form;
    int minimized = 0, closed = 0;
    form.OnMinimize = [&](QObject *) { ++minimized; };
    form.OnClose = [&](QObject *, TCloseAction &) { ++closed; };
    form.ShowHosted(10, 20);
    EXPECT_TRUE(form.BtnMinimize->isVisible());
    EXPECT_TRUE(form.CfgPanel->isVisible());
    form.sedLimit->SetValue(40);
    // Hosted, OK saves and minimizes, while Cancel below asks to close.
    form.SettingsPanel->BtnCfgOk->Click();
    EXPECT_EQ(minimized, 1);
    EXPECT_EQ(IniLayout(), QStringList{"[LimiterFilter] Limit=40 Saturation=5"});
    form.SettingsPanel->BtnCfgCancel->Click();
    EXPECT_EQ(closed, 1);

    // Real time through the window: a mono stream gets the left result twice.
    form.SetStereo(false);
    // The right input is 0, so a right output of 0.45 can only come from the left channel.
    TStereoFrame f{1.0f, 0.0f};
    form.ProcessStereo(&f, 1);
    EXPECT_NEAR(f.Left, 0.45f, 1e-4);
    EXPECT_EQ(f.Right, f.Left);
}

} // namespace
