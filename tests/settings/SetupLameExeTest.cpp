// The outside MP3 encoder's options: the template operations on hand-built
// templates, and the window parsing and rewriting them.
#include "settings/forms/KlsSetupLameExe.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"

#include "ControlTestSupport.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

// Holds each word the form would otherwise insert into a mono template (-m m and both file
// placeholders), so the form can hand it back unchanged.
const QString DefaultMono = QStringLiteral("-b 64 -m m <inputfile> <outputfile>");
// Without --add-id3v2, so the ID3v2 box comes up unticked while the title and track boxes are
// ticked.
const QString DefaultSongInfo =
    QStringLiteral("--tt <title> --ta <artist> --tl <album> --ty <year> --tc <comment> --tg <genre> --tn <track>");

// FindOption does more than look: a missing option is put into the template, and place and count
// then describe the inserted text. That is why each case also gives the template expected after
// the call.
TEST(LameExeTemplate, FindOptionTellsPlaceCountAndValue)
{
    const struct {
        const char *Template, *Option, *Default;
        // An option inserted with an empty default leaves two blanks behind it, one after the
        // option and one after the empty value. So "<inputfile>" with its 11 characters counts 13,
        // unless it ends the template and the blanks are trimmed.
        const char *Value, *After;
        // Pos counts from 0, and Count covers option, value and the blank after it. In the first
        // template "-b 64 " takes 6, so -m stands at 6; "-m m " takes 5 and "<inputfile> " 12,
        // which puts "<outputfile>" at 23.
        int Pos, Count;
    } cases[] = {
        // Found: the value runs to the next option, the blank before it included in Count.
        {"-b 64 -m m <inputfile> <outputfile>", "-b", "1", "64", "-b 64 -m m <inputfile> <outputfile>", 0, 6},
        {"-b 64 -m m <inputfile> <outputfile>", "-m", "", "m", "-b 64 -m m <inputfile> <outputfile>", 6, 5},
        // A placeholder ends a value; the last word runs to the end.
        {"-b 64 -m m <inputfile> <outputfile>", "<outputfile>", "", "", "-b 64 -m m <inputfile> <outputfile>", 23,
         12},
        // Missing: inserted in front with the default; the template is trimmed first.
        {"  <inputfile> <outputfile> ", "-m", "m", "m", "-m m <inputfile> <outputfile>", 0, 5},
        {"", "<outputfile>", "", "", "<outputfile>", 0, 12},
        {"<outputfile>", "<inputfile>", "", "", "<inputfile>  <outputfile>", 0, 13},
        // Case counts, and an option must stand as a word of its own at its end.
        {"-V 4 <inputfile>", "-v", "", "", "-v  -V 4 <inputfile>", 0, 4},
        {"--tc <comment>", "-c", "", "", "-c  --tc <comment>", 0, 4},
        // Quotes are text like any other.
        {"--tc \"my comment\" -b 64", "--tc", "", "\"my comment\"", "--tc \"my comment\" -b 64", 0, 18},
    };
    for (const auto &c : cases) {
        // The outputs start with values that no case expects, so one that the call leaves unset
        // shows up as a failure.
        QString tmpl = QString::fromUtf8(c.Template), value = QStringLiteral("unset");
        int count = -1, pos = -1;
        FindOption(tmpl, QString::fromUtf8(c.Option), QString::fromUtf8(c.Default), value, count, pos);
        EXPECT_EQ(tmpl, QString::fromUtf8(c.After)) << c.Template << " / " << c.Option;
        EXPECT_EQ(value, QString::fromUtf8(c.Value)) << c.Template << " / " << c.Option;
        EXPECT_EQ(pos, c.Pos) << c.Template << " / " << c.Option;
        EXPECT_EQ(count, c.Count) << c.Template << " / " << c.Option;
    }
}

TEST(LameExeTemplate, RewritingTouchesOnlyTheOption)
{
    // SetOrRemoveOption appears twice, once for each value of its switch, so that one table can
    // serve all three functions.
    enum Op { Set, Remove, SetOrRemoveOn, SetOrRemoveOff };
    const struct {
        Op Operation;
        const char *Template, *Option, *Value, *After;
    } cases[] = {
        // Odd spacing elsewhere survives byte for byte.
        {Set, "-b  64   -m m <inputfile>  <outputfile>", "-m", "j", "-b  64   -m j <inputfile>  <outputfile>"},
        {Set, "-b 64 -m m <inputfile> <outputfile>", "-b", "128", "-b 128 -m m <inputfile> <outputfile>"},
        {Set, "-m m <inputfile> <outputfile>", "-V", "4", "-V 4 -m m <inputfile> <outputfile>"},
        {Set, "-b 64 --lowpass 30", "--lowpass", "22", "-b 64 --lowpass 22"},
        {Set, "-b 64 <inputfile>", "--vbr-new", "", "--vbr-new -b 64 <inputfile>"},
        {Remove, "-b 128 -m j <inputfile> <outputfile>", "-m", "", "-b 128 <inputfile> <outputfile>"},
        {Remove, "-b  64   <inputfile>  <outputfile>", "-V", "", "-b  64   <inputfile>  <outputfile>"},
        {Remove, "", "-V", "", ""},
        {SetOrRemoveOn, "--ta <artist>", "--tt", "<title>", "--tt <title> --ta <artist>"},
        {SetOrRemoveOff, "--tt <title> --ta <artist> --tl <album>", "--ta", "<artist>", "--tt <title> --tl <album>"},
        {SetOrRemoveOff, "--add-id3v2 --tt <title>", "--add-id3v2", "", "--tt <title>"},
        {SetOrRemoveOn, "-c -p", "-o", "", "-o -c -p"},
        // An unbalanced quote in front of a placeholder is part of the option's value.
        {SetOrRemoveOff, "-b 64 --tt \"<title> <inputfile>", "--tt", "<title>", "-b 64 <inputfile>"},
    };
    for (const auto &c : cases) {
        QString tmpl = QString::fromUtf8(c.Template);
        const QString option = QString::fromUtf8(c.Option), value = QString::fromUtf8(c.Value);
        switch (c.Operation) {
        // An option that is there gets its new value in place, while a missing one goes to the
        // front, as "-V 4" does before "-m m".
        case Set: SetOption(tmpl, option, value); break;
        // Removing an option that is not there has to leave the template as it was, double blanks
        // included, although FindOption by itself would insert it.
        case Remove: RemoveOption(tmpl, option); break;
        case SetOrRemoveOn: SetOrRemoveOption(tmpl, option, true, value); break;
        // Switching off takes the placeholder along with its option: "--ta <artist>" goes as a
        // whole, and so does one with a stray quote in front of the placeholder.
        case SetOrRemoveOff: SetOrRemoveOption(tmpl, option, false, value); break;
        }
        EXPECT_EQ(tmpl, QString::fromUtf8(c.After)) << c.Template << " / " << c.Option;
    }
}

TEST(LameExeTemplate, NumbersAndPresence)
{
    QString tmpl = QStringLiteral("-b abc -V 12 --lowpass 99999999999 <inputfile>");
    // "abc" is no number, so the caller's default comes back.
    EXPECT_EQ(GetOptionInt(tmpl, QStringLiteral("-b"), 64), 64);
    // 12 is returned as it stands; no limit is applied at this level, and the form brings it into
    // its list's range itself.
    EXPECT_EQ(GetOptionInt(tmpl, QStringLiteral("-V"), 4), 12);
    // 99999999999 is beyond a 32-bit int, whose largest value is 2147483647, and counts as
    // unreadable, so the default is returned.
    EXPECT_EQ(GetOptionInt(tmpl, QStringLiteral("--lowpass"), 16), 16);
    // Reading must not rewrite the template, not even where the default had to step in.
    EXPECT_EQ(tmpl, QStringLiteral("-b abc -V 12 --lowpass 99999999999 <inputfile>"));
    EXPECT_TRUE(HasOption(DefaultSongInfo, QStringLiteral("--tn")));
    EXPECT_FALSE(HasOption(DefaultSongInfo, QStringLiteral("-c")));
    EXPECT_FALSE(HasOption(QStringLiteral("-V 4"), QStringLiteral("-v")));
    QString number = QStringLiteral("-b 64");
    SetOptionInt(number, QStringLiteral("-b"), 320);
    EXPECT_EQ(number, QStringLiteral("-b 320"));
}

// Tests the window by itself, without the settings dialog: templates go in as text, the controls
// are worked, and the rewritten text is read back.
class LameExeForm : public ::testing::Test {
protected:
    void SetUp() override { InitKlsCfg(klstest::programFile()); }
    // A shown form over the four templates.
    std::unique_ptr<TKlsSetupLameExeForm> shown(const QString &Mono, const QString &Stereo = DefaultStereo,
                                                 const QString &ID3 = DefaultSongInfo, const QString &Options = {})
    {
        auto form = std::make_unique<TKlsSetupLameExeForm>();
        form->SetLanguage(1);
        // The templates are in place before show, because the tests read the parsed controls right
        // after it without running the event loop.
        form->SetCmdLineMono(Mono);
        form->SetCmdLineStereo(Stereo);
        form->SetCmdLineID3(ID3);
        form->SetCmdLineOptions(Options);
        form->show();
        return form;
    }
    // Used above as a default argument before it is declared, which C++ allows inside a class. It
    // has no -m, so the stereo mode comes up as automatic.
    static inline const QString DefaultStereo = QStringLiteral("-b 128 <inputfile> <outputfile>");
};

TEST_F(LameExeForm, DefaultTemplatesShowUnchanged)
{
    auto form = shown(DefaultMono);
    EXPECT_EQ(form->coBoxBitrateMono->currentText(), QStringLiteral("64"));
    EXPECT_EQ(form->coBoxBitrateStereo->currentText(), QStringLiteral("128"));
    EXPECT_TRUE(form->rbAutoStereo->isChecked());
    // isHidden asks for the widget's own state, so the answer does not depend on whether its
    // parents are on screen.
    EXPECT_TRUE(form->coboxVBRMono->isHidden());
    EXPECT_TRUE(form->cbTitle->isChecked());
    EXPECT_TRUE(form->cbTrack->isChecked());
    EXPECT_FALSE(form->cbID3v2->isChecked());
    EXPECT_FALSE(form->cbLowpass->isChecked());
    EXPECT_TRUE(form->sedLowpass->isHidden());
    // Opening the window and confirming it must not alter a template, so the text has to match
    // character for character.
    EXPECT_EQ(form->CmdLineMono(), DefaultMono);
    EXPECT_EQ(form->CmdLineStereo(), DefaultStereo);
    EXPECT_EQ(form->CmdLineID3(), DefaultSongInfo);
    EXPECT_EQ(form->CmdLineOptions(), QString());
    EXPECT_EQ(form->CmdLineMonoLabel->text(), DefaultMono);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("External MP3 encoder options"));
}

TEST_F(LameExeForm, BitRateChoicesRewriteTheTemplate)
{
    auto form = shown(DefaultMono);
    form->coBoxBitrateMono->setCurrentText(QStringLiteral("VBR new"));
    // -b goes, and each missing option is put in front of the last one: first --vbr-new, then -V
    // with quality 4.
    EXPECT_EQ(form->CmdLineMono(), QStringLiteral("-V 4 --vbr-new -m m <inputfile> <outputfile>"));
    EXPECT_FALSE(form->coboxVBRMono->isHidden());
    form->coboxVBRMono->setCurrentIndex(2);
    // Each step of quality costs ten percent, so entry 2 gives 100 - 2 * 10 = 80.
    EXPECT_EQ(form->lblVBRPercentMono->text(), QStringLiteral("80%"));
    EXPECT_EQ(form->CmdLineMono(), QStringLiteral("-V 2 --vbr-new -m m <inputfile> <outputfile>"));
    form->coBoxBitrateMono->setCurrentText(QStringLiteral("VBR old"));
    // Changing the VBR method swaps only the method's option; the quality picked before stays at
    // 2.
    EXPECT_EQ(form->CmdLineMono(), QStringLiteral("--vbr-old -V 2 -m m <inputfile> <outputfile>"));
    form->coBoxBitrateMono->setCurrentText(QStringLiteral("128"));
    // A fixed rate clears both the method and -V, as they would contradict -b.
    EXPECT_EQ(form->CmdLineMono(), QStringLiteral("-b 128 -m m <inputfile> <outputfile>"));
    EXPECT_TRUE(form->coboxVBRMono->isHidden());
    form->coBoxBitrateMono->setCurrentText(QStringLiteral("-auto-"));
    // Automatic means no rate option at all, so -b is removed and nothing takes its place.
    EXPECT_EQ(form->CmdLineMono(), QStringLiteral("-m m <inputfile> <outputfile>"));
    EXPECT_EQ(form->CmdLineMonoLabel->text(), form->CmdLineMono());
    // The stereo list rewrites only the stereo template.
    form->coBoxBitrateStereo->setCurrentText(QStringLiteral("256"));
    EXPECT_EQ(form->CmdLineStereo(), QStringLiteral("-b 256 <inputfile> <outputfile>"));
    EXPECT_EQ(form->CmdLineMono(), QStringLiteral("-m m <inputfile> <outputfile>"));
}

TEST_F(LameExeForm, MissingWordsGoInFrontWhenShown)
{
    auto form = shown(QString(), QStringLiteral("-b 999"));
    // Built from back to front: "<outputfile>" goes in first, then "<inputfile>" with its two
    // blanks, then "-m m".
    EXPECT_EQ(form->CmdLineMono(), QStringLiteral("-m m <inputfile>  <outputfile>"));
    EXPECT_EQ(form->coBoxBitrateMono->currentText(), QStringLiteral("-auto-"));
    // An unknown rate shows the fallback; the template keeps it until changed.
    EXPECT_EQ(form->coBoxBitrateStereo->currentText(), QStringLiteral("128"));
    // Only the placeholders are added here. A missing -m is left out of the stereo template,
    // because there it stands for the automatic mode.
    EXPECT_EQ(form->CmdLineStereo(), QStringLiteral("<inputfile>  <outputfile>  -b 999"));
}

TEST_F(LameExeForm, QualityAndStereoMode)
{
    // -v selects the old VBR method. A quality of 12 is past the end of the list, so the last
    // entry, 9, is shown as 10%.
    auto form = shown(QStringLiteral("-V 12 -v -m m <inputfile> <outputfile>"),
                      QStringLiteral("--vbr-new -V 7 -m j <inputfile> <outputfile>"));
    EXPECT_EQ(form->coBoxBitrateMono->currentText(), QStringLiteral("VBR old"));
    EXPECT_EQ(form->coboxVBRMono->currentIndex(), 9);
    EXPECT_EQ(form->lblVBRPercentMono->text(), QStringLiteral("10%"));
    EXPECT_EQ(form->coBoxBitrateStereo->currentText(), QStringLiteral("VBR new"));
    EXPECT_EQ(form->coboxVBRStereo->currentIndex(), 7);
    EXPECT_EQ(form->lblVBRPercentStereo->text(), QStringLiteral("30%"));
    EXPECT_TRUE(form->rbJointStereo->isChecked());
    form->rbAutoStereo->click();
    EXPECT_EQ(form->CmdLineStereo(), QStringLiteral("--vbr-new -V 7 <inputfile> <outputfile>"));
    form->rbStereo->click();
    // The click before removed -m, so it now comes back at the front and not at its old place
    // behind -V. The next click finds it there and changes only its letter.
    EXPECT_EQ(form->CmdLineStereo(), QStringLiteral("-m s --vbr-new -V 7 <inputfile> <outputfile>"));
    form->rbJointStereo->click();
    EXPECT_EQ(form->CmdLineStereo(), QStringLiteral("-m j --vbr-new -V 7 <inputfile> <outputfile>"));
}

TEST_F(LameExeForm, SongInformationAndOptions)
{
    auto form = shown(DefaultMono, DefaultStereo, QStringLiteral("--ta <artist>"),
                      QStringLiteral("--lowpass 30 -p --resample 44.1"));
    EXPECT_FALSE(form->cbTitle->isChecked());
    EXPECT_TRUE(form->cbArtist->isChecked());
    form->cbTitle->click();
    EXPECT_EQ(form->CmdLineID3(), QStringLiteral("--tt <title> --ta <artist>"));
    form->cbTitle->click();
    // Ticking and unticking has to give back exactly the text it started from.
    EXPECT_EQ(form->CmdLineID3(), QStringLiteral("--ta <artist>"));
    form->cbID3v2->click();
    EXPECT_EQ(form->CmdLineID3(), QStringLiteral("--add-id3v2 --ta <artist>"));

    EXPECT_TRUE(form->cbChecksum->isChecked());
    EXPECT_FALSE(form->cbCopyright->isChecked());
    EXPECT_TRUE(form->cbLowpass->isChecked());
    // The box stops at 22, but the template keeps its 30 until the user changes the value.
    EXPECT_EQ(form->sedLowpass->value(), 22);
    EXPECT_FALSE(form->sedLowpass->isHidden());
    EXPECT_EQ(form->CmdLineOptions(), QStringLiteral("--lowpass 30 -p --resample 44.1"));
    // The box already shows 22, so setting 22 again would be no change. Stepping down and up makes
    // real changes and ends at 22, which then replaces the 30.
    form->sedLowpass->stepDown();
    form->sedLowpass->stepUp();
    EXPECT_EQ(form->CmdLineOptions(), QStringLiteral("--lowpass 22 -p --resample 44.1"));
    form->cbChecksum->click();
    form->cbCopyright->click();
    // -p is gone and -c stands in front, while "--resample 44.1" is carried along unchanged.
    EXPECT_EQ(form->CmdLineOptions(), QStringLiteral("-c --lowpass 22 --resample 44.1"));
    form->cbLowpass->click();
    EXPECT_EQ(form->CmdLineOptions(), QStringLiteral("-c --resample 44.1"));
    EXPECT_TRUE(form->sedLowpass->isHidden());
    EXPECT_EQ(form->CmdLineOptionsLabel->text(), form->CmdLineOptions());
}

TEST_F(LameExeForm, PicturesInBothLanguages)
{
    for (int language : {1, 0}) {
        TKlsSetupLameExeForm form;
        form.SetLanguage(language);
        // These templates bring out controls that are hidden otherwise, the mono VBR quality and
        // the low-pass value, so that the pictures include them.
        form.SetCmdLineMono(QStringLiteral("--vbr-new -V 2 -m m <inputfile> <outputfile>"));
        form.SetCmdLineStereo(QStringLiteral("-b 192 -m j <inputfile> <outputfile>"));
        form.SetCmdLineID3(DefaultSongInfo);
        form.SetCmdLineOptions(QStringLiteral("-p --lowpass 18"));
        form.show();
        EXPECT_EQ(form.windowTitle(), language ? QStringLiteral("External MP3 encoder options")
                                               : QStringLiteral("Optionen des externen MP3-Encoders"));
        // One picture is saved per language; the window title is the only thing this test
        // compares.
        ctltest::saveArtifact(&form, language ? QStringLiteral("setup-lame-exe-en") : QStringLiteral("setup-lame-exe-de"));
    }
}

} // namespace
