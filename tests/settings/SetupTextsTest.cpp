// What the settings dialog says names what runs here, one name per thing:
// no text of any page (shown or not yet shown) names the other system's
// parts, the driver models carry the audio wizard's names, the transposer
// the library the program uses (as the editor names it), the own compressor
// one name, and the defaults point at things that exist here (the outside
// encoder is a program on the path, the background picture a picture).
#include "SetupFixture.h"

#include "devices/forms/KlsAudioConfigWizard.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "settings/forms/SetupAudioDevicesPage.h"
#include "settings/forms/SetupAudioOptionsPage.h"
#include "settings/forms/SetupFilterPage.h"
#include "settings/forms/SetupRecorderFormatPage.h"
#include "settings/forms/SetupWindowPage.h"
#include "editor/forms/EditorRadioGroup.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>

namespace {

using setuptest::SetupTest;

class SetupTexts : public SetupTest {};

// Every text a user can meet in Root: captions, labels, group titles, tab
// texts, edits and list items, also of pages not shown yet.
QStringList TextsOf(const QWidget *Root)
{
    QStringList texts;
    for (const QWidget *w : Root->findChildren<const QWidget *>()) {
        if (const auto *b = qobject_cast<const QAbstractButton *>(w))
            texts << b->text();
        if (const auto *b = qobject_cast<const TVclxButton *>(w))
            texts << b->Caption() << b->toolTip();
        if (const auto *l = qobject_cast<const QLabel *>(w))
            texts << l->text();
        if (const auto *g = qobject_cast<const QGroupBox *>(w))
            texts << g->title();
        if (const auto *e = qobject_cast<const QLineEdit *>(w))
            texts << e->text();
        if (const auto *c = qobject_cast<const QComboBox *>(w))
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
        if (const auto *t = qobject_cast<const QTabWidget *>(w))
            for (int i = 0; i < t->count(); ++i)
                texts << t->tabText(i);
        texts << w->toolTip();
    }
    texts.removeAll(QString());
    return texts;
}

QString Plain(QString Caption)
{
    return Caption.remove(QLatin1Char('&'));
}

TEST_F(SetupTexts, NoTextNamesAnotherSystemsParts)
{
    const char *foreign[] = {"DiracLE", "VELTRAX", "LAME.EXE", "DirectX", "DirectSound", "Multimedia System", "ASIO"};
    for (int language : {1, 0}) {
        SCOPED_TRACE(language);
        setLanguage(language);
        auto dialog = open(readCfg());
        // The filter chooser is made on the first visit of its page.
        dialog->Page<TSetupFilterPage>()->Activated();
        const QStringList texts = TextsOf(dialog.get());
        EXPECT_GT(texts.size(), 200);
        for (const QString &text : texts)
            for (const char *name : foreign)
                EXPECT_FALSE(text.contains(QLatin1String(name), Qt::CaseInsensitive))
                    << '"' << text.toStdString() << "\" names " << name;
        dialog->CancelBtnClick();
    }
}

TEST_F(SetupTexts, DriverModelsCarryTheAudioWizardsNames)
{
    for (int language : {1, 0}) {
        SCOPED_TRACE(language);
        setLanguage(language);
        TAudioConfigWizardForm wizard;
        auto dialog = open(readCfg());
        auto *page = dialog->Page<TSetupAudioDevicesPage>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Plain(page->rbMMSystem->text()), Plain(wizard.rbMMSystem->text()));
        EXPECT_EQ(Plain(page->rbDirectX->text()), Plain(wizard.rbDirectX->text()));
        EXPECT_EQ(Plain(page->rbASIO->text()), Plain(wizard.rbAsio->text()));
        EXPECT_TRUE(page->rbMMSystem->text().startsWith(QLatin1String("ALSA")));
        // The device group names the model chosen.
        EXPECT_TRUE(page->grpAudioDevice->title().contains(Plain(page->rbMMSystem->text())))
            << page->grpAudioDevice->title().toStdString();
        dialog->CancelBtnClick();
    }
}

TEST_F(SetupTexts, TheTransposerAndTheCompressorHaveOneNameEach)
{
    for (int language : {1, 0}) {
        SCOPED_TRACE(language);
        setLanguage(language);
        auto dialog = open(readCfg());
        // The editor's speed page offers the same transposer under the same name.
        TTxtRscAdapter editor;
        editor.SetLanguage(language);
        editor.SetFileName(ProgramFolder() + QStringLiteral("klseditor.txr"));
        auto *options = dialog->Page<TSetupAudioOptionsPage>();
        ASSERT_NE(options, nullptr);
        EXPECT_TRUE(options->rbTransposeDiracLE->text().contains(QLatin1String("Rubber Band")))
            << options->rbTransposeDiracLE->text().toStdString();
        EXPECT_EQ(options->rbTransposeDiracLE->text(), editor.GetText(QStringLiteral("rbTransposeDiracLE")));

        // The own compressor: its encoder page and its item in the
        // recorder's formats.
        auto *format = dialog->Page<TSetupRecorderFormatPage>();
        ASSERT_NE(format, nullptr);
        const QString item = Plain(format->rgFileFormat->ItemText(TSetupRecorderFormatPage::ffCompressor));
        EXPECT_EQ(item, QLatin1String("KLS Audio Compressor"));
        EXPECT_EQ(dialog->pgcCodecs->tabText(dialog->pgcCodecs->indexOf(dialog->TabUAC)), item);
        dialog->CancelBtnClick();
    }
}

TEST_F(SetupTexts, DefaultsPointAtWhatExistsHere)
{
    const TCfg defaults;
    // The outside encoder is a program found on the path as it is named.
    EXPECT_FALSE(QStandardPaths::findExecutable(defaults.MP3Extern.FileName).isEmpty())
        << defaults.MP3Extern.FileName.toStdString();
    // The background picture ticked by default is a picture of the program.
    EXPECT_TRUE(defaults.BkImage);
    const QImage picture(ProgramFolder() + defaults.BkImageFile);
    EXPECT_FALSE(picture.isNull()) << (ProgramFolder() + defaults.BkImageFile).toStdString();
    EXPECT_GE(picture.width(), 640);
}

} // namespace
