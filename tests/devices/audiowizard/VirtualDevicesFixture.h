#pragma once
// What the wizard and the settings page tests share: a fresh per-user
// folder, English texts, the multimedia layer's virtual devices ("Virtual
// Output 1/2", "Virtual Input 1/2"), a virtual clock for the device tests,
// scripted dialog answers.

#include "support/DeviceWait.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include "devices/forms/KlsAudioConfigWizard.h"
#include "foundation/core/config/KlsCfg.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/Clock.h"

#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace wizardtest {

class VirtualDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitKlsCfg(klstest::programFile());
        SetProgramLanguage(1);
        ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
        kls::mm::VirtualPcmBackend::Instance().Reset();
    }
    void TearDown() override
    {
        kls::mm::SelectPcmBackend("alsa");
        InitKlsCfg();
    }

    // Next until the test page and its tests are done; false when a page stays.
    static bool toTests(TAudioConfigWizardForm &w)
    {
        while (w.pgc->currentWidget() != w.tsTest) {
            const int before = w.pgc->currentIndex();
            w.BtnNext->click();
            if (w.pgc->currentIndex() == before)
                return false;
        }
        return devicetest::waitFor([&] { return w.TestsValid; });
    }
    // Through the tests and the verification of the proposal to Save.
    static void saveProposal(TAudioConfigWizardForm &w)
    {
        ASSERT_TRUE(toTests(w));
        w.BtnNext->click();
        ASSERT_TRUE(devicetest::waitFor([&] { return w.pgc->currentWidget() == w.tsSave; }));
        w.BtnNext->click();
    }

    klstest::TempFolder folder;
    klstest::ScopedEnv xdg{"XDG_DATA_HOME", folder.file("data").toUtf8().constData()};
    kls::VirtualClock clock;
    kls::ScopedClock useClock{clock};
    klstest::ScriptedDialogs dialogs;
};

} // namespace wizardtest
