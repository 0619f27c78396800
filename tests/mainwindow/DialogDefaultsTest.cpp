// What the main window hands the file dialogs: the PCM page's format from
// [Default], the MP3 encoder's settings and their storing only when one
// changed, and the open dialog's loaders made on its information thread.
#include "MainFormFixture.h"

#include "foundation/core/config/KlsCfg.h"
#include "platform/compression/WaveFormat.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavSaveDialogData.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>

using namespace mainformtest;

namespace {

using DialogDefaults = MainFormTest;

// Every row goes through the whole path: its settings are written to the ini, a window is started
// on them, and the format that window returns is compared field by field.
TEST_F(DialogDefaults, ThePcmFormatFollowsTheDefaultSettings)
{
    // The strings are ini text, the numbers the fields expected from it. Block align is channels
    // times bytes per sample, and bytes per second is that times the rate: 2 * 24 / 8 = 6, and
    // 48000 * 6 = 288000.
    struct Case {
        const char *rate, *bits, *extensible, *stereo;
        uint16_t tag, channels, bits16, align, cbSize;
        uint32_t samplesPerSec, bytesPerSec;
    } cases[] = {
        // Extensible only above 16 bits: 22 bytes of extension, all bits valid.
        {"48000", "24", "1", "1", 0xFFFE, 2, 24, 6, 22, 48000, 288000},
        {"44100", "16", "1", "1", 1, 2, 16, 4, 0, 44100, 176400},
        {"22050", "8", "0", "0", 1, 1, 8, 1, 0, 22050, 22050},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        setIni("Default", "Frequency", c.rate);
        setIni("Default", "Bits", c.bits);
        setIni("Default", "ExtensibleFormat", c.extensible);
        setIni("Default", "Stereo", c.stereo);
        start();
        // Zeroed, so a field the call leaves alone reads as 0 and not as stack garbage.
        WAVEFORMATEXTENSIBLE f{};
        form->GetPCMDefaults(f);
        EXPECT_EQ(f.Format.wFormatTag, c.tag);
        EXPECT_EQ(f.Format.nChannels, c.channels);
        EXPECT_EQ(f.Format.nSamplesPerSec, c.samplesPerSec);
        EXPECT_EQ(f.Format.nAvgBytesPerSec, c.bytesPerSec);
        EXPECT_EQ(f.Format.nBlockAlign, c.align);
        EXPECT_EQ(f.Format.wBitsPerSample, c.bits16);
        EXPECT_EQ(f.Format.cbSize, c.cbSize);
        // Only an extensible format carries these fields; mask 3 is front left plus front right.
        // The 24 is fixed to the one extensible row, so another depth there needs its own value.
        if (c.tag == 0xFFFE) {
            EXPECT_EQ(f.wValidBitsPerSample, 24);
            EXPECT_EQ(f.dwChannelMask, 3u);
        }
        form.reset();
    }
}

TEST_F(DialogDefaults, Mp3SettingsAreStoredOnlyWhenOneChanged)
{
    setIni("MP3Encoder", "kbps", "160");
    start();
    TWavSaveDialogMP3Data data;
    form->GetMP3Defaults(data);
    EXPECT_EQ(data.Bitrate, 160);

    // With the ini gone, any write shows as the file coming back, even one that stores the same
    // values.
    QFile::remove(CfgIniFileName());
    form->StoreMP3Defaults(data);
    EXPECT_FALSE(QFile::exists(CfgIniFileName())) << "nothing changed: nothing written";

    data.Bitrate = 192;
    data.VBR = true;
    form->StoreMP3Defaults(data);
    EXPECT_EQ(form->Cfg.MP3Encoder.kbps, 192);
    TIniFile ini(CfgIniFileName());
    EXPECT_EQ(ini.ReadString("MP3Encoder", "kbps", "<none>"), "192");
    EXPECT_EQ(ini.ReadString("MP3Encoder", "VBR", "<none>"), "1");
}

TEST_F(DialogDefaults, TheOpenDialogsThreadGetsALoaderOrNone)
{
    start();
    const QString wav = writeFile("mono.wav", RampWav(1000, 22050, false));
    // Named as a wave file, so its content has to be what turns it down.
    const QString text = writeFile("notes.wav", "not a wave file at all");
    struct Case {
        QString file;
        bool opens;
    } cases[] = {{wav, true}, {text, false}, {file("missing.wav"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // A non-null marker: if the call left the pointer untouched, the rows that expect no
        // loader would fail.
        TWavLoad *loader = reinterpret_cast<TWavLoad *>(1);
        // As the dialog's information thread calls it.
        std::thread([&] { form->DlgOpenLoadFromThread(nullptr, c.file, loader); }).join();
        ASSERT_EQ(loader != nullptr, c.opens);
        if (loader) {
            EXPECT_EQ(loader->Frequency(), 22050);
            EXPECT_EQ(loader->NumSamples(), 1000);
            EXPECT_EQ(loader->parent(), nullptr) << "the dialog owns it now";
            // Without a parent no other object deletes it, and the thread that made it has already
            // been joined.
            delete loader;
        }
    }
}

} // namespace
