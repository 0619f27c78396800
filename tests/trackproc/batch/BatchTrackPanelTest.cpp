// A batch track's panel under the offscreen platform, in German and
// English: its texts are translated and fit, what the user types reaches the
// tags and the name shown, and a copy from another track shows up; the
// copy dialog keeps its choice in the program ini; the apply pop-up.
#include "trackproc/batch/forms/KlsTrackProcessorBatchApplySettings.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCopySongInfo.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchTrack.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"

#include "BatchTextsFixture.h"
#include "ControlTestSupport.h"
#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/IniFile.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using BatchTrackPanel = BatchTextsFixture;

TEST_F(BatchTrackPanel, TypedTextsReachTagsAndNameInBothLanguages)
{
    const struct {
        int Index;
        const char *Suffix;
        const char *Artist;
    } languages[] = {{0, "de", "Interpret:"}, {1, "en", "Artist:"}};
    for (const auto &lang : languages) {
        SCOPED_TRACE(lang.Suffix);
        const auto texts = BatchTexts(lang.Index);
        TTrackProcessorBatchTrack panel;
        // The 1 passed here and the track number 3 together give the section name "1.3" checked
        // below; the number also gives the "03" in the name.
        panel.Bind(texts.get(), 1);
        panel.SetTrackNumber(3);
        panel.resize(460, 300);
        panel.show();
        process();
        EXPECT_EQ(panel.edFileName->text(), QStringLiteral("%N %A - %T"));
        QTest::keyClicks(panel.edArtist, QStringLiteral("Foo"));
        // With the title still empty the pattern's dash is left out too, so the name is "03 Foo"
        // with nothing trailing.
        EXPECT_EQ(panel.FileNameLabel->text(), QStringLiteral("03 Foo"));
        QTest::keyClicks(panel.edTitle, QStringLiteral("Side: A/B"));
        QTest::keyClicks(panel.coboxGenre->lineEdit(), QStringLiteral("Jazz"));
        QTest::keyClicks(panel.edYear, QStringLiteral("197799"));
        process();
        // The colon and the slash are replaced by underscores in the file name only; the title tag
        // keeps them as typed.
        EXPECT_EQ(panel.FileNameLabel->text(), QStringLiteral("03 Foo - Side_ A_B"));
        const TTrackProcessorTrackData &d = panel.SongInfo().TrackData();
        EXPECT_EQ(d.FileName, panel.FileNameLabel->text());
        EXPECT_EQ(d.ID3v2->Title(), QStringLiteral("Side: A/B"));
        // 8 is the ID3v1 number for Jazz, found from the typed text. The year was typed with six
        // digits and only the first four are kept.
        EXPECT_EQ(d.ID3v1->Genre(), 8);
        EXPECT_EQ(d.ID3v1->Year(), QStringLiteral("1977"));
        EXPECT_EQ(panel.SongInfo().SectionName(), QStringLiteral("1.3"));

        const QList<QLabel *> labels = panel.findChildren<QLabel *>();
        // The ampersand marks a label's shortcut letter and is taken out before the comparison;
        // one label with the expected word is enough.
        const bool translated = std::any_of(labels.begin(), labels.end(), [&](const QLabel *L) {
            return L->text().remove(QLatin1Char('&')) == QString::fromUtf8(lang.Artist);
        });
        EXPECT_TRUE(translated);
        // A text still starting with # is a key that was not replaced by its translation.
        for (const QLabel *l : labels)
            EXPECT_FALSE(l->text().startsWith(QLatin1Char('#'))) << l->text().toStdString();
        EXPECT_FALSE(panel.edFileName->toolTip().startsWith(QLatin1Char('#')));
        EXPECT_EQ(ctltest::textsThatDoNotFit(panel), QStringList());
        EXPECT_TRUE(ctltest::savePicture(panel, QStringLiteral("trackproc-batch-track-%1.png").arg(lang.Suffix)));
    }
}

TEST_F(BatchTrackPanel, CopyShowsTheOtherTracksTexts)
{
    // Neither panel is bound to texts; copying and naming have to work without them.
    TTrackProcessorBatchTrack first, second;
    first.SetTrackNumber(1);
    second.SetTrackNumber(2);
    QTest::keyClicks(first.edArtist, QStringLiteral("Band"));
    QTest::keyClicks(first.edTitle, QStringLiteral("One"));
    QTest::keyClicks(second.edTitle, QStringLiteral("Two"));
    // Only the artist is asked for, so the second panel keeps its title and number, and its name
    // is built anew from the mix.
    second.CopyFrom(&first, TTrackProcessorBatchSongInfo::CopyArtist);
    EXPECT_EQ(second.edArtist->text(), QStringLiteral("Band"));
    EXPECT_EQ(second.edTitle->text(), QStringLiteral("Two"));
    EXPECT_EQ(second.FileNameLabel->text(), QStringLiteral("02 Band - Two"));
    EXPECT_EQ(second.SongInfo().TrackData().ID3v1->Artist(), QStringLiteral("Band"));
    // 127 sets all seven flag bits, but without a source there is nothing to copy and the title
    // stays.
    second.CopyFrom(nullptr, 127);
    EXPECT_EQ(second.edTitle->text(), QStringLiteral("Two"));
}

} // namespace

namespace {

TEST_F(BatchTrackPanel, CopyDialogKeepsItsChoiceInTheIni)
{
    klstest::TempFolder folder;
    const QString file = folder.file("klarisonic.ini");
    const auto texts = BatchTexts(0);
    {
        // This scope ends the configuration before a separate ini object opens the file below, so
        // the checks there see what reached the disk.
        TTrackProcessorBatchCfg cfg(file, QStringLiteral("Trackprocessor.BatchWizard"));
        TCopySongInfoDialog dialog;
        dialog.Bind(texts.get(), &cfg);
        // Defaults: all but the file name and the title.
        EXPECT_EQ(dialog.Flags(), 4u | 8u | 16u | 32u | 64u);
        EXPECT_EQ(dialog.cbArtist->text(), QStringLiteral("Interpret"));
        dialog.show();
        process();
        EXPECT_EQ(ctltest::textsThatDoNotFit(dialog), QStringList());
        EXPECT_TRUE(ctltest::savePicture(dialog, QStringLiteral("trackproc-batch-copysonginfo-de.png")));
        dialog.cbTitle->setChecked(true);
        dialog.cbGenre->setChecked(false);
        dialog.BtnOk->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        TTrackProcessorBatchCfg again(folder.file("other.ini"), QStringLiteral("Trackprocessor.BatchWizard"));
        TCopySongInfoDialog cancelled;
        cancelled.Bind(texts.get(), &again);
        cancelled.cbFileName->setChecked(true);
        cancelled.BtnCancel->click();
        EXPECT_FALSE(again.Ini->ReadBool(QStringLiteral("Trackprocessor.BatchWizard.CopySongInfo"),
                                         QStringLiteral("FileName"), false));
    }
    TIniFile ini(file);
    const QString section = QStringLiteral("Trackprocessor.BatchWizard.CopySongInfo");
    // Each default is the opposite of the expected value, so a key that was never written fails
    // the check.
    EXPECT_TRUE(ini.ReadBool(section, QStringLiteral("Title"), false));
    EXPECT_FALSE(ini.ReadBool(section, QStringLiteral("Genre"), true));
    EXPECT_FALSE(ini.ReadBool(section, QStringLiteral("FileName"), true));
    TTrackProcessorBatchCfg cfg(file, QStringLiteral("Trackprocessor.BatchWizard"));
    TCopySongInfoDialog back;
    back.Bind(texts.get(), &cfg);
    // Title on and genre off turn 124 into 124 + 2 - 64 = 62, the sum of these bits.
    EXPECT_EQ(back.Flags(), 2u | 4u | 8u | 16u | 32u);
}

} // namespace

namespace {

TEST_F(BatchTrackPanel, ApplyPopupFiresOnOkOnlyAndFreesItself)
{
    const auto texts = BatchTexts(0);
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    int applied = 0;
    // QPointer turns null when the pop-up is destroyed, which is how the test sees that it frees
    // itself. The empty text makes the pop-up show its standard question.
    QPointer<TApplySettingsForm> popup =
        ShowApplySettings(&owner, texts.get(), QPoint(20, 20), QString(), [&](QObject *) { ++applied; });
    process();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Label1->text(), QStringLiteral("Diese Einstellung für alle Dateien übernehmen?"));
    EXPECT_EQ(ctltest::textsThatDoNotFit(*popup), QStringList());
    EXPECT_TRUE(ctltest::savePicture(*popup, QStringLiteral("trackproc-batch-applysettings-de.png")));
    popup->Button2->click();
    // Qt holds back deferred deletions until control returns to an outer event loop, and the test
    // has none, so they are sent explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(popup);
    EXPECT_EQ(applied, 0);

    popup = ShowApplySettings(&owner, texts.get(), QPoint(20, 20), QStringLiteral("Pause for all?"),
                              [&](QObject *) { ++applied; });
    process();
    EXPECT_EQ(popup->Label1->text(), QStringLiteral("Pause for all?"));
    // Button1 is the accepting button: the counter reaches 1 only here, the dismissed pop-up above
    // having left it at 0.
    popup->Button1->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(popup);
    EXPECT_EQ(applied, 1);
}

} // namespace
