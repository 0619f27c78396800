// Codec plug-ins: the descriptor scan and the user's settings, reading and
// writing through real plug-ins loaded by name (FLAC over libsndfile, checked
// against sox and ffprobe), and plug-ins that misbehave.

#include "FileTypesFixtures.h"
#include "FormatFixtures.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavLoadKlsPlugin.h"
#include "wavedata/core/formats/WavSaveKlsPlugin.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using filetypestest::TestDoc;
using filetypestest::tone;
using klstest::TempFolder;

namespace {

const QString PluginBuildDir = QString::fromUtf8(klstest::paths::CodecPluginDir);

// A program folder of its own with plug-ins installed below
// "plugins/codecs/", and a configuration folder of its own for the user's
// copies; the manager scans afresh on first use.
class CodecPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreePluginManager();
        QDir().mkpath(Temp.file("data"));
        DataHome.emplace("XDG_DATA_HOME", QFile::encodeName(Temp.file("data")).constData());
        InitKlsCfg(Temp.file("program/klarisonic"));
        QDir().mkpath(CodecsFolder());
    }
    void TearDown() override
    {
        FreePluginManager();
        DataHome.reset();
        InitKlsCfg(klstest::programFile());
    }

    QString CodecsFolder() const { return Temp.file("program/plugins/codecs/"); }

    TempFolder Temp;
    std::optional<klstest::ScopedEnv> DataHome;

    // Writes Name.plu into Folder (below the codecs folder) with the given
    // descriptor text and copies the built libraries named in Libraries there;
    // returns the descriptor's path.
    QString Install(const QString &Folder, const QString &Name, const QString &Descriptor,
                    const QStringList &Libraries = {})
    {
        const QString dir = CodecsFolder() + Folder;
        QDir().mkpath(dir);
        for (const QString &lib : Libraries)
            QFile::copy(PluginBuildDir + lib, dir + lib);
        const QString plu = dir + Name + ".plu";
        klstest::writeAll(plu, Descriptor.toUtf8());
        return plu;
    }

    // A descriptor for Extension with a decoder and an encoder library.
    static QString Descriptor(const QString &Extension, const QString &Decoder, const QString &Encoder = {},
                              const QString &More = {})
    {
        return QStringLiteral("[Info]\nDescription=%1 plug-in\nFileDescription=%1 files\nFileExtension=%1\n"
                              "[DLL]\nDecoder=%2\nEncoder=%3\n[Flags]\nSongInfo=1\n%4")
            .arg(Extension, Decoder, Encoder, More);
    }

    TKlsPluginManagerInfo *Info(const QString &Extension)
    {
        TKlsPluginManager *manager = GetPluginManager();
        return manager->GetInfo(manager->IndexOfExtension(Extension));
    }
};

// The value of interleaved sample Index that the scripted decoder delivers.
float ScriptedSample(long Index)
{
    return float(int(Index * 7 % 200) - 100) / 128.0f;
}

QStringList LogLines(const QString &File)
{
    return QString::fromUtf8(klstest::readAll(File)).split('\n', Qt::SkipEmptyParts);
}

// What ffprobe reads as the tag Name of File.
QString ProbeTag(const QString &File, const QString &Name)
{
    QByteArray out;
    filetypestest::run("ffprobe", {"-v", "error", "-show_entries", "format_tags=" + Name, "-of",
                                   "default=noprint_wrappers=1:nokey=1", File},
                       &out);
    return QString::fromUtf8(out).trimmed();
}

} // namespace

// Descriptors anywhere below the codecs folder are found; the lookups see
// enabled plug-ins only, and an extension is found however it is written.
TEST_F(CodecPluginTest, ScanFindsDescriptorsInSubfoldersAndLookupsSeeEnabledOnes)
{
    Install("", "top", Descriptor("abc", "libklsscriptall.so"));
    Install("vendor/deep/", "deep", Descriptor("XYZ", "libklsscriptall.so", "libklsscriptencall.so"));
    Install("vendor/", "notadescriptor", "");
    QFile::rename(CodecsFolder() + "vendor/notadescriptor.plu", CodecsFolder() + "vendor/readme.txt");

    TKlsPluginManager *manager = GetPluginManager();
    ASSERT_EQ(manager->GetCount(), 2);
    // Subfolders are scanned before the folder's own descriptors.
    const int deep = manager->IndexOfExtension("xyz");
    ASSERT_EQ(deep, 0);
    EXPECT_EQ(manager->IndexOfExtension(".XYZ "), deep);
    EXPECT_EQ(manager->IndexOfExtension(".xyz"), deep);
    EXPECT_EQ(manager->IndexOfExtension("abc"), 1);
    EXPECT_EQ(manager->IndexOfExtension("wav"), -1);
    EXPECT_EQ(manager->GetInfo(deep)->FileExtension, "xyz");
    EXPECT_EQ(FileTypeNumber(manager->GetInfo(deep)->FileType), 8);
    EXPECT_EQ(FileTypeNumber(manager->GetInfo(1)->FileType), 9);
    EXPECT_EQ(manager->IndexOfFileType(FileTypeFromNumber(9)), 1);

    TKlsPluginManagerInfo *info = manager->GetInfo(deep);
    EXPECT_TRUE(info->UserCopy.startsWith(CfgFolder() + "plugins/codecs/vendor/deep/")) << info->UserCopy.toStdString();
    EXPECT_TRUE(info->UserCopy.endsWith("/deep.plu"));
    info->SaveFilterIndex = 11;
    EXPECT_EQ(FileTypeNumber(manager->FileTypeOfSaveFilterIndex(11)), 8);
    EXPECT_EQ(manager->SaveFilterIndexOfFileType(FileTypeFromNumber(8)), 11);

    info->SetEnabled(false);
    EXPECT_TRUE(QFileInfo::exists(info->UserCopy + ".off"));
    EXPECT_FALSE(info->Enabled());
    EXPECT_EQ(manager->IndexOfExtension("xyz"), -1);
    EXPECT_EQ(manager->IndexOfFileType(FileTypeFromNumber(8)), -1);
    EXPECT_EQ(manager->FileTypeOfSaveFilterIndex(11), TWavFileType::None) << "no plug-in has the filter";
    info->SetEnabled(true);
    EXPECT_FALSE(QFileInfo::exists(info->UserCopy + ".off"));
    EXPECT_EQ(manager->IndexOfExtension("xyz"), deep);
}

// Settings: [Config] over [Default] over the built-in defaults; the user
// copy's [Config] over its [Default] over the descriptor's; SaveConfig writes
// the user's settings where the next scan finds them.
TEST_F(CodecPluginTest, SettingsComeFromDescriptorAndUserCopy)
{
    Install("enc/", "enc",
            "[Info]\nFileExtension=enc\nPluginConfig=companion.ini\n[DLL]\nEncoder=libklsscriptencall.so\n"
            "[Default]\nBitrate=192\nBitrateMin=64\nVBR=1\n[Config]\nBitrate=256\n",
            {"libklsscriptencall.so"});
    klstest::writeAll(CodecsFolder() + "enc/companion.ini",
                      "[Info]\nDescription=Companion\nPluginConfig=setup-tool\n");
    TKlsPluginManagerInfo *info = Info("enc");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Settings.Bitrate, 256);
    EXPECT_EQ(info->Settings.BitrateMin, 64);
    EXPECT_EQ(info->Settings.BitrateMax, 128);
    EXPECT_TRUE(info->Settings.VBR);
    EXPECT_EQ(info->Settings.VBRQuality, 50);
    EXPECT_EQ(info->UserSettings.Bitrate, 256);
    EXPECT_EQ(info->ConfigDescription, "Companion");
    EXPECT_EQ(info->ConfigProgram, CodecsFolder() + "enc/setup-tool");

    QDir().mkpath(QFileInfo(info->UserCopy).absolutePath());
    klstest::writeAll(info->UserCopy, "[Default]\nBitrate=96\nVBRQuality=3\n[Config]\nVBRQuality=9\n");
    FreePluginManager();
    info = Info("enc");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->UserSettings.Bitrate, 96);
    EXPECT_EQ(info->UserSettings.VBRQuality, 9);
    EXPECT_EQ(info->UserSettings.BitrateMin, 64);
    EXPECT_TRUE(info->UserSettings.VBR);

    info->UserSettings.Bitrate = 320;
    info->UserSettings.VBRQuality = 7;
    info->SaveConfig();
    FreePluginManager();
    info = Info("enc");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->UserSettings.Bitrate, 320);
    EXPECT_EQ(info->UserSettings.VBRQuality, 7);
    EXPECT_EQ(info->Settings.Bitrate, 256);

    // The saver made for the plug-in carries the user's settings.
    std::unique_ptr<TWavSaveKlsPlugin> saver(info->CreateSaver(nullptr));
    EXPECT_TRUE(saver->Bound());
    EXPECT_EQ(saver->BitRate(), 320);
    EXPECT_EQ(saver->VBRQuality(), 7);
    EXPECT_TRUE(saver->VBR());
    EXPECT_EQ(saver->EncoderTag(), "Klarisonic");
}

// A FLAC file made by sox opens through the plug-in with the samples and
// tags sox and ffmpeg put there.
TEST_F(CodecPluginTest, FlacFileOpensThroughThePluginAsSoxDecodesIt)
{
    Install("flac/", "flac", Descriptor("flac", "libklsflacdec.so", "libklsflacenc.so"),
            {"libklsflacdec.so", "libklsflacenc.so"});
    const QString wav = Temp.file("source.wav");
    const QString flac = Temp.file("song.flac");
    ASSERT_TRUE(fmttest::sox({"-n", "-r", "32000", "-c", "2", "-b", "16", wav, "synth", "1.5", "sine", "440",
                              "sine", "1000", "gain", "-3"}));
    ASSERT_TRUE(filetypestest::run("ffmpeg", {"-v", "error", "-i", wav, "-metadata", "title=Night Train",
                                              "-metadata", "artist=Ana Ülke", "-metadata", "date=1999", flac}));
    const std::vector<int16_t> reference = fmttest::soxDecode16(flac, 2);
    ASSERT_EQ(reference.size(), size_t(2 * 48000));

    TestDoc doc;
    ASSERT_EQ(OpenAudioFileByExtension(&doc.Owner, flac, doc.Wav, doc.Loader), oaOpened);
    EXPECT_EQ(doc.Wav.FileType, Info("flac")->FileType);
    EXPECT_EQ(FileFormatNumber(doc.Wav.FileFormat), 1);
    EXPECT_EQ(doc.Wav.Frequency, 32000);
    EXPECT_TRUE(doc.Wav.Stereo);
    EXPECT_EQ(doc.Wav.BitsPerSample, 16);
    EXPECT_EQ(doc.Wav.NumSamples, 48000);
    EXPECT_TRUE(doc.Wav.TagsSupported);
    EXPECT_TRUE(doc.Wav.ID3v2->Enabled());
    EXPECT_EQ(doc.Wav.ID3v2->Title(), "Night Train");
    EXPECT_EQ(doc.Wav.ID3v2->Artist(), "Ana Ülke");
    EXPECT_EQ(doc.Wav.ID3v2->Year(), "1999");

    const std::vector<TStereoFrame> frames = fmttest::readFrames(*doc.Loader, 777);
    ASSERT_EQ(frames.size(), size_t(48000));
    int wrong = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        wrong += std::lrint(frames[i].Left * 32768.0f) != reference[2 * i];
        wrong += std::lrint(frames[i].Right * 32768.0f) != reference[2 * i + 1];
    }
    EXPECT_EQ(wrong, 0);

    // A jump back reads the same frames again.
    TStereoFrame f;
    doc.Loader->SetPosition(12345);
    doc.Loader->ReadSample(f);
    EXPECT_EQ(std::lrint(f.Left * 32768.0f), reference[2 * 12345]);
    EXPECT_EQ(doc.Loader->Position(), 12346);

    // A twin reads the same file through the same plug-in.
    std::unique_ptr<TWavLoad> twin(doc.Loader->Clone(nullptr));
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->NumSamples(), 48000);
    twin->SetPosition(40000);
    twin->ReadSample(f);
    EXPECT_EQ(std::lrint(f.Right * 32768.0f), reference[2 * 40000 + 1]);

    TMP3ID3v1 v1;
    TMP3ID3v2 v2;
    EXPECT_TRUE(ReadFileTags(&doc.Owner, flac, v1, v2));
    EXPECT_TRUE(v2.Enabled());
    EXPECT_FALSE(v1.Enabled());
    EXPECT_EQ(v2.Title(), "Night Train");
}

// A document saved through the plug-in's encoder is a FLAC file that sox
// reads with the document's samples, and ffprobe finds the tags.
TEST_F(CodecPluginTest, SavedThroughThePluginSoxReadsTheDocument)
{
    Install("flac/", "flac", Descriptor("flac", "libklsflacdec.so", "libklsflacenc.so"),
            {"libklsflacdec.so", "libklsflacenc.so"});
    const int type = FileTypeNumber(Info("flac")->FileType);
    TestDoc doc(22050, 16, true);
    doc.Wav.ID3v2->SetEnabled(true);
    doc.Wav.ID3v2->SetTitle("Coda");
    doc.Wav.ID3v2->SetArtist("Wren");
    TCfg cfg;
    std::unique_ptr<TWavSave> saver(CreateWaveSaver(nullptr,
            FileTypeFromNumber(type), FileFormatFromNumber(1), false, cfg, &doc.Wav, nullptr));
    ASSERT_NE(saver, nullptr);
    ASSERT_NE(dynamic_cast<TWavSaveKlsPlugin *>(saver.get()), nullptr);

    const QString flac = Temp.file("out.flac");
    const std::vector<TStereoFrame> frames = tone(30000, 22050);
    ASSERT_TRUE(klstestutil::WriteThrough(*saver, flac, frames, 4099));
    EXPECT_EQ(fmttest::soxi(flac, "-r"), "22050");
    EXPECT_EQ(fmttest::soxi(flac, "-c"), "2");
    EXPECT_EQ(fmttest::soxi(flac, "-b"), "16");
    const std::vector<int16_t> back = fmttest::soxDecode16(flac, 2);
    ASSERT_EQ(back.size(), frames.size() * 2);
    int worst = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        worst = std::max(worst, std::abs(back[2 * i] - int(std::lrint(frames[i].Left * 32768.0))));
        worst = std::max(worst, std::abs(back[2 * i + 1] - int(std::lrint(frames[i].Right * 32768.0))));
    }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(ProbeTag(flac, "title"), "Coda");
    EXPECT_EQ(ProbeTag(flac, "artist"), "Wren");
}

// A 32-bit document: the FLAC encoder takes 24 bits at most, and says so.
TEST_F(CodecPluginTest, EncoderThatRefusesTheDepthGetsTheNextNarrower)
{
    Install("flac/", "flac", Descriptor("flac", "libklsflacdec.so", "libklsflacenc.so"),
            {"libklsflacdec.so", "libklsflacenc.so"});
    std::unique_ptr<TWavSaveKlsPlugin> saver(Info("flac")->CreateSaver(nullptr));
    EXPECT_TRUE(saver->BitsPerSampleSupported());
    saver->SetFrequency(48000);
    saver->SetStereo(false);
    saver->SetBitsPerSample(32);
    const QString flac = Temp.file("deep.flac");
    ASSERT_TRUE(saver->Open(flac));
    // The plug-in holds the file: its format stays as it was opened.
    saver->SetFrequency(8000);
    saver->SetStereo(true);
    EXPECT_EQ(saver->Frequency(), 48000);
    EXPECT_FALSE(saver->Stereo());
    const std::vector<TStereoFrame> frames = tone(4800, 48000);
    ASSERT_TRUE(saver->WriteSamples(frames.data(), int(frames.size())));
    saver->Close();
    EXPECT_EQ(fmttest::soxi(flac, "-b"), "24");
    EXPECT_EQ(fmttest::soxi(flac, "-c"), "1");
    EXPECT_EQ(fmttest::soxi(flac, "-s"), "4800");
}

// The scripted encoder logs its calls: depths are tried from 32 down, tags
// go as the document holds them, and the samples go in the widest form the
// encoder takes, 4,096 values at a time.
TEST_F(CodecPluginTest, EncoderCallsFollowTheDocument)
{
    struct Case {
        const char *Library;
        const char *Write;
        double FullScale; // of the samples in that form
    };
    const Case cases[] = {
        {"libklsscriptenc16.so", "write16", 32768.0},
        {"libklsscriptenc32.so", "write32", 2147483648.0},
        {"libklsscriptencall.so", "writefloat", 1.0},
    };
    const std::vector<TStereoFrame> frames = tone(5000, 44100);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Library);
        const QString plu = Install(QString("%1/").arg(c.Write), "enc", Descriptor("enc", "", c.Library), {c.Library});
        TWavSaveKlsPlugin saver;
        saver.SetInfoFile(plu);
        ASSERT_TRUE(saver.Bound()) << saver.ErrorText().toStdString();
        saver.SetFrequency(44100);
        saver.SetStereo(true);
        saver.SetBitsPerSample(32);
        saver.ID3v1()->SetEnabled(false);
        saver.ID3v1()->SetTitle("old title");
        saver.ID3v2()->SetEnabled(true);
        saver.ID3v2()->SetTitle("Only a title");
        saver.SetEncoderTag("  Klarisonic ");
        const QString out = Temp.file(QString("%1.log").arg(c.Write));
        ASSERT_TRUE(klstestutil::WriteThrough(saver, out, frames, 5000));
        const QStringList log = LogLines(out);
        QStringList tags, bits;
        QList<int> blocks;
        double last = 0;
        for (const QString &line : log) {
            if (line.startsWith("tag "))
                tags << line;
            else if (line.startsWith("bits "))
                bits << line;
            else if (line.startsWith(QString(c.Write) + " ")) {
                blocks << line.section(' ', 1, 1).toInt();
                last = line.section(' ', 3, 3).toDouble();
            }
        }
        EXPECT_EQ(tags, QStringList({"tag TITLE=Only a title", "tag ENCODER=Klarisonic"}));
        if (QString(c.Library) == "libklsscriptenc16.so") {
            EXPECT_EQ(bits, QStringList({"bits 32", "bits 24", "bits 16"}));
        }
        EXPECT_EQ(blocks, QList<int>({4096, 4096, 1808}));
        // The last value written is the right channel of the last frame.
        EXPECT_NEAR(last / c.FullScale, frames.back().Right, 1.5 / 32768);
        EXPECT_EQ(log.value(0), "frequency 44100");
        EXPECT_EQ(log.value(1), "channels 2");
        EXPECT_EQ(log.last(), "close");
    }
}

// Each sample width the decoder offers gives the same frames; a decoder with
// the float read is read as float even when it offers the others.
TEST_F(CodecPluginTest, DecoderSampleWidthsGiveTheSameFrames)
{
    const char *libraries[] = {"libklsscriptall.so", "libklsscript16.so", "libklsscript32.so"};
    const QString script = Temp.file("six.scr");
    klstest::writeAll(script, "frames=20000\nrate=8000\nchannels=6\n");
    for (const char *lib : libraries) {
        SCOPED_TRACE(lib);
        const QString plu = Install(QString(lib) + ".d/", "scr", Descriptor("scr", lib), {lib});
        TWavLoadKlsPlugin loader;
        loader.SetInfoFile(plu);
        ASSERT_TRUE(loader.Open(script)) << loader.ErrorText().toStdString();
        EXPECT_EQ(loader.NumSamples(), 20000);
        EXPECT_EQ(loader.Frequency(), 8000);
        EXPECT_TRUE(loader.Stereo());
        const std::vector<TStereoFrame> frames = fmttest::readFrames(loader, 999);
        ASSERT_EQ(frames.size(), size_t(20000));
        int wrong = 0;
        // The first two of six interleaved channels.
        for (long i = 0; i < 20000; ++i)
            wrong += frames[i].Left != ScriptedSample(6 * i) || frames[i].Right != ScriptedSample(6 * i + 1);
        EXPECT_EQ(wrong, 0);
        // A decoder without seek is only read from the start; with it, a jump lands.
        if (QString(lib) != "libklsscript16.so") {
            TStereoFrame f;
            loader.SetPosition(15001);
            loader.ReadSample(f);
            EXPECT_EQ(f.Left, ScriptedSample(6 * 15001));
        }
    }
}

// Plug-ins that cannot be used are refused with a text that says why, and
// the file they were asked for is not opened.
TEST_F(CodecPluginTest, UnusablePluginsAreRefusedWithAReason)
{
    klstest::writeAll(Temp.file("garbage.so"), fmttest::noiseBytes(4096));
    struct Case {
        const char *Name;
        QString Descriptor;
        QStringList Libraries;
        const char *Reason; // a part of the text
    };
    const Case cases[] = {
        {"needed export missing", Descriptor("scr", "libklsscriptnonumsamples.so"), {"libklsscriptnonumsamples.so"},
         "lacks the export kpluginNumSamples"},
        {"no read export", Descriptor("scr", "libklsscriptnoread.so"), {"libklsscriptnoread.so"},
         "exports none of kpluginRead"},
        {"symbol that cannot be resolved", Descriptor("scr", "libklsscriptundefined.so"),
         {"libklsscriptundefined.so"}, "klsTestNoSuchFunction"},
        {"not a shared object", Descriptor("scr", "../../../../garbage.so"), {}, "cannot be loaded"},
        {"library missing", Descriptor("scr", "libnothere.so"), {}, "cannot be loaded"},
        {"no decoder named", Descriptor("scr", ""), {}, "names no Decoder"},
        {"descriptor of binary noise", QString::fromLatin1(fmttest::noiseBytes(300)) + "\nFileExtension=scr\n", {},
         "names no Decoder"},
    };
    const QString script = Temp.file("x.scr");
    klstest::writeAll(script, "frames=100\n");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString plu = Install(QString("case%1/").arg(n++), "scr", c.Descriptor, c.Libraries);
        TWavLoadKlsPlugin loader;
        loader.SetInfoFile(plu);
        EXPECT_FALSE(loader.Bound());
        EXPECT_TRUE(loader.ErrorText().contains(c.Reason)) << loader.ErrorText().toStdString();
        EXPECT_FALSE(loader.Open(script));
        EXPECT_EQ(loader.NumSamples(), 0);
    }
}

// A decoder that reports what cannot be right is refused; one whose reads
// misbehave is held to what it was asked for, and a failed read is silence.
TEST_F(CodecPluginTest, DecoderNonsenseIsRefusedOrContained)
{
    Install("scr/", "scr", Descriptor("scr", "libklsscriptall.so"), {"libklsscriptall.so"});
    struct Refused {
        const char *Script;
        const char *Reason;
    };
    const Refused refused[] = {
        {"open=fail\n", "cannot open"},
        {"frames=-5\n", "-5 frames"},
        {"rate=0\n", "0 Hz"},
        {"rate=2000001\n", "2000001 Hz"},
        {"channels=0\n", "0 channels"},
        {"channels=100000\n", "100000 channels"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.Script);
        const QString file = Temp.file("bad.scr");
        klstest::writeAll(file, r.Script);
        TestDoc doc;
        EXPECT_EQ(OpenAudioFileByExtension(&doc.Owner, file, doc.Wav, doc.Loader), oaCannotRead);
        EXPECT_EQ(doc.Loader, nullptr);
        TWavLoadKlsPlugin loader;
        loader.SetInfoFile(Info("scr")->Descriptor);
        EXPECT_FALSE(loader.Open(file));
        EXPECT_TRUE(loader.ErrorText().contains(r.Reason)) << loader.ErrorText().toStdString();
    }

    // Reads that claim four times what they were given room for.
    const QString oversized = Temp.file("oversized.scr");
    klstest::writeAll(oversized, "frames=9000\nchannels=2\nread=oversized\n");
    TWavLoadKlsPlugin loader;
    loader.SetInfoFile(Info("scr")->Descriptor);
    ASSERT_TRUE(loader.Open(oversized));
    std::vector<TStereoFrame> frames = fmttest::readFrames(loader, 1000);
    ASSERT_EQ(frames.size(), size_t(9000));
    int wrong = 0;
    for (long i = 0; i < 9000; ++i)
        wrong += frames[i].Left != ScriptedSample(2 * i) || frames[i].Right != ScriptedSample(2 * i + 1);
    EXPECT_EQ(wrong, 0);

    // Reads that fail: the length holds, every frame is silence.
    const QString negative = Temp.file("negative.scr");
    klstest::writeAll(negative, "frames=2500\nread=negative\n");
    ASSERT_TRUE(loader.Open(negative));
    frames = fmttest::readFrames(loader, 700);
    ASSERT_EQ(frames.size(), size_t(2500));
    for (const TStereoFrame &f : frames)
        ASSERT_TRUE(f.Left == 0.0f && f.Right == 0.0f);

    // A tag text without its terminating zero is cut at the buffer's end.
    const QString tags = Temp.file("tags.scr");
    klstest::writeAll(tags, "TITLE=x\ntags=unterminated\n");
    ASSERT_TRUE(loader.Open(tags));
    EXPECT_EQ(loader.ID3v2()->Title(), QString(511, 'x'));
}

// ".MP2" goes to the plug-in that claims it while that is enabled, else to
// the MP3 row; an extension no plug-in claims cannot be read.
TEST_F(CodecPluginTest, PluginClaimsMp2OnlyWhileEnabled)
{
    Install("mp2/", "mp2", Descriptor("mp2", "libklsscriptall.so"), {"libklsscriptall.so"});
    // A real MPEG layer 2 file: half a second at 48 kHz, 1,152 samples a frame.
    const QString file = Temp.file("song.mp2");
    ASSERT_TRUE(filetypestest::run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=0.5:r=48000", "-c:a",
                                              "mp2", "-b:a", "128k", file}));
    {
        // The scripted decoder reads any file as its default 1,000 frames.
        TestDoc doc;
        ASSERT_EQ(OpenAudioFileByExtension(&doc.Owner, file, doc.Wav, doc.Loader), oaOpened);
        EXPECT_NE(dynamic_cast<TWavLoadKlsPlugin *>(doc.Loader), nullptr);
        EXPECT_EQ(FileTypeNumber(doc.Wav.FileType), 8);
        EXPECT_EQ(doc.Wav.NumSamples, 1000);
    }
    Info("mp2")->SetEnabled(false);
    {
        TestDoc doc;
        ASSERT_EQ(OpenAudioFileByExtension(&doc.Owner, file, doc.Wav, doc.Loader), oaOpened);
        EXPECT_EQ(dynamic_cast<TWavLoadKlsPlugin *>(doc.Loader), nullptr);
        EXPECT_EQ(FileTypeNumber(doc.Wav.FileType), 3);
        EXPECT_EQ(doc.Wav.Frequency, 48000);
        EXPECT_EQ(doc.Wav.NumSamples % 1152, 0);
        EXPECT_GE(doc.Wav.NumSamples, 24000);
    }
    TestDoc doc;
    const QString other = Temp.file("song.zzz");
    klstest::writeAll(other, "frames=10\n");
    EXPECT_EQ(OpenAudioFileByExtension(&doc.Owner, other, doc.Wav, doc.Loader), oaCannotRead);
    EXPECT_EQ(doc.Loader, nullptr);
    TCfg cfg;
    EXPECT_EQ(CreateWaveSaver(nullptr,
            FileTypeFromNumber(8), FileFormatFromNumber(1), false, cfg, nullptr, nullptr), nullptr);
}
