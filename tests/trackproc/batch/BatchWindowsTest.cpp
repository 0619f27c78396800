// The scan window and the no-tracks panel under the offscreen platform, in
// German and English: every text is translated and fits; the panel reports
// the scan mode of each choice and shows only the controls that choice needs.
#include "trackproc/batch/forms/KlsTrackProcessorBatchNoTracksForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchScanForm.h"

#include "ControlTestSupport.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// Checks two of the batch forms on their own, without the wizard that hosts them. The fixture
// points the configuration at the test's program file before each test and calls InitKlsCfg() with
// no argument afterwards. The first test binds freshly loaded texts to both forms once per
// language, the second drives the panel's choices without binding any texts. Both show a form and
// let settle() run the event loop before they read its state.
class BatchWindows : public ::testing::Test {
protected:
    void SetUp() override { InitKlsCfg(klstest::programFile()); }
    void TearDown() override { InitKlsCfg(); }

    static std::unique_ptr<TTxtRsc> Texts(int Language)
    {
        auto texts = std::make_unique<TTxtRsc>();
        texts->SetLanguage(Language);
        texts->SetFileName(ProgramFolder() + "klstrackprocessorbatchwizard.txr");
        texts->Load();
        return texts;
    }
    // Several passes, because handling one event can post another. It does not wait for timers
    // that are still to expire.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
};

// Index goes to SetLanguage(), Suffix into the failure trace and the picture names. Scan and
// Heading are the expected texts as UTF-8, hence the fromUtf8() where they are compared.
struct Language {
    int Index;
    const char *Suffix;
    const char *Scan;
    const char *Heading;
};
const Language Languages[] = {{0, "de", "Trackerkennung starten", "Diese Datei hat noch keine Tracks."},
                              {1, "en", "Start track scan", "This file has no tracks yet."}};

TEST_F(BatchWindows, ScanWindowAndNoTracksPanelInBothLanguages)
{
    for (const Language &lang : Languages) {
        SCOPED_TRACE(lang.Suffix);
        // Declared before the two forms, which get only the raw pointer, so it is destroyed after
        // them.
        const auto texts = Texts(lang.Index);
        TTrackProcessorBatchScanForm scan;
        scan.Bind(texts.get(), nullptr, nullptr);
        // A child of a hidden window reports isVisible() as false, so without this the checks for
        // Cancel and Gauge would pass whatever their state.
        scan.show();
        settle();
        EXPECT_EQ(scan.BtnScan->text(), QString::fromUtf8(lang.Scan));
        EXPECT_FALSE(scan.windowTitle().startsWith('#'));
        EXPECT_EQ(ctltest::textsThatDoNotFit(scan), QStringList());
        EXPECT_EQ(ctltest::textsOfMissingKeys(scan), QStringList());
        // Idle: the scan button, no cancel, no progress; the defaults.
        EXPECT_TRUE(scan.BtnScan->isVisible());
        EXPECT_FALSE(scan.BtnCancel->isVisible());
        EXPECT_FALSE(scan.Gauge->isVisible());
        EXPECT_EQ(scan.sedPause->value(), 2000);
        EXPECT_EQ(scan.sedMinTrackLen->value(), 90);
        EXPECT_EQ(scan.sedTrigger->value(), -50);
        EXPECT_TRUE(scan.cbTriggerLevelAuto->isChecked());
        EXPECT_TRUE(ctltest::savePicture(scan, QStringLiteral("trackproc-batch-scan-%1.png").arg(lang.Suffix)));

        TTrackProcessorBatchNoTracksForm panel;
        panel.Bind(texts.get(), nullptr);
        panel.resize(520, 360);
        panel.show();
        // Of the choices in the next test's table, this one shows both the track number and the
        // fail mode, so the picture includes them.
        panel.rbFixAuto->setChecked(true);
        settle();
        EXPECT_EQ(panel.InfoText->text(), QString::fromUtf8(lang.Heading));
        EXPECT_EQ(ctltest::textsThatDoNotFit(panel), QStringList());
        EXPECT_EQ(ctltest::textsOfMissingKeys(panel), QStringList());
        EXPECT_TRUE(ctltest::savePicture(panel, QStringLiteral("trackproc-batch-notracks-%1.png").arg(lang.Suffix)));
    }
}

TEST_F(BatchWindows, NoTracksPanelReportsEachChoice)
{
    TTrackProcessorBatchNoTracksForm panel;
    panel.resize(520, 360);
    panel.show();
    int continued = 0;
    panel.OnContinue = [&](QObject *) { ++continued; };
    EXPECT_EQ(panel.GetScanMode(), 0);
    EXPECT_FALSE(panel.BtnContinue->isEnabled());
    EXPECT_EQ(panel.GetScanFailMode(), 1);

    // Button is a pointer to member, applied to the panel in the loop. Number and FailMode say
    // whether sedNumTracks and rgTrackScanFailMode must be visible after the click.
    struct Case {
        QRadioButton *TTrackProcessorBatchNoTracksForm::*Button;
        int Mode;
        bool Number;
        bool FailMode;
    };
    const Case cases[] = {
        {&TTrackProcessorBatchNoTracksForm::rbFixAuto, 2, true, true},
        {&TTrackProcessorBatchNoTracksForm::rbUnknown, 1, false, false},
        {&TTrackProcessorBatchNoTracksForm::rbFixHand, 8, true, false},
        {&TTrackProcessorBatchNoTracksForm::rbTrack1, 9, false, false},
    };
    for (const Case &c : cases) {
        // Set anew before each click, so a result of 1 must come from the choice: rbFixAuto keeps
        // 12, rbUnknown gives 1.
        panel.sedNumTracks->setValue(12);
        (panel.*c.Button)->click();
        settle();
        SCOPED_TRACE(c.Mode);
        EXPECT_EQ(panel.GetScanMode(), c.Mode);
        EXPECT_TRUE(panel.BtnContinue->isEnabled());
        EXPECT_EQ(panel.sedNumTracks->isVisible(), c.Number);
        EXPECT_EQ(panel.rgTrackScanFailMode->isVisible(), c.FailMode);
        // Choices without a fixed number go back to one track.
        EXPECT_EQ(panel.GetNumTracks(), c.Number ? 12 : 1);
    }
    EXPECT_EQ(panel.sedNumTracks->minimum(), 1);
    EXPECT_EQ(panel.sedNumTracks->maximum(), 99);
    // The last case left the fail mode group hidden. click() needs an enabled button, not a
    // visible one.
    panel.rbFailApply->click();
    EXPECT_EQ(panel.GetScanFailMode(), 0);
    // A count of exactly 1 also shows that none of the choices above called OnContinue.
    panel.BtnContinue->click();
    EXPECT_EQ(continued, 1);
}

} // namespace
