// The click filter's dialog: its settings from the program ini in every
// shape a user's file may have, presets, profiles and quick parameters, the
// settings dialog; runs over a document with clicks of known place, the
// questions answered through the accept panel, the counters, the plot,
// extract mode, the cancels that leave the document as it was, tiny ranges,
// and its pictures.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/restoration/KlsFilterClick.h"

#include "FilterTestSupport.h"
#include "RestorationFormSupport.h"
#include "support/ScriptedDialogs.h"

#include "ControlTestSupport.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/controls/Handman.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <random>

using namespace doctest;
using namespace restorationtest;

namespace {

// Clicks only, each found once: every click of the material below is one
// question and one count.
const char *ClicksOnly = "[ClickFilter]\nPopDetect=0\nMultiPass=0\n";
const char *ClicksOnlyAsking = "[ClickFilter]\nPopDetect=0\nMultiPass=0\nQuery=1\n";

struct TClickAt {
    int Channel;
    int32_t Pos;
};

// Two seconds of quiet noise (-60 dBFS) with single-frame clicks of +0.5 at
// 0.4, 0.8, 1.2 and 1.6 s, on the left, right, left and right channel.
const std::vector<TClickAt> Clicks = {{0, 17640}, {1, 35280}, {0, 52920}, {1, 70560}};

std::vector<TStereoFrame> Damaged(int32_t Length = 2 * 44100, const std::vector<TClickAt> &At = Clicks)
{
    std::vector<TStereoFrame> frames(static_cast<size_t>(Length));
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> noise(-0.001f, 0.001f);
    for (TStereoFrame &f : frames)
        f = {noise(rng), noise(rng)};
    for (const TClickAt &c : At)
        (c.Channel == 0 ? frames[size_t(c.Pos)].Left : frames[size_t(c.Pos)].Right) += 0.5f;
    return frames;
}

float At(const std::vector<TStereoFrame> &Frames, const TClickAt &C)
{
    const TStereoFrame &f = Frames[size_t(C.Pos)];
    return C.Channel == 0 ? f.Left : f.Right;
}

// The click at C is gone: less than a tenth of it is left (a repair keeps
// a click's lowest frequencies, about a twentieth of this one).
bool Repaired(const std::vector<TStereoFrame> &Frames, const TClickAt &C)
{
    return std::fabs(At(Frames, C)) < 0.05f;
}

// Answers the questions of a run through the accept panel, in order, each
// once its buttons are enabled. A question nobody scripted fails the test
// and cancels the run, so that no test waits for ever.
class TAnswers : public QObject {
public:
    using TAction = std::function<void(TClickFilter &)>;

    TAnswers(TClickFilter &Form, std::deque<TAction> Actions)
        : FForm(Form)
        , FActions(std::move(Actions))
    {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start();
    }
    ~TAnswers() override { EXPECT_TRUE(FActions.empty()) << FActions.size() << " answers left unused"; }

    int Asked = 0;
    // Before each answer: what a test looks at while the question waits.
    std::function<void(int Question)> OnAsked;

    static TAction Click(TVclxButton *TClickFilter::*Button)
    {
        return [Button](TClickFilter &F) { QTest::mouseClick(F.*Button, Qt::LeftButton); };
    }

private:
    void Poll()
    {
        if (!FForm.BtnYes->isEnabled())
            return;
        ++Asked;
        if (OnAsked)
            OnAsked(Asked);
        if (FActions.empty()) {
            ADD_FAILURE() << "question " << Asked << " was not expected";
            FForm.BtnCan->Click();
            return;
        }
        const TAction action = FActions.front();
        FActions.pop_front();
        action(FForm);
    }

    TClickFilter &FForm;
    std::deque<TAction> FActions;
    QTimer FTimer;
};

const TAnswers::TAction Yes = TAnswers::Click(&TClickFilter::BtnYes);
const TAnswers::TAction No = TAnswers::Click(&TClickFilter::BtnNo);
const TAnswers::TAction All = TAnswers::Click(&TClickFilter::BtnAll);
const TAnswers::TAction Cancel = TAnswers::Click(&TClickFilter::BtnCan);

QString Text(const char *Key)
{
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsfilterclick.txr"));
    return texts.GetText(QLatin1String(Key));
}

class ClickForm : public DocTest {
protected:
    // A clock that has been running a while, as a real one has: the first
    // progress step of a run updates every panel.
    ClickForm() { FClock.sleep(1000000); }

    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

// ---- settings ------------------------------------------------------------------------------------

struct TShown {
    double click, pop;
    bool clickDetect, popDetect, multiPass, query, extract;
};

void ExpectShown(const TClickFilter &Form, const TShown &S)
{
    EXPECT_DOUBLE_EQ(Form.sedClickLevel->Value(), S.click);
    EXPECT_DOUBLE_EQ(Form.sedPopLevel->Value(), S.pop);
    EXPECT_TRUE(Form.sedClickLevel->IsValidText());
    EXPECT_TRUE(Form.sedPopLevel->IsValidText());
    EXPECT_EQ(Form.cbClickDetect->isChecked(), S.clickDetect);
    EXPECT_EQ(Form.cbPopDetect->isChecked(), S.popDetect);
    EXPECT_EQ(Form.cbMultiPass->isChecked(), S.multiPass);
    EXPECT_EQ(Form.MultiPass, S.multiPass);
    EXPECT_EQ(Form.cbQuery->isChecked(), S.query);
    EXPECT_EQ(Form.cbExtractClicks->isChecked(), S.extract);
    // Each level edit is usable with its detection only.
    EXPECT_EQ(Form.sedClickLevel->isEnabled(), S.clickDetect);
    EXPECT_EQ(Form.sedPopLevel->isEnabled(), S.popDetect);
}

TEST_F(ClickForm, SettingsFromEveryShapeOfIni)
{
    const TShown defaults{10.0, 15.0, true, true, true, false, false};
    struct Case {
        const char *name;
        const char *ini;
        TShown shown;
        const char *profile; // shown in the drop-down
    } cases[] = {
        {"fresh ini", "", defaults, ""},
        {"values",
         "[ClickFilter]\nClickLevel=7.5\nPopLevel=20\nClickDetect=0\nPopDetect=1\nMultiPass=0\nQuery=1\n"
         "ExtractClicks=1\n",
         {7.5, 20.0, false, true, false, true, true}, ""},
        {"a decimal comma", "[ClickFilter]\nClickLevel=7,5\nPopLevel= 12.5 \n", {7.5, 12.5, true, true, true, false, false},
         ""},
        {"missing keys", "[ClickFilter]\nOther=1\n", defaults, ""},
        {"empty values",
         "[ClickFilter]\nClickLevel=\nPopLevel=\nClickDetect=\nPopDetect=\nMultiPass=\nQuery=\nExtractClicks=\n",
         defaults, ""},
        {"not numbers",
         "[ClickFilter]\nClickLevel=loud\nPopLevel=10dB\nClickDetect=no\nPopDetect=false\nMultiPass=off\n"
         "Query=yes\nExtractClicks=true\n",
         defaults, ""},
        {"not a number at all", "[ClickFilter]\nClickLevel=nan\nPopLevel=1e400\n", defaults, ""},
        {"too high", "[ClickFilter]\nClickLevel=51\nPopLevel=inf\n", {50.0, 50.0, true, true, true, false, false}, ""},
        {"too low", "[ClickFilter]\nClickLevel=1.9\nPopLevel=-inf\n", {2.0, 2.0, true, true, true, false, false}, ""},
        {"negative", "[ClickFilter]\nClickLevel=-10\n", {2.0, 15.0, true, true, true, false, false}, ""},
        {"any number is on", "[ClickFilter]\nClickDetect=2\nPopDetect=-1\nMultiPass=0\nQuery=7\n",
         {10.0, 15.0, true, true, false, true, false}, ""},
        {"fractions are no switches", "[ClickFilter]\nClickDetect=0.0\nQuery=1.0\n", defaults, ""},
        {"more decimals than shown", "[ClickFilter]\nClickLevel=7.24\nPopLevel=7.36\n",
         {7.2, 7.4, true, true, true, false, false}, ""},
        {"duplicate keys", "[ClickFilter]\nClickLevel=4\nClickLevel=40\nQuery=1\nQuery=0\n",
         {4.0, 15.0, true, true, true, true, false}, ""},
        {"duplicate sections", "[ClickFilter]\nPopLevel=4\n[ClickFilter]\nPopLevel=40\n",
         {10.0, 4.0, true, true, true, false, false}, ""},
        {"a user profile", "[ClickFilter]\nUser=Vinyl\n[ClickFilter.Vinyl]\nClickLevel=6\nPopDetect=0\n",
         {6.0, 15.0, true, false, true, false, false}, "Vinyl"},
        {"a broken user profile",
         "[ClickFilter]\nUser=Vinyl\n[ClickFilter.Vinyl]\nClickLevel=much\nPopLevel=900\nQuery=maybe\n",
         {10.0, 50.0, true, true, true, false, false}, "Vinyl"},
        {"a missing user profile", "[ClickFilter]\nUser=Gone\nClickLevel=8\n", {8.0, 15.0, true, true, true, false, false},
         ""},
        {"a preset", "[ClickFilter]\nPreset=Big clicks\n", {5.0, 5.0, true, false, true, false, false},
         "# Big clicks #"},
        {"an unknown preset", "[ClickFilter]\nPreset=Huge clicks\nClickLevel=9\n",
         {9.0, 15.0, true, true, true, false, false}, ""},
        {"junk", "\xff\xfe[\x01\n=5\n[]\n", defaults, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettings settings(c.ini);
        TClickFilter form;
        ExpectShown(form, c.shown);
        EXPECT_EQ(form.SettingsPanel->coBoxUserCfg->currentText(), QString::fromUtf8(c.profile));
        EXPECT_FALSE(form.IsLoadingCfg());
        // The dialog opens whatever the file held.
        QTimer::singleShot(0, form.SettingsPanel->BtnCfgCancel, [&] { form.SettingsPanel->BtnCfgCancel->Click(); });
        EXPECT_FALSE(form.Configure());
        ExpectShown(form, c.shown);
    }
}

TEST_F(ClickForm, ConfigureShowsTheSettingsAndSavesOnOkOnly)
{
    TSettings settings("[ClickFilter]\nClickLevel=12\nQuery=1\n");
    TClickFilter form;
    for (const TVclxSpinEditDouble *edit : {form.sedClickLevel, form.sedPopLevel}) {
        EXPECT_DOUBLE_EQ(edit->MinValue(), 2.0);
        EXPECT_DOUBLE_EQ(edit->MaxValue(), 50.0);
        EXPECT_NEAR(edit->Increment(), 0.1, 1e-6);
        EXPECT_EQ(edit->CommaDigits(), 1);
    }
    form.show();
    const QSize designed = form.size();
    QSize shown;
    QTimer::singleShot(0, &form, [&] {
        shown = form.size();
        EXPECT_TRUE(form.CfgPanel->isVisible());
        for (QWidget *w : {form.ProgressBarPanel, form.ClickStatusPanel, form.AcceptPanel, static_cast<QWidget *>(form.BtnDetails)})
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_GE(form.InfoPanel->height(), form.CfgPanel->geometry().bottom() + 1) << "the whole panel shows";
        // A detection switched off takes its level edit with it.
        QTest::mouseClick(form.cbPopDetect, Qt::LeftButton);
        EXPECT_FALSE(form.sedPopLevel->isEnabled());
        form.sedClickLevel->SetValue(30.0);
        form.SettingsPanel->BtnCfgCancel->Click();
    });
    EXPECT_FALSE(form.Configure());
    EXPECT_EQ(shown, form.CfgPanel->size() + QSize(4, 4));
    EXPECT_EQ(form.size(), designed);
    EXPECT_TRUE(form.CfgPanel->isHidden());
    EXPECT_FALSE(form.ClickStatusPanel->isHidden());
    EXPECT_FALSE(form.ProgressBarPanel->isHidden());
    ExpectShown(form, {12.0, 15.0, true, true, true, true, false}); // cancel drops the edits

    // Defaults, some changes, OK.
    QTimer::singleShot(0, &form, [&] {
        form.SettingsPanel->BtnCfgDefault->Click();
        ExpectShown(form, {10.0, 15.0, true, true, true, false, false});
        QTest::mouseClick(form.cbClickDetect, Qt::LeftButton);
        QTest::mouseClick(form.cbMultiPass, Qt::LeftButton);
        QTest::mouseClick(form.cbExtractClicks, Qt::LeftButton);
        form.sedPopLevel->SetValue(22.5);
        form.SettingsPanel->BtnCfgOk->Click();
    });
    EXPECT_TRUE(form.Configure());
    ExpectShown(form, {10.0, 22.5, false, true, false, false, true});
    EXPECT_EQ(IniKeys(), QStringList{"[ClickFilter] ClickDetect=0 ClickLevel=10 ExtractClicks=1 MultiPass=0 "
                                     "PopDetect=1 PopLevel=22.5 Query=0"});
}

TEST_F(ClickForm, PresetsAndProfiles)
{
    TSettings settings("[ClickFilter.Tape]\nClickLevel=33\n");
    klstest::ScriptedDialogs boxes;
    {
        TClickFilter form;
        EXPECT_EQ(Items(form.SettingsPanel->coBoxUserCfg), (QStringList{"# Big clicks #", "# Big clicks and pops #", "# Small clicks #",
                                                         "# Small clicks and pops #", "Tape"}));
        // A preset sets the detections and levels; what it leaves out takes
        // its default.
        form.cbQuery->setChecked(true);
        form.SettingsPanel->coBoxUserCfg->setCurrentIndex(1);
        ExpectShown(form, {5.0, 5.0, true, true, true, false, false});
        EXPECT_FALSE(form.SettingsPanel->BtnUserCfgSave->isEnabled());
        form.SettingsPanel->coBoxUserCfg->setCurrentIndex(4);
        ExpectShown(form, {33.0, 15.0, true, true, true, false, false});
        // A click on a switch leaves the profile; a level edit does not.
        form.sedClickLevel->SetValue(34.0);
        EXPECT_EQ(form.SettingsPanel->coBoxUserCfg->currentText(), QStringLiteral("Tape"));
        QTest::mouseClick(form.cbQuery, Qt::LeftButton);
        EXPECT_TRUE(form.GetUserProfile().isEmpty());
        EXPECT_TRUE(form.SettingsPanel->coBoxUserCfg->currentText().isEmpty());
        // Saved under a new name, then the old one deleted.
        form.SettingsPanel->coBoxUserCfg->setCurrentText(QStringLiteral("Shellac"));
        boxes.answerText(QStringLiteral("Shellac"));
        form.SettingsPanel->BtnUserCfgSave->Click();
        EXPECT_EQ(Items(form.SettingsPanel->coBoxUserCfg).last(), QStringLiteral("Tape"));
        form.SettingsPanel->coBoxUserCfg->setCurrentText(QStringLiteral("Tape"));
        boxes.answer(kls::MsgResult::Yes);
        form.SettingsPanel->BtnUserCfgDelete->Click();
        form.SettingsPanel->coBoxUserCfg->setCurrentIndex(0);
        form.SaveUserCfg();
    }
    EXPECT_EQ(IniKeys(), (QStringList{"[ClickFilter.Shellac] ClickDetect=1 ClickLevel=34 ExtractClicks=0 MultiPass=1 "
                                      "PopDetect=1 PopLevel=15 Query=1",
                                      "[ClickFilter] Preset=Big clicks"}));
    TClickFilter next;
    EXPECT_EQ(next.SettingsPanel->coBoxUserCfg->currentText(), QStringLiteral("# Big clicks #"));
    ExpectShown(next, {5.0, 5.0, true, false, true, false, false});
}

// The two quick parameters: tenths of the levels, 0 switches a detection
// off, 255 and more keep its level; the result is stored.
TEST_F(ClickForm, QuickParameters)
{
    struct Case {
        int a, b;
        TShown shown;
        const char *stored;
    } cases[] = {
        {50, 0, {5.0, 15.0, true, false, true, false, false}, "ClickDetect=1 ClickLevel=5 ExtractClicks=0 MultiPass=1 PopDetect=0 PopLevel=15 Query=0"},
        {0, 120, {10.0, 12.0, false, true, true, false, false}, "ClickDetect=0 ClickLevel=10 ExtractClicks=0 MultiPass=1 PopDetect=1 PopLevel=12 Query=0"},
        {255, 300, {10.0, 15.0, true, true, true, false, false}, "ClickDetect=1 ClickLevel=10 ExtractClicks=0 MultiPass=1 PopDetect=1 PopLevel=15 Query=0"},
        {1, 254, {2.0, 25.4, true, true, true, false, false}, "ClickDetect=1 ClickLevel=2 ExtractClicks=0 MultiPass=1 PopDetect=1 PopLevel=25.4 Query=0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        TSettings settings;
        TClickFilter form;
        form.SetQuickParams(c.a, c.b);
        ExpectShown(form, c.shown);
        EXPECT_EQ(IniKeys(), QStringList{QStringLiteral("[ClickFilter] ") + QLatin1String(c.stored)});
    }
}

TEST_F(ClickForm, TextsAreLocalised)
{
    TSettings settings;
    TClickFilter form;
    for (const QString &text :
         {form.windowTitle(), form.PosPanel->text(), form.ClickCountPanel->text(), form.cbQuery->text(),
          form.cbClickDetect->text(), form.lblAcceptClick->text(), form.BtnAll->Caption(), form.BtnCan->Caption(),
          form.BtnDetails->Caption(), form.SettingsPanel->BtnCfgOk->Caption(), Text("RemovingClicks"), Text("ExtractingClicks"),
          Text("HideDetails")})
        EXPECT_FALSE(text.isEmpty() || text.startsWith('#') || text.startsWith('?')) << text.toStdString();
}

// ---- runs -------------------------------------------------------------------------------------------

TEST_F(ClickForm, RemovesTheClicksAndCountsThem)
{
    TSettings settings(ClicksOnly);
    TDoc doc(Damaged());
    TClickFilter form;
    Bind(form, doc, 0, doc.Wav.NumSamples - 1);
    EXPECT_TRUE(form.Process());
    EXPECT_TRUE(form.Modified);
    EXPECT_FALSE(form.Cancelled);
    EXPECT_TRUE(form.AcceptPanel->isHidden()) << "no questions";
    EXPECT_TRUE(form.BtnDetails->isVisible());
    const std::vector<TStereoFrame> out = doc.Content();
    for (const TClickAt &c : Clicks)
        EXPECT_TRUE(Repaired(out, c)) << c.Pos;
    // Away from the repairs (512 frames either side) nothing changed.
    for (size_t i = 0; i < out.size(); ++i) {
        bool near = false;
        for (const TClickAt &c : Clicks)
            near = near || std::abs(int32_t(i) - c.Pos) <= 512;
        if (!near) {
            ASSERT_EQ(out[i].Left, doc.Model[i].Left) << i;
            ASSERT_EQ(out[i].Right, doc.Model[i].Right) << i;
        }
    }
    EXPECT_EQ(form.ClickCount(), 4);
    EXPECT_EQ(form.ClickCountPanel->text(), QStringLiteral("Clicks = 4"));
    EXPECT_EQ(form.PopCountPanel->text(), QStringLiteral("Pops = 0"));
    EXPECT_EQ(form.ChannelPanel->text(), QStringLiteral("Channel = 2"));
    const QString position = form.PosPanel->text();
    ASSERT_TRUE(position.startsWith(QStringLiteral("Position = "))) << position.toStdString();
    EXPECT_NEAR(position.mid(11).toInt(), Clicks.back().Pos, 4);
}

// Yes repairs, No leaves the click and the next one is still asked about,
// All repairs this and every later click without asking.
TEST_F(ClickForm, QuestionsAnsweredThroughTheAcceptPanel)
{
    TSettings settings(ClicksOnlyAsking);
    TDoc doc(Damaged());
    TClickFilter form;
    Bind(form, doc, 0, doc.Wav.NumSamples - 1);
    TAnswers answers(form, {Yes, No, All});
    std::vector<QString> status, counts, places;
    answers.OnAsked = [&](int) {
        EXPECT_TRUE(form.AcceptPanel->isVisible());
        status.push_back(form.StatusPanel->text());
        counts.push_back(form.ClickCountPanel->text());
        places.push_back(form.PositionPanel->text());
    };
    EXPECT_TRUE(form.Process());
    EXPECT_EQ(answers.Asked, 3);
    EXPECT_TRUE(form.Modified);
    const std::vector<TStereoFrame> out = doc.Content();
    EXPECT_TRUE(Repaired(out, Clicks[0]));
    EXPECT_EQ(At(out, Clicks[1]), At(doc.Model, Clicks[1])) << "No leaves the click";
    EXPECT_TRUE(Repaired(out, Clicks[2]));
    EXPECT_TRUE(Repaired(out, Clicks[3]));
    EXPECT_EQ(form.ClickCountPanel->text(), QStringLiteral("Clicks = 4")) << "an event answered No still counts";
    for (const TVclxButton *b : {form.BtnAll, form.BtnYes, form.BtnNo, form.BtnCan})
        EXPECT_FALSE(b->isEnabled());
    // While a question waits, the status names the click's channel and the
    // counters include it.
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status[0], Text("RemovingClicks") + QStringLiteral(" Channel 1"));
    EXPECT_EQ(status[1], Text("RemovingClicks") + QStringLiteral(" Channel 2"));
    EXPECT_EQ(counts[1], QStringLiteral("Clicks = 2"));
    // The place shown is where the click's repair buffer of 1024 frames
    // starts: half a buffer before the click.
    ASSERT_EQ(places.size(), 3u);
    for (size_t i = 0; i < places.size(); ++i)
        EXPECT_EQ(places[i], FormatMsMinSecMs(std::llrint((Clicks[i].Pos - 512) * 1000.0 / 44100))) << i;
}

TEST_F(ClickForm, NoQuestionsWithoutAUser)
{
    TSettings settings(ClicksOnlyAsking);
    TDoc doc(Damaged());
    TClickFilter form;
    form.Unattended = true;
    Bind(form, doc, 0, doc.Wav.NumSamples - 1);
    TAnswers answers(form, {});
    EXPECT_TRUE(form.Process());
    EXPECT_EQ(answers.Asked, 0);
    EXPECT_TRUE(form.AcceptPanel->isHidden());
    for (const TClickAt &c : Clicks)
        EXPECT_TRUE(Repaired(doc.Content(), c));
}

// A hidden form whose progress shows in a separate window comes up for each
// question and goes again after the answer.
TEST_F(ClickForm, AHiddenFormComesUpForTheQuestion)
{
    TSettings settings(ClicksOnlyAsking);
    TDoc doc(Damaged());
    TClickFilter form;
    form.SetProgressBarMode(true);
    form.WavTmp = doc.Wav.Tmp.get();
    form.StartFrame = 0;
    form.EndFrame = doc.Wav.NumSamples - 1;
    TAnswers answers(form, {Yes, No, All});
    std::vector<bool> shown;
    answers.OnAsked = [&](int) {
        shown.push_back(form.isVisible() && !form.ProgressWindowMode);
        EXPECT_EQ(form.ProgressWindow, nullptr);
    };
    EXPECT_TRUE(form.Process());
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.ProgressWindowMode);
}

// Cancelled at the second question (by its Cancel, by Escape, by closing the
// form) or by the progress area's Cancel in a run without questions, after a
// repair was written: the run says so, and the repair stays written.
TEST_F(ClickForm, CancelKeepsTheRepairsMadeBeforeIt)
{
    struct Case {
        const char *name;
        const char *ini;
        std::deque<TAnswers::TAction> answers;
    } cases[] = {
        {"Cancel of the question", ClicksOnlyAsking, {Yes, Cancel}},
        {"Escape at the question", ClicksOnlyAsking,
         {Yes, [](TClickFilter &F) { QTest::keyClick(&F, Qt::Key_Escape); }}},
        {"closing the form at the question", ClicksOnlyAsking, {Yes, [](TClickFilter &F) { F.close(); }}},
        {"Cancel of the progress", ClicksOnly, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettings settings(c.ini);
        TDoc doc(Damaged());
        TClickFilter form;
        Bind(form, doc, 0, doc.Wav.NumSamples - 1);
        bool changedBeforeCancel = false;
        TAnswers answers(form, c.answers);
        answers.OnAsked = [&](int Question) {
            if (Question == 2)
                changedBeforeCancel = Repaired(doc.Content(), Clicks[0]);
        };
        if (c.answers.empty()) {
            form.OnProgress = [&](QObject *, int Percent) {
                if (Percent < 50 || form.Cancelled)
                    return;
                changedBeforeCancel = Repaired(doc.Content(), Clicks[0]);
                form.BtnCancel->Click();
            };
        }
        EXPECT_FALSE(ExpectCancelKeepsWhatWasDone(form, doc, changedBeforeCancel));
        EXPECT_TRUE(Repaired(doc.Content(), Clicks[0])) << "the repair made before the cancel stays";
    }
}

// Extracting writes what a repair removes: the repaired audio minus the
// damaged audio, frame by frame; silence away from the clicks.
TEST_F(ClickForm, ExtractWritesOnlyWhatWasRemoved)
{
    TSettings settings;
    const std::vector<TStereoFrame> damaged = Damaged();
    ASSERT_TRUE(settings.WriteIni(ClicksOnly));
    std::vector<TStereoFrame> repaired;
    {
        TDoc doc(damaged);
        TClickFilter form;
        Bind(form, doc, 0, doc.Wav.NumSamples - 1);
        ASSERT_TRUE(form.Process());
        repaired = doc.Content();
    }
    ASSERT_TRUE(settings.WriteIni("[ClickFilter]\nPopDetect=0\nMultiPass=0\nExtractClicks=1\n"));
    TDoc doc(damaged);
    TClickFilter form;
    Bind(form, doc, 0, doc.Wav.NumSamples - 1);
    QString status;
    form.OnProgress = [&](QObject *, int) { status = form.StatusText; };
    EXPECT_TRUE(form.Process());
    EXPECT_TRUE(form.Modified);
    EXPECT_EQ(status, Text("ExtractingClicks"));
    const std::vector<TStereoFrame> out = doc.Content();
    int silent = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i].Left, repaired[i].Left - damaged[i].Left) << i;
        ASSERT_EQ(out[i].Right, repaired[i].Right - damaged[i].Right) << i;
        silent += out[i].Left == 0.0f && out[i].Right == 0.0f;
    }
    EXPECT_GT(silent, int(out.size()) - 4 * 1024);
    for (const TClickAt &c : Clicks)
        EXPECT_LT(At(out, c), -0.45f) << "the click itself is what was removed";
}

// The plot of the last repair: the unrepaired trace in red, the repaired one
// in blue, in 128 more pixels of form.
TEST_F(ClickForm, DetailsShowThePlotOfTheLastRepair)
{
    TSettings settings(ClicksOnly);
    TDoc doc(Damaged());
    TClickFilter form;
    Bind(form, doc, 0, doc.Wav.NumSamples - 1);
    ASSERT_TRUE(form.Process());
    const int height = form.height();
    EXPECT_EQ(form.BtnDetails->Caption(), Text("ShowDetails"));
    QTest::mouseClick(form.BtnDetails, Qt::LeftButton);
    EXPECT_TRUE(form.DetailsShown());
    EXPECT_EQ(form.BtnDetails->Caption(), Text("HideDetails"));
    EXPECT_EQ(form.height(), height + TClickFilter::DetailsHeight);
    EXPECT_EQ(form.InfoPaintBox->height(), TClickFilter::DetailsHeight);
    EXPECT_TRUE(form.ClickStatusPanel->isVisible());
    EXPECT_EQ(form.ClickStatusPanel->y(), TClickFilter::DetailsHeight);

    const QImage plot = form.InfoPaintBox->grab().toImage();
    int red = 0, blue = 0;
    for (int y = 0; y < plot.height(); ++y)
        for (int x = 0; x < plot.width(); ++x) {
            const QColor c = plot.pixelColor(x, y);
            red += c == QColor(Qt::red);
            blue += c == QColor(Qt::blue);
        }
    EXPECT_GT(red, 5) << "the click's peak";
    EXPECT_GT(blue, plot.width() / 2) << "a trace across the plot";

    QTest::mouseClick(form.BtnDetails, Qt::LeftButton);
    EXPECT_FALSE(form.DetailsShown());
    EXPECT_EQ(form.height(), height);
}

// Ranges shorter than a repair buffer, one frame, the document's last
// partial store block: the run completes, nothing outside the range
// changes, nothing past its end is read (loud audio there changes nothing),
// and the progress shows sane figures.
TEST_F(ClickForm, TinyRangesAndTheDocumentsEnd)
{
    const int32_t b = WavTmpBlockFrames;
    const int32_t length = b + 1234;
    const std::vector<std::pair<int32_t, int32_t>> cases = {{40000, 40000}, {0, 0}, {40000, 40099}, {39990, 40400}, {b - 5000, length - 1}, {length - 1, length - 1}};
    const std::vector<TStereoFrame> damaged = Damaged(length, {{0, 300}, {1, 40010}, {0, b - 700}, {1, length - 3}});
    CheckRangeEdges<TClickFilter>(damaged, cases);
}

// ---- pictures ------------------------------------------------------------------------------------

TEST_F(ClickForm, Pictures)
{
    TSettings settings(ClicksOnlyAsking);
    // A tone at a third of full scale with decaying clicks on it, so that
    // the plot shows the waveform under each click.
    std::vector<TStereoFrame> frames = Damaged(2 * 44100, {});
    for (size_t i = 0; i < frames.size(); ++i) {
        const float tone = 0.3f * float(std::sin(2 * M_PI * double(i) / 100.0));
        frames[i].Left += tone;
        frames[i].Right += tone;
    }
    for (const TClickAt &c : Clicks)
        for (int i = 0; i < 12; ++i)
            (c.Channel == 0 ? frames[size_t(c.Pos + i)].Left : frames[size_t(c.Pos + i)].Right) +=
                0.6f * float(std::exp(-i / 4.0));
    TDoc doc(frames);
    TClickFilter form;
    Bind(form, doc, 0, doc.Wav.NumSamples - 1);
    TAnswers answers(form, {Yes, All});
    answers.OnAsked = [&](int Question) {
        if (Question != 2)
            return;
        QTest::mouseClick(form.BtnDetails, Qt::LeftButton);
        for (int i = 0; i < 5; ++i) {
            FClock.sleep(55);
            form.HandManPanel->TimerTimer();
        }
        ctltest::saveArtifact(&form, QStringLiteral("click-filter-running"));
    };
    EXPECT_TRUE(form.Process());
    EXPECT_TRUE(form.DetailsShown());
    ctltest::saveArtifact(form.InfoPaintBox, QStringLiteral("click-filter-plot"));
    QTimer::singleShot(0, &form, [&] {
        ctltest::saveArtifact(&form, QStringLiteral("click-filter-settings"));
        form.SettingsPanel->BtnCfgCancel->Click();
    });
    form.Configure();
}

} // namespace
