// The DC offset filter's dialog: its settings from the program ini in every
// shape a user's file may have, the profile controls, the run over a
// document (stereo, mono, a refused channel choice) and its pictures.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/restoration/KlsFilterDCOffset.h"

#include "DocTestSupport.h"
#include "FilterTestSupport.h"
#include "NegateForm.h"
#include "support/ScriptedDialogs.h"

#include "ControlTestSupport.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/Handman.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "platform/core/Clock.h"
#include "platform/qtdialogs/QtDialogService.h"
#include "wavedata/core/store/WavTmp.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace doctest;
using filtertest::IniLayout;
using filtertest::TSettingsFolder;

namespace {

// Drives the DC offset dialog with no user present: a test writes ini text into a settings folder,
// builds the form, which reads that text while being constructed, and then reads or clicks its
// controls. The ini must therefore be written before the form exists. Modal windows block the
// caller, so the click or the scripted answer that ends one is queued before the call that opens
// it. What was saved is read back as one string per section. The runs hand a document's wave store
// and a frame range to the form, call Process and compare the document's frames with the input.
QStringList Items(const QComboBox *Box)
{
    QStringList items;
    for (int i = 0; i < Box->count(); ++i)
        items << Box->itemText(i);
    return items;
}

// Leaves the modal configuration dialog with the given button once it runs.
void PressWhenShown(TVclxButton *Button)
{
    // The timer fires once an event loop runs, which is the dialog's own modal loop, so this is
    // called before Configure. The button is the context object: if it is destroyed first, the
    // click is dropped.
    QTimer::singleShot(0, Button, [Button] { Button->Click(); });
}

class DCOffsetForm : public DocTest {
protected:
    // Declared ahead of FUseClock, which refers to it: members are built in this order and
    // destroyed in reverse, so the clock outlives its installation.
    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

// ---- settings ------------------------------------------------------------------------------------

TEST_F(DCOffsetForm, SettingsFromEveryShapeOfIni)
{
    // The rows show a range of 5 to 100 with a default of 10. A whole number outside the range is
    // clamped (500 gives 100, -20 gives 5), while text that is no 32-bit integer gives the
    // default: 12.5 is not cut to 12, and 99999999999 gives 10 rather than 100. Of duplicate keys
    // or sections the first counts. Section names match without regard to case, so
    // dcoffsetfilter.Old is listed, but DCOffsetFilterX.Y is not. A user profile without a section
    // falls back to the filter's own section.
    struct Case {
        const char *name;
        const char *ini;
        int frequency;
        const char *profile; // shown in the drop-down
        const char *items;   // the drop-down's list, joined by "|"
    } cases[] = {
        {"fresh ini", "", 10, "", ""},
        {"a value", "[DCOffsetFilter]\nFrequency=25\n", 25, "", ""},
        {"missing key", "[DCOffsetFilter]\nOther=1\n", 10, "", ""},
        {"empty value", "[DCOffsetFilter]\nFrequency=\n", 10, "", ""},
        {"not a number", "[DCOffsetFilter]\nFrequency=twenty\n", 10, "", ""},
        {"a fraction", "[DCOffsetFilter]\nFrequency=12.5\n", 10, "", ""},
        {"too high", "[DCOffsetFilter]\nFrequency=500\n", 100, "", ""},
        {"too low", "[DCOffsetFilter]\nFrequency=0\n", 5, "", ""},
        {"negative", "[DCOffsetFilter]\nFrequency=-20\n", 5, "", ""},
        {"beyond 32 bits", "[DCOffsetFilter]\nFrequency=99999999999\n", 10, "", ""},
        {"duplicate key", "[DCOffsetFilter]\nFrequency=40\nFrequency=70\n", 40, "", ""},
        {"duplicate section", "[DCOffsetFilter]\nFrequency=40\n[DCOffsetFilter]\nFrequency=70\n", 40, "", ""},
        {"a user profile", "[DCOffsetFilter]\nUser=Vinyl\n[DCOffsetFilter.Vinyl]\nFrequency=35\n", 35, "Vinyl",
         "Vinyl"},
        {"a broken user profile", "[DCOffsetFilter]\nUser=Vinyl\n[DCOffsetFilter.Vinyl]\nFrequency=lots\n", 10,
         "Vinyl", "Vinyl"},
        {"a missing user profile", "[DCOffsetFilter]\nUser=Gone\nFrequency=20\n", 20, "", ""},
        {"an unknown preset", "[DCOffsetFilter]\nPreset=Tape\nFrequency=15\n", 15, "", ""},
        {"profiles of other filters", "[DCOffsetFilterX.Y]\nFrequency=50\n[dcoffsetfilter.Old]\nFrequency=50\n", 10,
         "", "Old"},
        {"no ini at all but junk", "\xff\xfe[\x01\n=5\n[]\n", 10, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row keeps one row's ini from reaching the next. It is declared
        // before the form, so it also outlives it.
        TSettingsFolder settings;
        ASSERT_TRUE(settings.WriteIni(c.ini));
        TDCOffsetFilter form;
        EXPECT_EQ(form.sedFrequency->Value(), c.frequency);
        EXPECT_EQ(form.SettingsPanel->coBoxUserCfg->currentText(), QString::fromLatin1(c.profile));
        // An empty list joins to an empty string, which is how a row states that no profile is
        // offered.
        EXPECT_EQ(Items(form.SettingsPanel->coBoxUserCfg).join('|'), QString::fromLatin1(c.items));
        // Loading happens in the constructor and must be finished by now, for rows with unusable
        // values too.
        EXPECT_FALSE(form.IsLoadingCfg());
        // The dialog opens whatever the file held.
        PressWhenShown(form.SettingsPanel->BtnCfgCancel);
        EXPECT_FALSE(form.Configure());
        // Opening and cancelling must keep the corrected value, for example 100 for the row that
        // stores 500.
        EXPECT_EQ(form.sedFrequency->Value(), c.frequency);
    }
}

TEST_F(DCOffsetForm, ConfigureSavesOnOkOnly)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[DCOffsetFilter]\nFrequency=20\n"));
    TDCOffsetFilter form;
    // Taken before the first Configure, which resizes the form to its settings panel, so that the
    // restored size can be compared afterwards.
    const QSize designed = form.size();
    QSize shown;
    // Runs inside the modal loop of the Configure call below. Capturing locals by reference works
    // because Configure returns only after the click that ends this function.
    QTimer::singleShot(0, &form, [&] {
        shown = form.size();
        EXPECT_TRUE(form.ProgressBarPanel->isHidden());
        EXPECT_TRUE(form.CfgPanel->isVisible());
        form.sedFrequency->SetValue(45);
        form.SettingsPanel->BtnCfgCancel->Click();
    });
    EXPECT_FALSE(form.Configure());
    // While configuring, the window is just the settings panel plus 2 pixels of width and 1 of
    // height.
    EXPECT_EQ(shown, form.CfgPanel->size() + QSize(2, 1));
    EXPECT_EQ(form.sedFrequency->Value(), 20) << "cancel drops the edit";
    EXPECT_EQ(form.size(), designed);
    EXPECT_FALSE(form.ProgressBarPanel->isHidden());
    EXPECT_TRUE(form.CfgPanel->isHidden());

    // The same form is configured a second time, which also shows that the cancelled round left it
    // usable.
    QTimer::singleShot(0, &form, [&] {
        form.sedFrequency->SetValue(45);
        form.SettingsPanel->BtnCfgOk->Click();
    });
    EXPECT_TRUE(form.Configure());
    // The whole ini is compared, so a stray User key or a profile section would fail here too.
    EXPECT_EQ(IniLayout(), QStringList{"[DCOffsetFilter] Frequency=45"});
}

TEST_F(DCOffsetForm, ProfileControls)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[DCOffsetFilter]\nFrequency=20\n[DCOffsetFilter.Tape]\nFrequency=30\n"));
    // Takes the questions the form asks and replies with the queued answers. Each answer has to be
    // queued before the click that needs it, because the click returns only when the question is
    // settled.
    klstest::ScriptedDialogs boxes;
    {
        TDCOffsetFilter form;
        EXPECT_EQ(Items(form.SettingsPanel->coBoxUserCfg), QStringList{"Tape"});
        // Saving under a new name: asked for the name, stored in its section.
        form.sedFrequency->SetValue(55);
        // The name is not in the list yet; typing it is enough to enable the save button.
        form.SettingsPanel->coBoxUserCfg->setCurrentText(QStringLiteral("Vinyl 2"));
        EXPECT_TRUE(form.SettingsPanel->BtnUserCfgSave->isEnabled());
        boxes.answerText(QStringLiteral("Vinyl 2"));
        form.SettingsPanel->BtnUserCfgSave->Click();
        EXPECT_EQ(boxes.asked().last().FileName, QStringLiteral("Vinyl 2"));
        EXPECT_EQ(Items(form.SettingsPanel->coBoxUserCfg), (QStringList{"Tape", "Vinyl 2"}));
        EXPECT_TRUE(form.SettingsPanel->BtnUserCfgDelete->isEnabled());
        // Choosing a profile loads it.
        form.SettingsPanel->coBoxUserCfg->setCurrentIndex(0);
        // 30 comes from the Tape section; the filter's own section holds 20 and the profile just
        // saved 55.
        EXPECT_EQ(form.sedFrequency->Value(), 30);
        // Changing a setting leaves the profile.
        form.sedFrequency->SetValue(65);
        EXPECT_TRUE(form.SettingsPanel->coBoxUserCfg->currentText().isEmpty());
        // The name must go from the form as well as from the drop-down, otherwise a later save
        // would still count as that profile.
        EXPECT_TRUE(form.GetUserProfile().isEmpty());
        // Defaults.
        form.SettingsPanel->BtnCfgDefault->Click();
        // The built-in default, not the 20 that the ini holds.
        EXPECT_EQ(form.sedFrequency->Value(), 10);
        // Overwriting asks; No keeps the profile as it was.
        form.SettingsPanel->coBoxUserCfg->setCurrentText(QStringLiteral("Tape"));
        boxes.answerText(QStringLiteral("Tape"));
        // This one click asks twice: the text answers the name dialog and No answers the overwrite
        // question. That Tape still holds 30 is checked in the final layout.
        boxes.answer(kls::MsgResult::No);
        form.SettingsPanel->BtnUserCfgSave->Click();
        // Deleting asks; Yes removes section and item.
        form.SettingsPanel->coBoxUserCfg->setCurrentIndex(1);
        // Row 1 is Vinyl 2. It still holds the 55 it was saved with, so the later changes to 65
        // and to the default did not reach it.
        EXPECT_EQ(form.sedFrequency->Value(), 55);
        boxes.answer(kls::MsgResult::Yes);
        form.SettingsPanel->BtnUserCfgDelete->Click();
        EXPECT_EQ(Items(form.SettingsPanel->coBoxUserCfg), QStringList{"Tape"});
        EXPECT_TRUE(form.SettingsPanel->coBoxUserCfg->currentText().isEmpty());
        EXPECT_FALSE(form.SettingsPanel->BtnUserCfgDelete->isEnabled());
        // The last save under Vinyl 2 left S naming it; the dialog's OK now
        // stores the current settings in S itself.
        form.sedFrequency->SetValue(15);
        form.SaveUserCfg();
    }
    // Read after the form is gone, so anything it wrote on closing would show. No User key may
    // remain in the filter's section.
    EXPECT_EQ(IniLayout(), (QStringList{"[DCOffsetFilter.Tape] Frequency=30", "[DCOffsetFilter] Frequency=15"}));
    // The four questions in order: the name for Vinyl 2, the name for Tape, overwriting Tape,
    // deleting Vinyl 2. The indexes 2 and 3 below rely on this order.
    ASSERT_EQ(boxes.asked().size(), 4);
    EXPECT_TRUE(boxes.asked()[2].Text.contains(QStringLiteral("Tape")));
    EXPECT_TRUE(boxes.asked()[3].Text.contains(QStringLiteral("Vinyl 2")));
}

// The save button's name dialog as the program shows it: the form's
// caption, the question, the name pre-filled and selected, and the buttons
// in the program's language; OK saves under the name typed, Cancel nothing.
TEST_F(DCOffsetForm, TheNameDialogOfTheSaveButton)
{
    // Real Qt dialogs are wanted here instead of scripted ones. The service is declared before the
    // scope that installs it, so it is still alive when the scope ends.
    kls::QtDialogService qt;
    kls::ScopedDialogService useQt(qt);
    // In both OK rows the edited 55 goes to the new profile, while the filter's section keeps its
    // 20 and only gains the User key.
    struct TCase {
        int Language;
        bool Ok;
        QString OkText, CancelText;
        QStringList Layout;
    };
    const TCase cases[] = {
        {0, true, "OK", "Abbrechen", {"[DCOffsetFilter.Vinyl 3] Frequency=55", "[DCOffsetFilter] Frequency=20 User=Vinyl 3"}},
        {1, true, "OK", "Cancel", {"[DCOffsetFilter.Vinyl 3] Frequency=55", "[DCOffsetFilter] Frequency=20 User=Vinyl 3"}},
        {0, false, "OK", "Abbrechen", {"[DCOffsetFilter] Frequency=20"}},
    };
    for (const TCase &c : cases) {
        // Gives each row its own number: language 1 with OK is 11, language 0 with OK is 1, with
        // Cancel 0.
        SCOPED_TRACE(c.Language * 10 + c.Ok);
        TSettingsFolder settings;
        ASSERT_TRUE(settings.WriteIni("[DCOffsetFilter]\nFrequency=20\n"));
        // Comes after WriteIni because the language is kept in the same ini, and before the form
        // so that its texts are built in that language.
        SetProgramLanguage(c.Language);
        TDCOffsetFilter form;
        form.sedFrequency->SetValue(55);
        form.SettingsPanel->coBoxUserCfg->setCurrentText(QStringLiteral("Vinyl 2"));
        // Without this flag the test would pass even if no dialog came up, as the checks in the
        // callback would simply not run.
        bool shown = false;
        ctltest::whenModalShows<QDialog>([&](QDialog *Dialog) {
            shown = true;
            EXPECT_EQ(Dialog->windowTitle(), form.windowTitle());
            EXPECT_EQ(Dialog->size(), QSize(300, 100));
            EXPECT_TRUE(Dialog->windowFlags() & Qt::WindowStaysOnTopHint);
            const auto labels = Dialog->findChildren<QLabel *>();
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels[0]->text(),
                      KlsGeneralText(QStringLiteral("QueryUserProfileName")).replace(QStringLiteral("%s"), "Vinyl 2"));
            auto *edit = Dialog->findChild<QLineEdit *>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), QStringLiteral("Vinyl 2"));
            // The whole name is selected, so typing replaces it.
            EXPECT_EQ(edit->selectedText(), QStringLiteral("Vinyl 2"));
            const auto buttons = Dialog->findChildren<QPushButton *>();
            QStringList texts;
            for (const QPushButton *b : buttons)
                texts << b->text();
            // The order matters beyond the texts: the clicks below take button 0 as OK and button
            // 1 as Cancel.
            EXPECT_EQ(texts, (QStringList{c.OkText, c.CancelText}));
            // Differs from the proposed name, so the layout can tell which of the two was used for
            // the section.
            edit->setText(QStringLiteral("Vinyl 3"));
            if (c.Ok)
                buttons[0]->click();
            else
                buttons[1]->click();
        });
        form.SettingsPanel->BtnUserCfgSave->Click();
        EXPECT_TRUE(shown);
        // The filter's sections; the language setting lies beside them.
        EXPECT_EQ(IniLayout().filter(QStringLiteral("[DCOffsetFilter")), c.Layout);
    }
    // The language outlives the form, so it is put back for the tests that follow.
    SetProgramLanguage(0);
}

// Uses TNegateForm because the DC offset dialog lists no presets of its own.
TEST_F(DCOffsetForm, PresetsInTheDropDown)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[NegateFilter]\nLevel=4\n[NegateFilter.Disc]\nLevel=9\n"));
    {
        TNegateForm form;
        // Presets come first, framed by number signs, followed by the user's profiles.
        EXPECT_EQ(Items(form.coBoxUserCfg), (QStringList{"# Tape #", "# Vinyl #", "Disc"}));
        form.coBoxUserCfg->setCurrentIndex(1);
        EXPECT_EQ(form.sedLevel->Value(), 7);
        // A preset can be neither overwritten nor deleted, however its name is typed: framed,
        // bare, or with leading blanks and a single sign.
        for (const char *typed : {"# Vinyl #", "Vinyl", "  #Tape"}) {
            form.coBoxUserCfg->setCurrentText(QString::fromLatin1(typed));
            EXPECT_FALSE(form.Button("BtnUserCfgSave")->isEnabled()) << typed;
            EXPECT_FALSE(form.Button("BtnUserCfgDelete")->isEnabled()) << typed;
        }
        // The typed texts have replaced the selection, so the preset is chosen again before
        // saving.
        form.coBoxUserCfg->setCurrentIndex(1);
        form.SaveUserCfg();
    }
    // Saving under a preset stores only its bare name; the old Level=4 is gone from the section.
    EXPECT_EQ(IniLayout(), (QStringList{"[NegateFilter.Disc] Level=9", "[NegateFilter] Preset=Vinyl"}));
    // A second form on the same ini must find the preset again and take level 7 from it.
    TNegateForm next;
    EXPECT_EQ(next.coBoxUserCfg->currentText(), QStringLiteral("# Vinyl #"));
    EXPECT_EQ(next.sedLevel->Value(), 7);
    EXPECT_EQ(next.GetUserProfile(), QStringLiteral("Vinyl"));
}

TEST_F(DCOffsetForm, DropDownRowsAreCappedAndNeverShrink)
{
    TSettingsFolder settings;
    QByteArray ini;
    // Gives the names P100 to P139, 40 distinct sections.
    for (int i = 0; i < 40; ++i)
        ini += "[DCOffsetFilter.P" + QByteArray::number(100 + i) + "]\nFrequency=20\n";
    ASSERT_TRUE(settings.WriteIni(ini));
    TDCOffsetFilter form;
    EXPECT_EQ(form.SettingsPanel->coBoxUserCfg->count(), 40);
    EXPECT_EQ(form.SettingsPanel->coBoxUserCfg->maxVisibleItems(), 25);
    ASSERT_TRUE(settings.WriteIni("[DCOffsetFilter.One]\nFrequency=20\n"));
    // The ini has changed under a living form, so it has to be read again. The list falls to one
    // entry while the visible rows stay at 25.
    form.LoadUserCfg();
    EXPECT_EQ(form.SettingsPanel->coBoxUserCfg->count(), 1);
    EXPECT_EQ(form.SettingsPanel->coBoxUserCfg->maxVisibleItems(), 25);
}

// ---- runs ---------------------------------------------------------------------------------------------

TEST_F(DCOffsetForm, RemovesTheOffsetOfTheRangeOnly)
{
    // No ini is written, so the run uses the default of 10 Hz.
    TSettingsFolder settings;
    // Three seconds of 1 kHz at a quarter of full scale over an offset.
    Doc doc(3 * 44100);
    std::vector<TStereoFrame> in(size_t(doc.Wav.NumSamples));
    for (size_t i = 0; i < in.size(); ++i) {
        const float tone = 0.25f * float(std::sin(2 * M_PI * 1000.0 * double(i) / 44100.0));
        in[i] = {tone + 0.3f, tone - 0.2f};
    }
    doc.Wav.Tmp->WriteFrames(0, int(in.size()), in.data());
    TDCOffsetFilter form;
    form.WavTmp = doc.Wav.Tmp.get();
    form.NumSamples = doc.Wav.NumSamples;
    form.StartFrame = 1000;
    // EndFrame is the last frame processed, not one past it: of 132300 frames the range ends at
    // 131299, which leaves 1000 untouched at the end as at the start.
    form.EndFrame = doc.Wav.NumSamples - 1001;
    form.show();
    EXPECT_TRUE(form.Process());
    EXPECT_TRUE(form.Modified);
    const std::vector<TStereoFrame> out = doc.Content();
    // The outermost frames and the direct neighbours of the range, 999 and 131300. They must be
    // bit-identical, hence the exact comparison.
    for (int i : {0, 999, doc.Wav.NumSamples - 1000, doc.Wav.NumSamples - 1}) {
        EXPECT_EQ(out[size_t(i)].Left, in[size_t(i)].Left) << i;
        EXPECT_EQ(out[size_t(i)].Right, in[size_t(i)].Right) << i;
    }
    // Over whole periods after the mean settled (1470 frames at 10 Hz).
    double mean[2] = {0, 0};
    // 441 frames hold exactly 10 periods of 1 kHz at 44100 Hz, so the tone sums to nearly zero
    // over this stretch and the mean shows only the offset that is left.
    const int first = 1000 + 44100, count = 441 * 100;
    for (int i = first; i < first + count; ++i) {
        mean[0] += out[size_t(i)].Left;
        mean[1] += out[size_t(i)].Right;
    }
    EXPECT_LT(std::fabs(mean[0] / count), 1e-5);
    EXPECT_LT(std::fabs(mean[1] / count), 1e-5);
}

TEST_F(DCOffsetForm, MonoWritesTheLeftChannelToBoth)
{
    TSettingsFolder settings;
    Doc doc(8000, false);
    std::vector<TStereoFrame> in(8000, TStereoFrame{0.4f, 0.9f});
    doc.Wav.Tmp->WriteFrames(0, 8000, in.data());
    TDCOffsetFilter form;
    form.SetStereo(false);
    form.WavTmp = doc.Wav.Tmp.get();
    form.StartFrame = 0;
    form.EndFrame = 7999;
    EXPECT_TRUE(form.Process());
    // The input is constant, so subtracting its mean gives exactly zero. This is required from
    // frame 0 on, which leaves no room for a mean that first has to build up.
    for (const TStereoFrame &f : doc.Content()) {
        ASSERT_EQ(f.Left, 0.0f);
        ASSERT_EQ(f.Right, 0.0f);
    }
}

TEST_F(DCOffsetForm, OneChannelOfStereoIsRefused)
{
    TSettingsFolder settings;
    // Despite its name, this is the channel that gets switched off; the other one stays selected.
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        Doc doc(5000);
        TDCOffsetFilter form;
        form.WavTmp = doc.Wav.Tmp.get();
        form.StartFrame = 0;
        form.EndFrame = 4999;
        form.SetChannelSelected(keep, false);
        klstest::ScriptedDialogs boxes;
        boxes.answer(kls::MsgResult::Ok);
        EXPECT_FALSE(form.Process());
        EXPECT_FALSE(form.Modified);
        ASSERT_EQ(boxes.asked().size(), 1);
        EXPECT_EQ(boxes.asked()[0].Text, KlsGeneralText(QStringLiteral("ErrMsgChannelSelection")));
        // The comparison above would also hold if the lookup gave the same placeholder on both
        // sides, so a leading question mark is ruled out separately.
        EXPECT_FALSE(boxes.asked()[0].Text.startsWith('?'));
        EXPECT_EQ(boxes.asked()[0].Caption, form.windowTitle());
        EXPECT_EQ(boxes.asked()[0].Icon, kls::MsgIcon::Error);
        EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
    }
}

TEST_F(DCOffsetForm, TextsAreLocalised)
{
    TSettingsFolder settings;
    TDCOffsetFilter form;
    // A leading number sign or question mark is taken as the mark of a text that was not found.
    for (const QString &text : {form.windowTitle(), form.lblFrequency->text(), form.BtnCancel->Caption(),
                                form.SettingsPanel->BtnCfgOk->Caption(), form.ProcessingText, form.PreviewText, form.EtaCaption})
        EXPECT_FALSE(text.isEmpty() || text.startsWith('#') || text.startsWith('?')) << text.toStdString();
}

// ---- pictures ------------------------------------------------------------------------------------------

TEST_F(DCOffsetForm, Pictures)
{
    TSettingsFolder settings;
    Doc doc(200000);
    TDCOffsetFilter form;
    form.WavTmp = doc.Wav.Tmp.get();
    form.NumSamples = doc.Wav.NumSamples;
    form.StartFrame = 0;
    form.EndFrame = doc.Wav.NumSamples - 1;
    form.show();
    int polls = 0;
    form.OnProgress = [&](QObject *, int Percent) {
        // The increment is reached only from 40 percent on. The first such call sees 0 and takes
        // the pictures, and later ones return here.
        if (Percent < 40 || polls++)
            return;
        // Mid-run: the figure has turned a few steps.
        for (int i = 0; i < 5; ++i) {
            FClock.sleep(55);
            form.HandManPanel->TimerTimer();
        }
        ctltest::saveArtifact(&form, QStringLiteral("dcoffset-filter-running"));
        ctltest::saveArtifact(form.HandManPanel, QStringLiteral("progress-figure-running"));
    };
    EXPECT_TRUE(form.Process());
    // Fails if progress never reached 40 percent, in which case no running picture was taken.
    EXPECT_GE(polls, 1);
    // The settings layout exists only while Configure runs, so its picture is taken from inside
    // the modal loop.
    QTimer::singleShot(0, &form, [&] {
        ctltest::saveArtifact(&form, QStringLiteral("dcoffset-filter-settings"));
        form.SettingsPanel->BtnCfgCancel->Click();
    });
    form.Configure();
}

} // namespace
