/*
 * SetUp moves XDG_DATA_HOME into the test's own folder before InitKlsCfg runs, selects the virtual
 * backends, maps the library name to an absent file, and last drops the cached drivers and device
 * lists, so nothing cached by an earlier test answers for this one. TearDown puts the process-wide
 * choices back. writeIni and ini ask CfgIniFileName on each call, so they follow a later
 * InitKlsCfg.
 */
#pragma once
// A fresh per-user folder and program ini for each configuration test, with
// the virtual device backends and no sound-device library.

#include "devices/core/SndPortLoader.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/alsamixer/VirtualMixer.h"
#include "platform/core/DynLib.h"
#include "platform/jack/VirtualDriver.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

class CfgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xdg.emplace("XDG_DATA_HOME", (dir.path() + "data/").toLocal8Bit().constData());
        InitKlsCfg(klstest::programFile());
        kls::mm::SelectPcmBackend("virtual");
        kls::mm::VirtualPcmBackend::Instance().Reset();
        kls::jackio::SelectDriverBackend("virtual");
        kls::jackio::VirtualDriverBackend::Instance().Reset();
        kls::jackio::VirtualDriverBackend::Instance().SetDrivers({});
        kls::mixer::SelectMixerBackend("virtual");
        kls::mixer::VirtualMixerBackend::Instance().SetDevices({});
        kls::SetLibraryNameMapping(QStringLiteral("SNDPORT.DLL"), QStringLiteral("libsndport-absent.so"));
        ClearJackDriverCache();
        ResetCfgDeviceLists();
    }
    void TearDown() override
    {
        UnloadSndPortLibrary();
        kls::SetLibraryNameMapping(QStringLiteral("SNDPORT.DLL"), QString());
        kls::mm::SelectPcmBackend("alsa");
        kls::jackio::SelectDriverBackend("jack");
        kls::mixer::SelectMixerBackend("alsa");
        ClearJackDriverCache();
        ResetCfgDeviceLists();
        // The variable is given back first, so that the closing InitKlsCfg runs without the test's
        // folder.
        xdg.reset();
        InitKlsCfg();
    }
    void writeIni(const QByteArray &text) { ASSERT_TRUE(klstest::writeAll(CfgIniFileName(), text)); }
    QByteArray ini() const { return klstest::readAll(CfgIniFileName()); }

    klstest::TempFolder dir;
    // Optional because its value needs dir.path(), and so that TearDown can end it early.
    std::optional<klstest::ScopedEnv> xdg;
};
