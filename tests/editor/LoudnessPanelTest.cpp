// The loudness settings panel on its own: the volume shown in dB or per
// cent with its limits, changes written into the bound engine and reported
// once, and pictures of the panel and of its dialog form.
#include "EditorFixture.h"

#include "ControlTestSupport.h"

#include "editor/forms/LoudnessConfigDialog.h"
#include "editor/core/KlsLoudness.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

using namespace editortest;

namespace {

// SetData binds an engine and fills the controls from it without a report. After that a change of
// a control goes straight into the engine and calls OnChanged. The engines are made by the tests
// themselves, without an editor window.
class LoudnessPanel : public EditorTest {};

TEST_F(LoudnessPanel, TheVolumeInDecibelsAndPerCentWithItsLimits)
{
    struct Case {
        float Volume;
        TKlsLoudnessVolumeMode Mode;
        double Spin;
        int Bar;
        const char *Unit;
    };
    // 0.95 is -0.45 dB: the edit shows -0.4 and the bar the whole number 0. Silence has no finite
    // dB value and shows the lower limit of -100. 0.004 would be 0.4 per cent and is raised to the
    // lower limit of 1.
    for (const Case c : {Case{0.95f, vmDB, -0.4, 0, "dB"}, Case{0.0f, vmDB, -100.0, -100, "dB"},
                         Case{0.004f, vmPercent, 1.0, 1, "%"}, Case{0.5f, vmPercent, 50.0, 50, "%"}}) {
        SCOPED_TRACE(c.Volume);
        // The panel keeps a pointer to the engine, so the engine is declared first and is
        // destroyed after the panel.
        TKlsLoudness engine;
        engine.Volume = c.Volume;
        engine.VolumeMode = c.Mode;
        TKlsLoudnessConfigDialog panel;
        panel.SetData(&engine);
        EXPECT_NEAR(panel.sedVolume->Value(), c.Spin, 1e-9);
        EXPECT_EQ(panel.tbVolume->Pos(), c.Bar);
        EXPECT_EQ(panel.lblVolumeMode->text(), QLatin1String(c.Unit));
        // Showing changed nothing in the engine.
        EXPECT_FLOAT_EQ(engine.Volume, c.Volume);
    }
}

TEST_F(LoudnessPanel, ChangesGoIntoTheEngineAndAreReported)
{
    TKlsLoudness engine;
    engine.VolumeMode = vmDB;
    TKlsLoudnessConfigDialog panel;
    int changes = 0;
    // The handler is set before SetData, so a report made while the panel is being filled would be
    // counted.
    panel.OnChanged = [&](QObject *) { ++changes; };
    panel.SetData(&engine);
    EXPECT_EQ(changes, 0);
    panel.rbScaleMean->setChecked(true);
    EXPECT_EQ(engine.PeakMode, pmAvg);
    panel.cbMaintainRatio->setChecked(true);
    panel.cbMaintainRatio->setChecked(true); // no change, no report
    EXPECT_TRUE(engine.MaintainStereoRatio);
    EXPECT_EQ(changes, 2);
    panel.sedVolume->SetValue(-6.0);
    EXPECT_NEAR(engine.Volume, std::pow(10.0, -6.0 / 20), 1e-6);
    EXPECT_EQ(panel.tbVolume->Pos(), -6);
    // The edit has moved the track bar along with it, yet the change counts once: the bar does not
    // report a second time.
    EXPECT_EQ(changes, 3);
    // Another engine fills the panel without reporting.
    TKlsLoudness other;
    // The mode is set before binding, because the panel reads the engine in SetData.
    other.HumanMode = true;
    panel.SetData(&other);
    EXPECT_TRUE(panel.rbScaleHuman->isChecked());
    EXPECT_EQ(changes, 3);
}

TEST_F(LoudnessPanel, PicturesOfThePanelAndTheDialog)
{
    for (const int language : {0, 1}) {
        SetProgramLanguage(language);
        TKlsLoudness engine;
        engine.VolumeMode = vmDB;
        engine.HumanMode = true;
        TKlsLoudnessConfigDialogFull dialog;
        // The dialog creates its own panel, which still needs an engine before it has anything to
        // show.
        dialog.Panel->SetData(&engine);
        dialog.show();
        settle();
        EXPECT_EQ(ctltest::textsThatDoNotFit(dialog), QStringList()) << language;
        EXPECT_TRUE(ctltest::savePicture(dialog, QStringLiteral("loudness-dialog-%1.png").arg(language)));
        EXPECT_TRUE(ctltest::savePicture(*dialog.Panel, QStringLiteral("loudness-panel-%1.png").arg(language)));
    }
}

} // namespace
