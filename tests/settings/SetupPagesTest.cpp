// The pages show the record by the loading rules (radio choices store what
// they show, lists keep what they cannot show), and OK hands back exactly
// the settings the user changed.
#include "SetupFixture.h"

#include "editor/forms/EditorRadioGroup.h"
#include "filters/forms/framework/KlsFilter.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "settings/forms/SetupAudioOptionsPage.h"
#include "settings/forms/SetupEditorPage.h"
#include "settings/forms/SetupOtherOptionsPage.h"
#include "settings/forms/SetupRecorderExtPage.h"
#include "settings/forms/SetupRecorderFilterPage.h"
#include "settings/forms/SetupRecorderFormatPage.h"
#include "settings/forms/SetupRecorderOptionsPage.h"
#include "settings/forms/SetupUacPage.h"
#include "settings/forms/SetupWindowPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QSet>

namespace {

using setuptest::SetupTest;

// The tests change a TCfg, open the dialog on it, work the controls of its pages and read the
// outcome from dialog->Cfg. That record is separate from the one passed in, which keeps its old
// values for comparison. Each test ends by closing the dialog with OK or Cancel.
class SetupPages : public SetupTest {
protected:
    // The ini's "section/key=value" lines.
    static QSet<QString> iniLines()
    {
        // A set makes the comparison independent of the order of lines. Each line carries its
        // section in front, as in [Recorder]Stop=1, so equal keys in different sections stay
        // apart.
        QSet<QString> lines;
        QString section;
        for (const QByteArray &raw : klstest::readAll(CfgIniFileName()).split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith('['))
                section = line;
            else if (!line.isEmpty())
                lines.insert(section + line);
        }
        return lines;
    }
};

TEST_F(SetupPages, RadioChoicesStoreWhatTheyShow)
{
    TCfg cfg = readCfg();
    // Neither 3 undo steps nor the two values below match a radio choice. The pages fall back to a
    // choice they have and store it at once: 3 becomes 10, 5 becomes 2 and 7 becomes 0.
    cfg.Undo = 3;
    cfg.TempFiles = 5;
    cfg.TransposerMode = 7;
    // These two contradict each other: automatic stop is on while stopping as such is off. The
    // page shows automatic stop and turns RecorderStop on to match.
    cfg.RecorderStop = false;
    cfg.RecorderAutoStop = true;
    // Type 0 is the editor's buffer, which cannot be numbered. Together with EnumFiles the page
    // settles on the PCM wave file, type 1.
    cfg.FileType = FileTypeFromNumber(0);
    cfg.EnumFiles = true;
    auto dialog = open(cfg);
    // This is a reference, so the checks further down see each change a click makes to the record.
    const TCfg &shown = dialog->Cfg;
    auto *editor = dialog->Page<TSetupEditorPage>();
    EXPECT_TRUE(editor->cbUndo->isChecked());
    EXPECT_TRUE(editor->rbUndo10->isChecked());
    EXPECT_EQ(shown.Undo, 10);
    auto *other = dialog->Page<TSetupOtherOptionsPage>();
    EXPECT_TRUE(other->rbBufferAuto->isChecked());
    // isHidden asks for the control's own state. isVisible would also be false when the control
    // merely lies on a tab that is not in front.
    EXPECT_FALSE(other->sedBufferLimit->isHidden());
    EXPECT_EQ(shown.TempFiles, 2);
    EXPECT_EQ(shown.TransposerMode, 0);
    auto *options = dialog->Page<TSetupRecorderOptionsPage>();
    EXPECT_TRUE(options->rbRecStopAuto->isChecked());
    EXPECT_TRUE(shown.RecorderStop);
    EXPECT_TRUE(options->cbShutdownAfterRecord->isEnabled());
    auto *format = dialog->Page<TSetupRecorderFormatPage>();
    EXPECT_EQ(format->rgFileFormat->ItemIndex(), TSetupRecorderFormatPage::ffRiffPcm);
    EXPECT_EQ(FileTypeNumber(shown.FileType), 1);
    EXPECT_EQ(FileFormatNumber(shown.FileFormat), 1);

    // The user's clicks afterwards.
    editor->cbUndo->setChecked(false);
    EXPECT_EQ(shown.Undo, 0);
    EXPECT_TRUE(editor->NumUndoPanel->isHidden());
    editor->cbUndo->setChecked(true);
    // The 10 comes back because the radio button for it stayed chosen while undo was switched off.
    EXPECT_EQ(shown.Undo, 10);
    editor->rbUndo50->setChecked(true);
    EXPECT_EQ(shown.Undo, 50);
    other->rbBufferMemory->setChecked(true);
    EXPECT_EQ(shown.TempFiles, 0);
    EXPECT_TRUE(other->sedBufferLimit->isHidden());
    // Choosing no stop clears both stop settings, and shutting down after recording is disabled
    // with them.
    options->rbRecNoStop->setChecked(true);
    EXPECT_FALSE(shown.RecorderStop);
    EXPECT_FALSE(shown.RecorderAutoStop);
    EXPECT_FALSE(options->cbShutdownAfterRecord->isEnabled());
    dialog->CancelBtnClick();
}

TEST_F(SetupPages, ListsAndSpinEditsShowWhatTheyCan)
{
    TCfg cfg = readCfg();
    cfg.Frequency = 12000;
    cfg.PeakFiles = 150;
    cfg.RecorderAutoStopLevel = -5;
    cfg.TimeGrid = 33;
    cfg.Bits = 24;
    auto dialog = open(cfg);
    auto *format = dialog->Page<TSetupRecorderFormatPage>();
    EXPECT_EQ(format->cbxFrequency->currentText(), "44 kHz");
    EXPECT_EQ(format->cbxResolution->currentText(), "24 Bit");
    EXPECT_EQ(dialog->Cfg.Frequency, 12000);
    EXPECT_EQ(dialog->findChild<TVclxSpinEdit *>("sedPeakFiles")->text(), "99");
    EXPECT_EQ(dialog->findChild<TVclxSpinEdit *>("sedRecAutoStopDB")->text(), "-10");
    auto *audio = dialog->Page<TSetupAudioOptionsPage>();
    // A grid of 33 has no entry of its own, so the list shows dashes and the record keeps 33 until
    // the user chooses something.
    EXPECT_EQ(audio->coboxTimeGrid->currentText(), "---");
    EXPECT_EQ(dialog->Cfg.TimeGrid, 33);
    audio->BtnTimeGridCDROM->Click();
    EXPECT_EQ(dialog->Cfg.TimeGrid, 75);
    choose(audio->coboxTimeGrid, 0);
    EXPECT_EQ(dialog->Cfg.TimeGrid, 0);
    choose(format->cbxFrequency, 3);
    EXPECT_EQ(dialog->Cfg.Frequency, 22050);
    // Each file-format item stores its codes; compressed ones fix 16 bits.
    struct Case {
        // Item is the position in the radio group, the next two are the codes the record must then
        // hold, and Bits tells whether the resolution can still be chosen.
        int Item, FileType, FileFormat;
        bool Bits;
    };
    for (const Case c : {Case{0, 0, 1, true}, Case{1, 1, 1, true}, Case{2, 3, 85, false}, Case{3, 2, 3, false},
                         Case{4, 2, 2, false}, Case{5, 2, 1, true}}) {
        // 24 bits chosen, then the format clicked.
        format->cbxResolution->setCurrentIndex(2);
        // The record is set along with the combo, so every case starts from 24 bits, even after a
        // compressed format has left 16 behind.
        dialog->Cfg.Bits = 24;
        const QList<QRadioButton *> items = format->rgFileFormat->findChildren<QRadioButton *>();
        // The click below indexes the list, so a group with too few buttons must end the test
        // here.
        ASSERT_GT(items.size(), c.Item);
        // The click goes 4 pixels from the left edge at half height, where the round indicator is.
        // A radio button reacts only to clicks on its indicator and text, and the centre of a wide
        // one can miss both.
        QTest::mouseClick(items[c.Item], Qt::LeftButton, {}, QPoint(4, items[c.Item]->height() / 2));
        ASSERT_EQ(format->rgFileFormat->ItemIndex(), c.Item);
        EXPECT_EQ(FileTypeNumber(dialog->Cfg.FileType), c.FileType) << c.Item;
        EXPECT_EQ(FileFormatNumber(dialog->Cfg.FileFormat), c.FileFormat) << c.Item;
        EXPECT_EQ(format->cbxResolution->isEnabled(), c.Bits) << c.Item;
        if (!c.Bits) {
            EXPECT_EQ(format->cbxResolution->currentText(), "16 Bit") << c.Item << ": shown and locked";
        }
        // What is stored is what the combo shows.
        EXPECT_EQ(dialog->Cfg.Bits, c.Bits ? 24 : 16) << c.Item;
    }
    // The loop ends on item 5 with 24 bits, so the button has to change the format and the
    // resolution here, not just confirm them.
    format->BtnAudioCDROMStandard->Click();
    EXPECT_EQ(format->rgFileFormat->ItemIndex(), TSetupRecorderFormatPage::ffRiffPcm);
    EXPECT_EQ(dialog->Cfg.Frequency, 44100);
    EXPECT_EQ(dialog->Cfg.Bits, 16);
    EXPECT_TRUE(dialog->Cfg.Stereo);
    dialog->CancelBtnClick();
}

// Splitting needs numbered files, and numbering needs a file on disk. The test follows this chain
// in both directions: ticking one box brings in what it needs, and choosing memory takes both
// boxes away.
TEST_F(SetupPages, NumberingAndSplittingGoTogether)
{
    TCfg cfg = readCfg();
    cfg.FileType = FileTypeFromNumber(0);
    cfg.EnumFiles = false;
    cfg.SplitFiles = false;
    cfg.SplitFileSeconds = 2700;
    auto dialog = open(cfg);
    auto *ext = dialog->Page<TSetupRecorderExtPage>();
    auto *format = dialog->Page<TSetupRecorderFormatPage>();
    EXPECT_EQ(format->rgFileFormat->ItemIndex(), TSetupRecorderFormatPage::ffEditorBuffer);
    EXPECT_FALSE(ext->cbEnumFiles->isEnabled());
    // The edit shows minutes and seconds, so 2700 s reads 45:00. The way back is checked below:
    // 10:30 is 10 * 60 + 30 = 630 s.
    EXPECT_EQ(ext->edSplitTime->text(), "45:00");
    format->rgFileFormat->SetItemIndex(TSetupRecorderFormatPage::ffRiffPcm);
    ext->cbSplitFiles->setChecked(true);
    EXPECT_TRUE(ext->cbEnumFiles->isChecked());
    EXPECT_TRUE(dialog->Cfg.EnumFiles);
    EXPECT_TRUE(dialog->Cfg.SplitFiles);
    ext->edSplitTime->setText("10:30");
    EXPECT_EQ(dialog->Cfg.SplitFileSeconds, 630);
    // Memory cannot be numbered: both boxes go off.
    format->rgFileFormat->SetItemIndex(TSetupRecorderFormatPage::ffEditorBuffer);
    EXPECT_FALSE(dialog->Cfg.EnumFiles);
    EXPECT_FALSE(dialog->Cfg.SplitFiles);
    // Numbering chooses the wave file again.
    ext->cbEnumFiles->setEnabled(true);
    ext->cbEnumFiles->setChecked(true);
    EXPECT_EQ(format->rgFileFormat->ItemIndex(), TSetupRecorderFormatPage::ffRiffPcm);
    EXPECT_EQ(FileTypeNumber(dialog->Cfg.FileType), 1);
    dialog->CancelBtnClick();
}

TEST_F(SetupPages, AnUnreadableSplitTimeKeepsTheRecorderPageOpen)
{
    auto dialog = open(readCfg());
    auto *ext = dialog->Page<TSetupRecorderExtPage>();
    ext->cbSplitFiles->setChecked(true);
    ext->edSplitTime->setText("10:7x");
    // Text that is no time does not reach the record, which keeps the last good value. The error
    // comes up only when OK is pressed.
    EXPECT_EQ(dialog->Cfg.SplitFileSeconds, readCfg().SplitFileSeconds);
    dialog->OKBtnClick();
    EXPECT_TRUE(dialog->isVisible());
    // The edit lies three levels of tabs deep. Each level must be brought to the front, or the
    // focus checked below would go to an edit the user cannot see.
    EXPECT_EQ(dialog->pgcMain->currentWidget(), dialog->TabAudio);
    EXPECT_EQ(dialog->pgcAudio->currentWidget(), dialog->TabAudioRecorder);
    EXPECT_EQ(dialog->pgcAudioRecorder->currentWidget(), dialog->TabAudioRecorderExtOptions);
    EXPECT_EQ(QApplication::focusWidget(), ext->edSplitTime);
    ext->edSplitTime->setText("1:00");
    dialog->OKBtnClick();
    EXPECT_EQ(dialog->result(), mrOk);
    EXPECT_EQ(dialog->Cfg.SplitFileSeconds, 60);
}

TEST_F(SetupPages, OkHandsBackExactlyTheChangedSettings)
{
    {
        // The compressor's low-pass follows its bit rate whenever the dialog shows.
        TCfg start = readCfg();
        // The dialog would otherwise set this value itself, and the comparison below would find a
        // change the user did not make.
        start.CodecLowpass = TSetupUacPage::AutomaticLowpass(start.CodecKbps);
        WriteCfg(start);
    }
    // The lines are taken after the write above, so both sets come from a file that WriteCfg has
    // written.
    const QSet<QString> before = iniLines();
    TCfg cfg = readCfg();
    auto dialog = open(cfg);
    dialog->findChild<QCheckBox *>("cbWelcomeSound")->setChecked(!cfg.WelcomeSound);
    // A ticked box stands for WriteCache being false. Setting the box to the current value
    // therefore flips the setting.
    dialog->findChild<QCheckBox *>("cbWriteCache")->setChecked(cfg.WriteCache); // inverted
    choose(dialog->findChild<QComboBox *>("cbxPriorityAudio"), 0);
    dialog->findChild<TVclxSpinEdit *>("sedCPUAudio")->setText("55");
    dialog->findChild<QRadioButton *>("rbRecStopAfter")->setChecked(true);
    dialog->findChild<TVclxSpinEdit *>("sedRecStopAfter")->setText("90");
    auto *filters = dialog->Page<TSetupRecorderFilterPage>();
    const int limiter = filters->cbxAudioRecorderFilter[1]->findText(GetFilterText("fiLimiter"));
    // findText gives -1 for a missing entry, and entry 0 is the dashes, so only a position above 0
    // is a real filter.
    ASSERT_GT(limiter, 0);
    choose(filters->cbxAudioRecorderFilter[1], limiter);
    dialog->OKBtnClick();
    ASSERT_EQ(dialog->result(), mrOk);
    WriteCfg(dialog->Cfg); // what the opener does
    const QSet<QString> after = iniLines();
    // cfg still holds the values from before the dialog, so the two switches are expected as their
    // opposites. The filter keys count from 1, so list 1 is stored as Filter02.
    const QSet<QString> expectedNew = {
        QString("[Window]WelcomeSound=%1").arg(cfg.WelcomeSound ? 0 : 1),
        QString("[Flags]WindowsWriteCache=%1").arg(cfg.WriteCache ? 0 : 1),
        "[Default]PriorityAudio=0",
        "[Default]CPUaudio=55",
        "[Recorder]Stop=1",
        "[Recorder]StopTime=90",
        "[Recorder]Filter02=fiLimiter",
    };
    EXPECT_EQ(after - before, expectedNew);
    // Seven lines are new, but only six old ones give way, because Filter02 had no line before.
    EXPECT_EQ((before - after).size(), expectedNew.size() - 1); // the filter key is new
}

TEST_F(SetupPages, ARecorderFilterOfDashesDeletesItsKey)
{
    TCfg cfg = readCfg();
    cfg.RecorderFilter[0] = "fiEcho";
    // A filter that is not in the list is shown as dashes, but its name stays in the record as
    // long as the user does not touch the list.
    cfg.RecorderFilter[2] = "NoSuchPlugin";
    WriteCfg(cfg);
    auto dialog = open(readCfg());
    auto *filters = dialog->Page<TSetupRecorderFilterPage>();
    // Each list ends in the built-in real-time filters, in their fixed order.
    const char *builtIn[] = {"fiEQU",     "fiReverb",         "fiEcho",    "fiStereoExpander",
                             "fiVibratoTremolo", "fiDynamic", "fiLimiter", "fiFFTDNR"};
    for (QComboBox *list : filters->cbxAudioRecorderFilter) {
        ASSERT_GT(list->count(), int(std::size(builtIn)));
        EXPECT_EQ(list->itemText(0), "---");
        // The built-in filters are counted from the end, because other entries may stand between
        // the dashes and them. With 9 entries the first built-in one is at 1, with 11 at 3.
        const int first = list->count() - int(std::size(builtIn));
        for (int i = 0; i < int(std::size(builtIn)); ++i)
            EXPECT_EQ(list->itemText(first + i), GetFilterText(builtIn[i])) << builtIn[i];
    }
    EXPECT_EQ(filters->cbxAudioRecorderFilter[0]->currentText(), GetFilterText("fiEcho"));
    EXPECT_EQ(filters->cbxAudioRecorderFilter[2]->currentText(), "---");
    EXPECT_EQ(dialog->Cfg.RecorderFilter[2], "NoSuchPlugin");
    // Choosing the dashes stores an empty name, unlike merely showing them. An empty name is
    // written as no key at all, so Filter01 is gone from the file.
    choose(filters->cbxAudioRecorderFilter[0], 0);
    EXPECT_EQ(dialog->Cfg.RecorderFilter[0], "");
    dialog->OKBtnClick();
    WriteCfg(dialog->Cfg);
    EXPECT_FALSE(klstest::readAll(CfgIniFileName()).contains("Filter01"));
}

TEST_F(SetupPages, BothFileNameBoxesShowTheSettingAsItWas)
{
    TCfg cfg = readCfg();
    cfg.RecorderEnterFileName = true;
    auto dialog = open(cfg);
    auto *start = dialog->findChild<QCheckBox *>("cbRecStartDialog");
    auto *enter = dialog->findChild<QCheckBox *>("cbEnterFileName");
    EXPECT_TRUE(start->isChecked());
    EXPECT_TRUE(enter->isChecked());
    // Both boxes are loaded from one setting but do not follow each other afterwards: clearing
    // this one changes the record and leaves the start box ticked.
    enter->setChecked(false);
    EXPECT_FALSE(dialog->Cfg.RecorderEnterFileName);
    EXPECT_TRUE(start->isChecked());
    dialog->CancelBtnClick();
}

TEST_F(SetupPages, BackgroundColourAndPicture)
{
    TCfg cfg = readCfg();
    cfg.BkColorSystem = true;
    auto dialog = open(cfg);
    auto *window = dialog->Page<TSetupWindowPage>();
    EXPECT_TRUE(window->BtnBkColor->isHidden());
    window->rbBkColorUser->setChecked(true);
    EXPECT_FALSE(dialog->Cfg.BkColorSystem);
    EXPECT_FALSE(window->BtnBkColor->isHidden());
    // The dialog speaks in $RRGGBB and the record keeps the bytes the other way round: red 12,
    // green 34 and blue 56 are stored as 563412.
    dialogs->answerColor(0x123456);
    window->BtnBkColor->Click();
    // Kept as $00BBGGRR.
    EXPECT_EQ(dialog->Cfg.BkColor, 0x563412);
    // The colour shown and the default grey stand among the custom colours.
    dialogs->answerColor(std::nullopt);
    window->BtnBkColor->Click();
    EXPECT_EQ(dialog->Cfg.BkColor, 0x563412) << "cancelled: kept";
    // The last request shows what the page handed to the dialog, already turned back into $RRGGBB.
    const auto asked = dialogs->asked().last();
    EXPECT_EQ(asked.kind, kls::ScriptedDialogService::Kind::Color);
    EXPECT_EQ(asked.Text, "123456") << "the colour shown";
    EXPECT_EQ(asked.CustomColors, (QList<quint32>{0x123456, 0xAAAAAA}));
    window->BtnBkColorDefault->Click();
    EXPECT_EQ(dialog->Cfg.BkColor, DefaultBkColor());
    const QString picture = makeFolder("pictures") + "wall.jpg";
    // The content is no picture. The page is only asked to store the path and to show the file's
    // name on the button.
    klstest::writeAll(picture, "x");
    dialogs->answerFile(picture);
    window->BtnBkImage->Click();
    EXPECT_EQ(dialog->Cfg.BkImageFile, picture);
    EXPECT_EQ(window->BtnBkImage->Caption(), "wall.jpg");
    window->cbShowBkImage->setChecked(false);
    EXPECT_FALSE(window->BtnBkImage->isEnabled());
    dialog->CancelBtnClick();
}

} // namespace
