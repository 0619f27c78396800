// The encoder pages of the settings dialog: the internal and the outside MP3
// encoder and the own compressor show their keys by the loading rules, the
// user's changes and presets land in the record, and OK hands them back to
// be written.
#include "SetupFixture.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "settings/forms/KlsSetupLameExe.h"
#include "settings/forms/KlsSetupMP3Test.h"
#include "settings/forms/SetupExMp3Page.h"
#include "settings/forms/SetupMp3Page.h"
#include "settings/forms/SetupUacPage.h"
#include "wavedata/forms/dialogs/UAC_Test.h"
#include "wavedata/core/uac/UacEncoder.h"

#include "ControlTestSupport.h"
#include "support/Mp3Tools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <cmath>

namespace {

using setuptest::SetupTest;

// Each test opens the dialog on a prepared record and works the controls of one page. A change is
// followed through up to three places: the control's display, the dialog's own Cfg, and the record
// read back from the ini after OK.
class EncoderPages : public SetupTest {
protected:
    // Closes the dialog with OK, writes the record as the opener does and
    // reads it back from the ini.
    static TCfg okAndReread(TDlgSetup &Dialog)
    {
        Dialog.OKBtnClick();
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot stand in a function
        // that returns a value.
        EXPECT_EQ(Dialog.result(), int(QDialog::Accepted));
        // The detour through the ini shows that a field survives being written and read, not
        // merely that it sits in the dialog's Cfg.
        WriteCfg(Dialog.Cfg);
        return readCfg();
    }
    // The count is out of 32 bands, each 22050 / 32 = 689.06 Hz wide, so a count of 20 gives
    // 13781.25 and is rounded to 13781. The tests compare whole hertz, so the rounding here has to
    // agree with the page's.
    static int lowpassFor(int Kbps) { return int(std::lrint(UacSubBandCount(44100, Kbps, true) / 32.0 * 22050)); }
};

TEST_F(EncoderPages, Mp3ShowsWhatItCanAndStoresItsChoices)
{
    TCfg cfg = readCfg();
    cfg.MP3Encoder.kbps = 150; // no such item
    cfg.MP3Encoder.VBRQuality = 12;
    cfg.MP3Encoder.VBRMaxkbps = 999;
    // With the automatic choice off and 11025 Hz not offered, the list has no entry for the record
    // and falls back to the first one.
    cfg.MP3Encoder.AutoFrequency = false;
    cfg.MP3Encoder.ResampleFrequency = 11025;
    cfg.MP3Encoder.Quality = 3;
    auto dialog = open(cfg);
    auto *page = dialog->Page<TSetupMp3Page>();
    ASSERT_TRUE(page);
    // The bit-rate handler runs once: the fallback item is stored.
    EXPECT_EQ(page->coboxMP3kbps->currentText(), QStringLiteral("192 kbps"));
    // Opening alone has changed the record, from 150 to 192, without any click. The mono label
    // halves the rate, hence 96.
    EXPECT_EQ(dialog->Cfg.MP3Encoder.kbps, 192);
    EXPECT_EQ(page->lblMP3mono->text(), QStringLiteral("mono = 96 kbps"));
    // Lists show their fallback and keep the stored value.
    EXPECT_EQ(page->coboxMP3vbrQuality->currentText(), QStringLiteral("VBR 10%"));
    EXPECT_EQ(dialog->Cfg.MP3Encoder.VBRQuality, 12);
    EXPECT_EQ(page->coboxMP3vbrMaxBitrate->currentText(), QStringLiteral("320 kbps"));
    EXPECT_EQ(page->coboxMP3resample->currentIndex(), 0);
    EXPECT_EQ(page->coboxMP3resample->currentText(), QStringLiteral("Automatic"));
    // The list says Automatic while the record still says no: display and record may differ until
    // the user picks an entry.
    EXPECT_FALSE(dialog->Cfg.MP3Encoder.AutoFrequency);
    EXPECT_EQ(page->coboxMP3quality->currentIndex(), 3);
    EXPECT_TRUE(page->mp3vbrPanel->isHidden());

    // VBR from the list, then back to the last rate with the box.
    choose(page->coboxMP3kbps, 4); // 128 kbps
    // Entry 10 stands for VBR and ticks the box. Picking 128 just before makes the rate to return
    // to differ from the 192 shown at loading, so the check after unticking can tell the two
    // apart.
    choose(page->coboxMP3kbps, 10);
    EXPECT_TRUE(page->cbMP3vbr->isChecked());
    EXPECT_FALSE(page->mp3vbrPanel->isHidden());
    EXPECT_TRUE(dialog->Cfg.MP3Encoder.VBR);
    // With VBR there is no fixed rate to halve, so the label repeats the entry's own text.
    EXPECT_EQ(page->lblMP3mono->text(), QStringLiteral("mono = ") + page->coboxMP3kbps->itemText(10));
    page->cbMP3vbr->click();
    EXPECT_EQ(page->coboxMP3kbps->currentText(), QStringLiteral("128 kbps"));
    EXPECT_FALSE(dialog->Cfg.MP3Encoder.VBR);
    EXPECT_TRUE(page->mp3vbrPanel->isHidden());

    // Adaptive: quality at most 60 %, highest rate at least 192.
    choose(page->coboxMP3vbrQuality, 7);
    // Both starting values lie outside what the adaptive preset accepts, so both have to move: the
    // quality to 60 %, read back below as 4, and the highest rate from 128 to 192.
    choose(page->coboxMP3vbrMaxBitrate, 4);
    EXPECT_EQ(dialog->Cfg.MP3Encoder.VBRMaxkbps, 128);
    page->BtnMP3adaptive->Click();
    EXPECT_EQ(page->coboxMP3vbrQuality->currentText(), QStringLiteral("VBR 60%"));
    EXPECT_EQ(page->coboxMP3vbrMaxBitrate->currentText(), QStringLiteral("192 kbps"));
    EXPECT_TRUE(page->cbMP3vbr->isChecked());

    // A real pick replaces the 11025 that the list could not show. AutoFrequency was off already
    // and has to stay off.
    choose(page->coboxMP3resample, 5); // 44100 Hz
    // A click toggles, so the true values read back below depend on CRC and joint stereo both
    // being off in the record the test started from.
    page->cbMP3crc->click();
    page->cbMP3jointstereo->click();
    choose(page->coboxMP3quality, 1);
    const TCfg stored = okAndReread(*dialog);
    // The fixed rate is stored beside VBR and not cleared by it, so switching VBR off later can
    // still find 128.
    EXPECT_EQ(stored.MP3Encoder.kbps, 128);
    EXPECT_TRUE(stored.MP3Encoder.VBR);
    EXPECT_EQ(stored.MP3Encoder.VBRQuality, 4);
    EXPECT_EQ(stored.MP3Encoder.VBRMaxkbps, 192);
    EXPECT_FALSE(stored.MP3Encoder.AutoFrequency);
    EXPECT_EQ(stored.MP3Encoder.ResampleFrequency, 44100);
    EXPECT_TRUE(stored.MP3Encoder.CRC);
    EXPECT_TRUE(stored.MP3Encoder.JointStereo);
    EXPECT_EQ(stored.MP3Encoder.Quality, 1);
}

TEST_F(EncoderPages, Mp3PresetsLeaveVbr)
{
    TCfg cfg = readCfg();
    cfg.MP3Encoder.VBR = true;
    auto dialog = open(cfg);
    auto *page = dialog->Page<TSetupMp3Page>();
    EXPECT_EQ(page->coboxMP3kbps->currentIndex(), 10);
    const struct {
        TVclxButton *Button;
        int Kbps;
    } presets[] = {{page->BtnMP3studio, 320}, {page->BtnMP3high, 256}, {page->BtnMP3medium, 192}, {page->BtnMP3low, 128}};
    for (const auto &p : presets) {
        // Adaptive turns VBR on again before each preset. Without it only the first pass would
        // start from VBR, and a later preset that left VBR alone would go unnoticed.
        page->BtnMP3adaptive->Click();
        p.Button->Click();
        EXPECT_FALSE(dialog->Cfg.MP3Encoder.VBR) << p.Kbps;
        EXPECT_EQ(dialog->Cfg.MP3Encoder.kbps, p.Kbps);
        EXPECT_EQ(page->coboxMP3kbps->currentText(), QString::number(p.Kbps) + QStringLiteral(" kbps"));
        // Mono gets half the preset's rate, for example 160 for 320.
        EXPECT_EQ(page->lblMP3mono->text(), QStringLiteral("mono = %1 kbps").arg(p.Kbps / 2));
    }
}

TEST_F(EncoderPages, Mp3TestAsksForAFileThenPlaysIt)
{
    auto dialog = open(readCfg());
    auto *page = dialog->Page<TSetupMp3Page>();
    // No document and no file chosen: nothing starts.
    dialogs->answerFile(QString());
    // The empty answer plays a cancelled file dialog, after which no name may be remembered.
    page->BtnMP3test->Click();
    EXPECT_TRUE(dialog->TestFileName.isEmpty());

    const QString file = folder.file(QStringLiteral("tone.wav"));
    ASSERT_TRUE(mp3tools::soxTone(file, 44100, 2, 1.0));
    dialogs->answerFile(file);
    bool shown = false;
    // The handler has to be in place before the click, because the click comes back only once the
    // modal window has closed, and it is the reject in here that closes it.
    ctltest::whenModalShows<TKlsSetupMP3TestForm>([&](TKlsSetupMP3TestForm *Form) {
        shown = true;
        // Stopped so that the window's delayed start does not run during the test.
        Form->StartupTimer->stop();
        Form->reject();
    });
    page->BtnMP3test->Click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(dialog->TestFileName, file);
}

TEST_F(EncoderPages, ExternalEncoderEditsDefaultsAndOptionsWindow)
{
    TCfg cfg = readCfg();
    cfg.MP3Extern.FileName = QStringLiteral("/no/such/lame");
    // The quote has to come through the options window untouched, as a template is plain text
    // there and need not be well formed.
    cfg.MP3Extern.MonoParams = QStringLiteral("-b 64 -m m <inputfile> \"<outputfile>"); // an unbalanced quote
    cfg.MP3Extern.OptionParams = QStringLiteral("-p");
    cfg.MP3Extern.Visible = false;
    auto dialog = open(cfg);
    auto *page = dialog->Page<TSetupExMp3Page>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->edExMp3FileName->text(), QStringLiteral("/no/such/lame"));
    EXPECT_EQ(page->edExMP3ParamsMono->text(), cfg.MP3Extern.MonoParams);
    EXPECT_FALSE(page->cbExMP3Visible->isChecked());
    // Visible is about the encoder's console window, not about offering the encoder.
    EXPECT_EQ(page->cbExMP3Visible->text(), QStringLiteral("Show the encoder's console window"));

    // The options window rewrites only what it is asked to.
    ctltest::whenModalShows<TKlsSetupLameExeForm>([](TKlsSetupLameExeForm *Form) {
        Form->coBoxBitrateMono->setCurrentText(QStringLiteral("128"));
        Form->cbCopyright->click();
        Form->BtnOk->Click();
    });
    page->BtnExMP3Wizard->Click();
    EXPECT_EQ(dialog->Cfg.MP3Extern.MonoParams, QStringLiteral("-b 128 -m m <inputfile> \"<outputfile>"));
    EXPECT_EQ(dialog->Cfg.MP3Extern.OptionParams, QStringLiteral("-c -p"));
    EXPECT_EQ(dialog->Cfg.MP3Extern.StereoParams, cfg.MP3Extern.StereoParams);
    // Cancel takes nothing over.
    ctltest::whenModalShows<TKlsSetupLameExeForm>([](TKlsSetupLameExeForm *Form) {
        // This click would take -p out of the options, so finding "-c -p" afterwards shows that
        // the window's changes were dropped.
        Form->cbChecksum->click();
        Form->btnCancel->Click();
    });
    page->BtnExMP3Wizard->Click();
    EXPECT_EQ(dialog->Cfg.MP3Extern.OptionParams, QStringLiteral("-c -p"));

    // The program picked in the file dialog.
    const QString program = folder.file(QStringLiteral("lame"));
    ASSERT_TRUE(klstest::writeAll(program, "#!/bin/sh\n"));
    dialogs->answerFile(program);
    page->BtnExMp3->Click();
    EXPECT_EQ(dialog->Cfg.MP3Extern.FileName, program);
    page->cbExMP3AsDefault->click();
    page->edExMP3ParamsSongInfo->setText(QStringLiteral("--tt <title>"));
    TCfg stored = okAndReread(*dialog);
    EXPECT_EQ(stored.MP3Extern.FileName, program);
    EXPECT_EQ(stored.MP3Extern.MonoParams, QStringLiteral("-b 128 -m m <inputfile> \"<outputfile>"));
    EXPECT_EQ(stored.MP3Extern.SongInfoParams, QStringLiteral("--tt <title>"));
    EXPECT_EQ(stored.MP3Extern.OptionParams, QStringLiteral("-c -p"));
    // Loaded as false and never clicked: an untouched field has to survive the round trip too.
    EXPECT_FALSE(stored.MP3Extern.Visible);
    EXPECT_TRUE(stored.MP3Extern.Default);
}

TEST_F(EncoderPages, ExternalEncoderDefaultsKeepAnExistingProgram)
{
    const QString program = folder.file(QStringLiteral("lame"));
    ASSERT_TRUE(klstest::writeAll(program, "#!/bin/sh\n"));
    // The same button is tried with a program that exists, whose path is kept, and with one that
    // does not, whose path gives way to the default.
    for (const QString &name : {program, QStringLiteral("/no/such/lame")}) {
        TCfg cfg = readCfg();
        cfg.MP3Extern.FileName = name;
        // These three fields are set away from their defaults, otherwise a button that did nothing
        // would pass.
        cfg.MP3Extern.MonoParams = QStringLiteral("-V 2");
        cfg.MP3Extern.Visible = false;
        cfg.MP3Extern.Default = true;
        auto dialog = open(cfg);
        auto *page = dialog->Page<TSetupExMp3Page>();
        page->BtnDefExMP3->Click();
        // The expected values come from a freshly constructed record, so the test follows when a
        // default changes.
        const TCfgMP3Extern defaults;
        const QString expected = name == program ? program : defaults.FileName;
        EXPECT_EQ(dialog->Cfg.MP3Extern.FileName, expected);
        EXPECT_EQ(page->edExMp3FileName->text(), expected);
        EXPECT_EQ(page->edExMP3ParamsMono->text(), defaults.MonoParams);
        EXPECT_EQ(dialog->Cfg.MP3Extern.MonoParams, defaults.MonoParams);
        EXPECT_EQ(dialog->Cfg.MP3Extern.SongInfoParams, defaults.SongInfoParams);
        EXPECT_TRUE(dialog->Cfg.MP3Extern.Visible);
        EXPECT_FALSE(dialog->Cfg.MP3Extern.Default);
        // Cancel leaves the ini alone, so the next pass reads the same starting record again.
        dialog->CancelBtnClick();
    }
}

TEST_F(EncoderPages, CompressorRatesLowPassAndEnabling)
{
    TCfg cfg = readCfg();
    cfg.CodecKbps = 150; // no such item
    // This value does not outlive the opening: the automatic box comes up ticked, and the low-pass
    // is worked out anew from the corrected rate.
    cfg.CodecLowpass = 5000;
    auto dialog = open(cfg);
    auto *page = dialog->Page<TSetupUacPage>();
    ASSERT_TRUE(page);
    // Shown as 160 and stored; the low-pass follows that rate at once.
    EXPECT_EQ(dialog->Cfg.CodecKbps, 160);
    EXPECT_TRUE(page->cbUACLowpassAuto->isChecked());
    EXPECT_FALSE(page->sedUAClowpass->isEnabled());
    EXPECT_EQ(dialog->Cfg.CodecLowpass, lowpassFor(160));
    EXPECT_EQ(page->sedUAClowpass->Value(), lowpassFor(160));
    EXPECT_EQ(page->lblUACmono->text(), QStringLiteral("mono = 80 kbps"));

    page->cbUACvbr->click();
    EXPECT_FALSE(page->rgUACkbps->isEnabled());
    EXPECT_TRUE(page->cbUACvbr->isEnabled());
    page->cbUACfull->click();
    EXPECT_FALSE(page->rgUACkbps->isEnabled());
    EXPECT_FALSE(page->cbUACvbr->isEnabled());
    // The full box has to be unticked first. While it is on, the VBR box is disabled, and click()
    // on a disabled button does nothing in Qt.
    page->cbUACfull->click();
    page->cbUACvbr->click();
    EXPECT_TRUE(page->rgUACkbps->isEnabled());

    page->BtnUAClow->Click();
    EXPECT_EQ(dialog->Cfg.CodecKbps, 128);
    EXPECT_EQ(dialog->Cfg.CodecLowpass, lowpassFor(128));
    // This preset sets the rate and switches VBR on together, whereas the low preset above is
    // checked for rate and low-pass.
    page->BtnUACadaptive->Click();
    EXPECT_EQ(dialog->Cfg.CodecKbps, 256);
    EXPECT_TRUE(dialog->Cfg.CodecVBR);
    // A low-pass set by hand.
    page->cbUACLowpassAuto->click();
    EXPECT_TRUE(page->sedUAClowpass->isEnabled());
    // 9000 lies between 13 bands (8958 Hz) and 14 bands (9647 Hz), so a value worked out from the
    // rate could not be mistaken for it.
    page->sedUAClowpass->SetValue(9000);
    const TCfg stored = okAndReread(*dialog);
    EXPECT_EQ(stored.CodecKbps, 256);
    EXPECT_TRUE(stored.CodecVBR);
    EXPECT_FALSE(stored.CodecFullRate);
    EXPECT_EQ(stored.CodecLowpass, 9000);
}

TEST_F(EncoderPages, CompressorTestOpensWithThePageSettings)
{
    const QString file = folder.file(QStringLiteral("tone.wav"));
    ASSERT_TRUE(mp3tools::soxTone(file, 44100, 2, 1.0));
    auto dialog = open(readCfg());
    // The file is named beforehand, so no answer for a file dialog is scripted here.
    dialog->TestFileName = file;
    auto *page = dialog->Page<TSetupUacPage>();
    page->BtnUAChigh->Click();
    bool shown = false;
    ctltest::whenModalShows<TUAC_TestForm>([&](TUAC_TestForm *Form) {
        shown = true;
        Form->StartupTimer->stop();
        // The window has to get the rate the preset has just set in the open dialog, which nobody
        // has saved yet.
        EXPECT_EQ(Form->sedKBPS->value(), 256);
        Form->reject();
    });
    page->BtnUACTest->Click();
    // If the window never came up, the check inside the handler would be skipped in silence; the
    // flag catches that.
    EXPECT_TRUE(shown);
    dialog->CancelBtnClick();
}

} // namespace
