// File > audio configuration wizard on the main window's configuration:
// Cancel leaves the ini file untouched, Save stores the set-up the wizard
// tested (on the test card) and marks the wizard as done.
#include "MainFormFixture.h"
#include "TestSoundCard.h"
#include "support/DeviceWait.h"

#include "devices/forms/KlsAudioConfigWizard.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace {

using namespace mainformtest;

class AudioWizardCommand : public MainFormTest {};

TEST_F(AudioWizardCommand, CancelKeepsTheIniAndSaveStoresTheSetUp)
{
    cardtest::ScopedTestCard card(cardtest::CardSetup{});
    TMainForm &f = start();
    QAction *item = f.Item(QStringLiteral("MnuFileMixerWizard"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Audio &configuration wizard...");
    const QString ini = CfgIniFileName();
    // Started without the wizard at start; from here on it has not run yet.
    f.Cfg.DeviceWizardOk = false;
    WriteCfg(f.Cfg);
    const klstest::FileSnapshot before = klstest::snapshotOf(ini);

    auto drive = [&](bool Save) {
        QTimer::singleShot(0, [&, Save] {
            auto *w = dynamic_cast<TAudioConfigWizardForm *>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            if (!Save) {
                w->BtnCancel->click();
                return;
            }
            while (w->pgc->currentWidget() != w->tsTest)
                w->BtnNext->click();
            ASSERT_TRUE(devicetest::waitFor([&] { return w->TestsValid; }));
            w->BtnNext->click(); // verifies the proposal, then the save page
            ASSERT_TRUE(devicetest::waitFor([&] { return w->pgc->currentWidget() == w->tsSave; }));
            w->BtnNext->click();
        });
    };
    drive(false);
    item->trigger();
    EXPECT_EQ(klstest::snapshotOf(ini), before);
    EXPECT_FALSE(f.Cfg.DeviceWizardOk);

    drive(true);
    item->trigger();
    TCfg stored;
    ReadCfg(stored);
    EXPECT_TRUE(stored.DeviceWizardOk);
    EXPECT_EQ(stored.PlaybackFrequency, 0) << "44100 Hz proposes automatic";
    EXPECT_EQ(stored.PlayBits, 24);
    EXPECT_EQ(stored.Frequency, 44100);
    EXPECT_EQ(stored.Bits, 16) << "the card records 16 bits as well";
    EXPECT_TRUE(f.Cfg.DeviceWizardOk);
}

} // namespace
