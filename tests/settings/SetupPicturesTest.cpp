// Every page of the dialog drawn in English and German for people to look
// at, with a check that no check box, radio button or label is cut off.
#include "SetupFixture.h"

#include "filters/forms/framework/DlgFilter.h"
#include "foundation/forms/controls/VclxButton.h"
#include "settings/forms/SetupFilterPage.h"
#include "settings/forms/SetupRecorderOptionsPage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>

#include "ControlTestSupport.h"

namespace {

using setuptest::SetupTest;

// Opens the settings dialog in English and German, brings its pages up and checks that the texts
// on them have room, saving pictures along the way. The picture tests share one path: set the
// language, open a new dialog on a configuration, activate a page, let it settle, then compare the
// list from cutTexts with an empty one. The last test measures nothing. It follows when the filter
// chooser is made, which the encoder test relies on because that chooser changes the dialog's
// width.
class SetupPictures : public SetupTest {
protected:
    // Texts narrower than they need: the objects' names.
    static QStringList cutTexts(QWidget *Page)
    {
        // Names are collected instead of a yes or no, so a failed comparison with the empty list
        // prints which controls are cut.
        QStringList cut;
        // isVisibleTo(Page) asks about hiding inside the page only. Controls of a hidden panel are
        // passed over, so each state of a page that shows other controls needs its own call.
        for (QAbstractButton *b : Page->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(Page) && !b->text().isEmpty() && b->width() < b->sizeHint().width())
                cut << b->objectName();
        // The suite's buttons: their caption with a little room ("..." buttons are narrow on purpose).
        for (TVclxButton *b : Page->findChildren<TVclxButton *>())
            if (b->isVisibleTo(Page) && !b->Caption().isEmpty()
                && b->width() < b->fontMetrics().horizontalAdvance(QString(b->Caption()).remove(QLatin1Char('&'))) + 8)
                cut << b->objectName();
        // A label that wraps may be narrower than its size hint and still show everything on more
        // lines, so only labels without word wrap are measured.
        for (QLabel *l : Page->findChildren<QLabel *>())
            if (l->isVisibleTo(Page) && !l->wordWrap() && !l->text().isEmpty() && l->width() < l->sizeHint().width())
                cut << l->objectName();
        return cut;
    }
};

TEST_F(SetupPictures, EveryPageInBothLanguages)
{
    // 1 is English and 0 is German, as the picture names below show.
    for (const int language : {1, 0}) {
        setLanguage(language);
        auto dialog = open(readCfg());
        const struct {
            QWidget *Tab;
            const char *Name;
        } pages[] = {{dialog->TabCommon, "common"},
                     {dialog->TabOtherOptions, "other-options"},
                     {dialog->TabWindowSettings, "windows"},
                     {dialog->TabPath, "folders"},
                     {dialog->TabAudioDevices, "audio-devices"},
                     {dialog->TabAudioEditor, "editor"},
                     {dialog->TabAudioRecorderFormat, "recorder-format"},
                     {dialog->TabAudioRecorderOptions, "recorder-options"},
                     {dialog->TabAudioRecorderExtOptions, "recorder-extended"},
                     {dialog->TabAudioRecorderFilter, "recorder-filters"},
                     {dialog->TabAudioOptions, "audio-options"},
                     {dialog->TabAudioFilter, "filters"},
                     {dialog->TabMP3, "mp3-encoder"},
                     {dialog->TabExMp3, "outside-mp3-encoder"},
                     {dialog->TabUAC, "compressor"},
                     {dialog->TabVstPlugins, "vst-plugins"}};
        // The order matters: the filter page comes before the encoder and VST pages, so those four
        // are measured here in a dialog that already holds the wide chooser. The narrower case has
        // its own test below.
        for (const auto &page : pages) {
            dialog->ActivatePage(page.Tab);
            // The page is told of its visit directly, so that the chooser exists before its texts
            // are measured. The way there by clicks is tested at the end.
            if (page.Tab == dialog->TabAudioFilter)
                dialog->Page<TSetupFilterPage>()->Activated();
            settle(20);
            EXPECT_TRUE(page.Tab->isVisible()) << page.Name;
            EXPECT_EQ(cutTexts(page.Tab), QStringList()) << page.Name << " " << language;
            ctltest::saveArtifact(dialog.get(),
                                  QStringLiteral("setup-%1-%2").arg(page.Name, language ? "en" : "de"));
        }
        dialog->CancelBtnClick();
    }
}

// The recorder's stop panels show only with their stop mode.
TEST_F(SetupPictures, RecorderStopPanelsInBothLanguages)
{
    for (const int language : {1, 0}) {
        setLanguage(language);
        auto dialog = open(readCfg());
        auto *options = dialog->Page<TSetupRecorderOptionsPage>();
        dialog->ActivatePage(dialog->TabAudioRecorderOptions);
        const struct {
            QRadioButton *Mode;
            const char *Name;
        } modes[] = {{options->rbRecStopAfter, "after"}, {options->rbRecStopAuto, "auto"}};
        for (const auto &mode : modes) {
            // cutTexts skips hidden controls, so each mode is checked and measured in turn. One
            // pass would miss the panel of the other mode.
            mode.Mode->setChecked(true);
            settle(20);
            EXPECT_EQ(cutTexts(dialog->TabAudioRecorderOptions), QStringList()) << mode.Name << " " << language;
            ctltest::saveArtifact(dialog.get(),
                                  QStringLiteral("setup-recorder-stop-%1-%2").arg(mode.Name, language ? "en" : "de"));
        }
        dialog->CancelBtnClick();
    }
}

TEST_F(SetupPictures, EncoderPagesShowWholeBeforeTheFilterPageWidensTheDialog)
{
    // The filter chooser, made on the first visit of its page, is the widest
    // page; before that the dialog is narrower.
    for (const int language : {1, 0}) {
        setLanguage(language);
        TCfg cfg = readCfg();
        cfg.MP3Encoder.VBR = true; // its panel widens the left column
        cfg.MP3Encoder.Quality = 3; // the longest quality text widens the middle one
        auto dialog = open(cfg);
        // The filter page must stay out of this list: a visit to it would widen the dialog, and
        // texts cut at the smaller width would pass.
        for (QWidget *tab : {dialog->TabMP3, dialog->TabExMp3, dialog->TabUAC, dialog->TabVstPlugins}) {
            dialog->ActivatePage(tab);
            settle(20);
            EXPECT_EQ(cutTexts(tab), QStringList()) << tab->objectName().toStdString() << " " << language;
            // The name has "vbr" in it so that this picture does not replace setup-mp3-encoder-en
            // or -de from the first test.
            if (tab == dialog->TabMP3)
                ctltest::saveArtifact(dialog.get(), QStringLiteral("setup-mp3-encoder-vbr-%1").arg(language ? "en" : "de"));
        }
        dialog->CancelBtnClick();
    }
}

TEST_F(SetupPictures, TheFilterChooserComesOnTheFirstVisit)
{
    auto dialog = open(readCfg());
    auto *page = dialog->Page<TSetupFilterPage>();
    // The page object is there as soon as the dialog is open; only the chooser inside it waits for
    // the visit.
    EXPECT_EQ(page->FilterDialog, nullptr);
    // The filter tab lies in an inner tab widget, so the outer audio tab is clicked first.
    clickTab(dialog->pgcMain, dialog->pgcMain->indexOf(dialog->TabAudio));
    clickTab(dialog->pgcAudio, dialog->pgcAudio->indexOf(dialog->TabAudioFilter));
    ASSERT_NE(page->FilterDialog, nullptr);
    EXPECT_TRUE(page->FilterDialog->isVisible());
    EXPECT_FALSE(page->FilterDialog->BtnApply->isVisible());
    EXPECT_FALSE(page->FilterDialog->BtnPreview->isVisible());
    EXPECT_FALSE(page->FilterDialog->cbFilterWindowsVisible->isVisible());
    // The pointer is kept to show that leaving the page and coming back finds the same chooser and
    // does not make a second one.
    TDlgFilter *first = page->FilterDialog;
    clickTab(dialog->pgcAudio, 0);
    clickTab(dialog->pgcAudio, dialog->pgcAudio->indexOf(dialog->TabAudioFilter));
    EXPECT_EQ(page->FilterDialog, first);
    dialog->CancelBtnClick();
}

} // namespace
