// The rules the recorder windows share: the base-name check, the file a
// recording goes to, and the record types with their ini codes.
#include "RecorderFixture.h"

#include "devices/forms/KlsRecordTarget.h"
#include "foundation/core/config/KlsCfg.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/KlsPluginManager.h"

namespace {

using rectest::RecorderTest;
using RecordTarget = RecorderTest;

// Each row breaks one rule at a time, so a failing row points at the character or position
// responsible. An empty name has its own result, apart from Invalid.
TEST(RecordName, ForbiddenCharactersAndBlanksAtTheEnds)
{
    struct Case {
        const char16_t *name;
        TRecordNameCheck want;
    } cases[] = {
        {u"Recorder", TRecordNameCheck::Valid},
        {u"Side A take", TRecordNameCheck::Valid}, // an inner blank is fine
        {u"Übung-1_(live)", TRecordNameCheck::Valid},
        {u"", TRecordNameCheck::Empty},
        {u" lead", TRecordNameCheck::Invalid},
        {u"trail ", TRecordNameCheck::Invalid},
        {u"tab\tinside", TRecordNameCheck::Invalid},
        {u"del\u007f", TRecordNameCheck::Invalid},
        {u"a:b", TRecordNameCheck::Invalid},
        {u"50%", TRecordNameCheck::Invalid},
        {u"a;b", TRecordNameCheck::Invalid},
        {u"say \"hi\"", TRecordNameCheck::Invalid},
        {u"it's", TRecordNameCheck::Invalid},
        {u"a*b", TRecordNameCheck::Invalid},
        {u"dir/name", TRecordNameCheck::Invalid},
        {u"dir\\name", TRecordNameCheck::Invalid},
        {u"a<b", TRecordNameCheck::Invalid},
        {u"a>b", TRecordNameCheck::Invalid},
        {u"why?", TRecordNameCheck::Invalid},
        {u"a|b", TRecordNameCheck::Invalid},
    };
    for (const Case &c : cases) {
        // The conversion gets no length and reads up to the terminating zero, so a table name
        // cannot contain a zero character.
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(CheckRecordName(name), c.want) << name.toStdString();
    }
    // Only the digits go; the blank before them stays. The result is thus a prefix for a new
    // number and not always a valid name itself: the check above rejects a trailing blank.
    EXPECT_EQ(WithoutTrailingDigits("Take 0042"), "Take ");
    // A name made of digits alone leaves nothing, which the name check would report as Empty.
    EXPECT_EQ(WithoutTrailingDigits("2024"), "");
}

// Files 001, 002 and 004 exist, so the gap at 003 must be filled; counting on from the highest
// number would give 005. Numbers are padded to three digits.
TEST_F(RecordTarget, NumberedNamesTakeTheFirstFreeNumber)
{
    TCfg cfg = readCfg();
    cfg.FileType = FileTypeFromNumber(1);
    cfg.EnumFiles = true;
    ASSERT_TRUE(klstest::writeAll(recordings + "Recorder001.wav", "x"));
    ASSERT_TRUE(klstest::writeAll(recordings + "Recorder002.wav", "x"));
    ASSERT_TRUE(klstest::writeAll(recordings + "Recorder004.wav", "x"));
    EXPECT_EQ(BuildRecordFileName(cfg, "Recorder", GetPluginManager()), recordings + "Recorder003.wav");
    // Another type counts its own files.
    cfg.FileType = FileTypeFromNumber(3);
    // No mp3 file exists yet, so counting starts at 001 although the wav files already occupy that
    // number.
    EXPECT_EQ(BuildRecordFileName(cfg, "Recorder", GetPluginManager()), recordings + "Recorder001.mp3");
    // With numbering off the base name is used as it is, and just the extension depends on the
    // type. Type 9 gets no extension at all.
    cfg.EnumFiles = false;
    struct Case {
        int type;
        const char *name;
    } cases[] = {{1, "Recorder.wav"}, {2, "Recorder.kls"}, {3, "Recorder.mp3"}, {8, "Recorder.flac"}, {9, "Recorder"}};
    for (const Case &c : cases) {
        cfg.FileType = FileTypeFromNumber(c.type);
        EXPECT_EQ(BuildRecordFileName(cfg, "Recorder", GetPluginManager()), recordings + c.name) << c.type;
    }
    // Without a recording folder the save folder is used.
    cfg.FileType = FileTypeFromNumber(1);
    // The fallback depends on the recording path being empty, so it has to be cleared here;
    // setting the save path alone would not change the result.
    cfg.RecorderPath.clear();
    cfg.SavePath = folder.path();
    EXPECT_EQ(BuildRecordFileName(cfg, "take", GetPluginManager()), folder.file("take.wav"));
}

// Every entry of the file format list written through the ini and read back
// names the same entry, with the codes of the hand-written table.
TEST_F(RecordTarget, EveryTypeRoundTripsThroughTheIni)
{
    const std::vector<TRecordType> list = RecordTypeList(GetPluginManager());
    struct Want {
        const char *text;
        int type, format;
        bool bits;
    } want[] = {{"WAV RIFF PCM", 1, 1, true},        {"MP3", 3, 85, false},   {"KLS Audio Compressor", 2, 3, false},
                {"KLS ADPCM", 2, 2, false},          {"KLS PCM", 2, 1, true}, {"FLAC audio", 8, 1, true}};
    // Must stop the test on a mismatch, since the loop uses one index for both the list and the
    // table.
    ASSERT_EQ(list.size(), std::size(want));
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(want[i].text);
        EXPECT_EQ(list[i].Text, want[i].text);
        EXPECT_EQ(list[i].BitsEnabled, want[i].bits);
        TCfg cfg = readCfg();
        // Type 0 matches no list entry, so the first apply below is certain to change something
        // and return true. The second finds the same settings in place and returns false.
        cfg.FileType = FileTypeFromNumber(0);
        EXPECT_TRUE(ApplyRecordType(cfg, list[i]));
        EXPECT_FALSE(ApplyRecordType(cfg, list[i]));
        WriteCfg(cfg);
        TIniFile ini(CfgIniFileName());
        // Type and format are needed together: three KLS entries share type 2, and format 1 occurs
        // under types 1, 2 and 8.
        EXPECT_EQ(ini.ReadInteger("Default", "FileType", -1), want[i].type);
        EXPECT_EQ(ini.ReadInteger("Default", "FileFormat", -1), want[i].format);
        // Reads into a fresh configuration, so the index found below rests on what reached the ini
        // and not on the values still held in cfg.
        const TCfg back = readCfg();
        EXPECT_EQ(RecordTypeIndex(list, back), int(i));
    }
    // The loop ended on the FLAC entry, so its extension is what the ini still holds.
    EXPECT_EQ(TIniFile(CfgIniFileName()).ReadString("Default", "AudioPluginExtension", ""), "flac");
    // Memory, and a plug-in that is gone, name no entry.
    TCfg cfg = readCfg();
    cfg.FileType = FileTypeFromNumber(0);
    EXPECT_EQ(RecordTypeIndex(list, cfg), -1);
    // Type 8 alone would fit the FLAC entry; the differing extension is what makes the lookup
    // return -1.
    cfg.FileType = FileTypeFromNumber(8);
    cfg.AudioPluginExtension = "ogg";
    EXPECT_EQ(RecordTypeIndex(list, cfg), -1);
}

} // namespace
