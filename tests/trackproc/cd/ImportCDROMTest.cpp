// The CD import window over a simulated drive: the disc named from a
// hand-written local CD database or from a FREEDB server on the loopback
// address, the page walk, the file names made from titles; the lookup
// programs' result file read as the track processors read it.

#include "trackproc/forms/KlsImportCDROMForm.h"
#include "trackproc/forms/KlsTrackProcessorCDDB.h"
#include "trackproc/core/KlsCDDBFile.h"
#include "trackproc/core/KlsImportCDROMNames.h"
#include "trackproc/core/KlsTrackProcessorCDDBResult.h"
#include "trackproc/core/CddbHttp.h"

#include "ControlTestSupport.h"
#include "HttpTestServer.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/cdrom/SimulatedCdDrive.h"
#include "platform/core/IniFile.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"

#include <discid/discid.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace kls::cdrom;

namespace {

const int Sectors[3] = {300, 1500, 900};
const QByteArray Cgi = "/~cddb/cddb.cgi";
const QByteArray Hello = "&hello=user+localhost+cda+1.0&proto=1";

class ImportCDROM : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitKlsCfg(klstest::programFile());
        TCfg cfg;
        ReadCfg(cfg);
        FLanguage = GetProgramLanguage();
        SetProgramLanguage(1);
        QDir().mkpath(CfgFolder());
        QFile::remove(CDDBFileName());
        TWavLoadScsiCD::ForgetDrives();
        Drive = std::make_shared<SimulatedCdDrive>("KLSVEND", "SIM-CD");
        Bus.Add("/dev/sr0", Drive);
        SimDisc disc;
        int at = 0;
        Offsets[0] = 0;
        for (int t = 0; t < 3; ++t) {
            disc.Tracks.push_back(SimTrack::FromBytes(std::vector<uint8_t>(size_t(Sectors[t]) * RawSectorBytes, 1)));
            Offsets[t + 1] = 150 + at;
            at += Sectors[t];
        }
        Offsets[0] = 150 + at;
        Drive->InsertDisc(disc);
        DiscId *d = discid_new();
        EXPECT_EQ(discid_put(d, 1, 3, Offsets), 1);
        Id = QString::fromLatin1(discid_get_freedb_id(d)).toUpper();
        discid_free(d);
    }
    void TearDown() override
    {
        TWavLoadScsiCD::ForgetDrives();
        SetProgramLanguage(FLanguage);
        InitKlsCfg();
    }
    // The window after its start-up and the scan of the disc.
    std::unique_ptr<TImportCDROMForm> open()
    {
        auto form = std::make_unique<TImportCDROMForm>();
        form->show();
        form->StartupTimerTimer();
        form->ScanTimerTimer();
        QApplication::processEvents();
        return form;
    }
    QByteArray queryPath() const
    {
        QByteArray q = Cgi + "?cmd=cddb+query+" + Id.toLatin1() + "+3";
        for (int t = 1; t <= 3; ++t)
            q += "+" + QByteArray::number(Offsets[t]);
        return q + "+" + QByteArray::number(Offsets[0] / 75) + Hello;
    }
    static QStringList lines(const QListWidget *List)
    {
        QStringList l;
        for (int i = 0; i < List->count(); ++i)
            l << List->item(i)->text();
        return l;
    }

    SimulatedCdBus Bus;
    ScopedCdBus BusScope{Bus};
    std::shared_ptr<SimulatedCdDrive> Drive;
    int Offsets[4] = {};
    QString Id;

private:
    int FLanguage = 0;
};

} // namespace

// File names from titles: the artist choice, forbidden characters, and names
// that would leave the chosen folder.
TEST(ImportCDNames, TrackNamesAndSubFolders)
{
    TCDDBhttpInfo info;
    info.DTitle = QStringLiteral("Disc Artist / The Album");
    info.TTitle[0] = QStringLiteral("Guest - Song");
    info.TTitle[1] = QStringLiteral("Plain Song");
    info.TTitle[2] = QStringLiteral("What? Now: Yes");
    info.TTitle[3] = QStringLiteral("../../etc/passwd");
    info.TTitle[4] = QStringLiteral("..");
    info.TTitle[5] = QStringLiteral("  ");
    // Codes inside titles are text, never expanded.
    info.TTitle[7] = QStringLiteral("100%Natural");
    info.TTitle[8] = QStringLiteral("Best%Tof / Song %c");
    using M = TImportCDArtistMode;
    struct {
        const char *Template;
        int Index;
        M Mode;
        const char *Name;
    } cases[] = {
        {"%N %A %T", 0, M::Auto, "01 Guest Song"},
        {"%N %A %T", 1, M::Auto, "02 Disc Artist Plain Song"},
        {"%N %A %T", 0, M::FromTitle, "01 Disc Artist Song"},
        {"%N %A %T", 1, M::FromTrack, "02 Plain Song"},
        {"%n - %t (%c)", 2, M::Auto, "03 - What Now Yes (The Album)"},
        {"%T", 3, M::Auto, "....etcpasswd"},
        {"%T", 4, M::Auto, "Track05"},
        {"%N %T", 5, M::Auto, "Track06"},
        {"%T", 6, M::Auto, "Track07"},
        {"   ", 0, M::Auto, "Track01"},
        {"%N %T", 7, M::Auto, "08 100Natural"},
        {"%A - %T", 8, M::Auto, "BestTof - Song c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImportCDTrackFileName(QLatin1String(c.Template), &info, c.Index, c.Mode), QLatin1String(c.Name))
            << c.Template << " " << c.Index;
    EXPECT_EQ(ImportCDTrackFileName(QStringLiteral("%T"), nullptr, 9, M::Auto), QStringLiteral("Track10"));

    EXPECT_EQ(ImportCDSubDir(QStringLiteral(" Live Side ")), QStringLiteral("Live Side/"));
    EXPECT_EQ(ImportCDSubDir(QStringLiteral("..")), QString());
    EXPECT_EQ(ImportCDSubDir(QStringLiteral(" . ")), QString());
    EXPECT_EQ(ImportCDSubDir(QStringLiteral("../up")), QStringLiteral("..up/"));
    EXPECT_EQ(ImportCDSubDir(QStringLiteral("a/b\\c")), QStringLiteral("abc/"));
    EXPECT_EQ(ImportCDTrackLine(44100 * 3661, 44100 * 62 + 5, QStringLiteral("x")),
              QStringLiteral("01:01:01   00:01:02   x"));
}

TEST(ImportCDNames, GenreFromExtendedData)
{
    EXPECT_EQ(ImportCDGenre(QStringLiteral("YEAR: 1999 ID3G: 17 Rock")), 17);
    EXPECT_EQ(ImportCDGenre(QStringLiteral("id3g:  254")), 254);
    EXPECT_EQ(ImportCDGenre(QStringLiteral("YEAR: 1999 ID3G: 300")), -1);
    EXPECT_EQ(ImportCDGenre(QStringLiteral("ID3G: x")), -1);
    EXPECT_EQ(ImportCDGenre(QStringLiteral("YEAR: 1999")), -1);
}

// A disc the local database knows: page 1 tells its title, length, track
// count, id, extended data and genre; the track list shows the titles in
// the chosen case; Next from the FREEDB page without a query goes on to
// the name template. The picture shows the named disc.
TEST_F(ImportCDROM, ADiscFromTheLocalDatabase)
{
    TIniFile ini(CDDBFileName());
    ini.WriteString(Id, QStringLiteral("DISCID"), Id);
    ini.WriteString(Id, QStringLiteral("DTITLE"), QStringLiteral("the band / live SIDE"));
    ini.WriteString(Id, QStringLiteral("TTITLE0"), QStringLiteral("opening"));
    ini.WriteString(Id, QStringLiteral("TTITLE1"), QStringLiteral("guest - the DUET"));
    ini.WriteString(Id, QStringLiteral("EXTD"), QStringLiteral("YEAR: 1977"));
    ini.WriteString(Id, QStringLiteral("GENRE"), QStringLiteral("rock"));
    klstest::ScriptedDialogs dialogs;
    auto form = open();
    ASSERT_EQ(form->PageIndex(), TImportCDROMForm::tsSelectDrive);
    EXPECT_EQ(form->TrackCount, 3);
    const QString info = form->DriveInfoLabel->text();
    // 2,700 sectors and the 150 of the lead-in: 38 s.
    for (const QString &line : {QStringLiteral("CD title = the band / live SIDE"), QStringLiteral("Length = 00:38"),
                                QStringLiteral("Tracks = 3"), QStringLiteral("Disc ID = ") + Id,
                                QStringLiteral("Extended data = YEAR: 1977"), QStringLiteral("Genre = rock")})
        EXPECT_TRUE(info.contains(line)) << line.toStdString() << "\n" << info.toStdString();
    EXPECT_EQ(lines(form->TrackCheckListBox),
              (QStringList{"00:00:00   00:00:04   01 The Band Opening", "00:00:04   00:00:20   02 Guest The Duet",
                           "00:00:24   00:00:12   Track03"}));
    EXPECT_EQ(form->GetAlbum(), QStringLiteral("Live Side"));
    EXPECT_EQ(form->GetYear(), 1977);
    EXPECT_EQ(ctltest::textsThatDoNotFit(*form), QStringList());
    EXPECT_TRUE(ctltest::savePicture(*form, QStringLiteral("trackproc-cd-import-disc.png")));
    form->BtnNextClick();
    EXPECT_EQ(form->PageIndex(), TImportCDROMForm::tsFreeDB);
    form->BtnNextClick();
    EXPECT_EQ(form->PageIndex(), TImportCDROMForm::tsTrackFormat);
    form->BtnPrevClick();
    EXPECT_EQ(form->PageIndex(), TImportCDROMForm::tsFreeDB);
    EXPECT_TRUE(dialogs.asked().isEmpty());
}

// FREEDB: no match leaves an empty list without a question and Next goes
// to the template; a match read over a disc the database holds asks first,
// and No keeps the file but names the tracks for this import.
TEST_F(ImportCDROM, FreeDBMatchesAndTheLocalDatabase)
{
    klstest::HttpTestServer server;
    server.Route(queryPath(), klstest::HttpRoute::Ok("202 No match.\r\n", "text/plain"));
    klstest::ScriptedDialogs dialogs;
    {
        auto form = open();
        form->edFreeDBURL->setText(server.Url(Cgi));
        form->BtnNextClick();
        form->BtnQueryClick();
        EXPECT_FALSE(form->HaveFreeDBMatches);
        EXPECT_EQ(form->lbxFreeDB->count(), 0);
        EXPECT_TRUE(dialogs.asked().isEmpty());
        form->BtnNextClick();
        EXPECT_EQ(form->PageIndex(), TImportCDROMForm::tsTrackFormat);
    }
    // A failing query says so in its list and in a box, in the same words.
    server.Route(queryPath(), klstest::HttpRoute::Ok("409 No handshake\r\n", "text/plain"));
    {
        auto form = open();
        form->edFreeDBURL->setText(server.Url(Cgi));
        form->BtnNextClick();
        dialogs.answer(kls::MsgResult::Ok);
        form->BtnQueryClick();
        ASSERT_EQ(form->lbxFreeDB->count(), 1);
        ASSERT_EQ(dialogs.asked().size(), 1);
        EXPECT_EQ(dialogs.asked()[0].Text, form->lbxFreeDB->item(0)->text());
        EXPECT_FALSE(form->lbxFreeDB->item(0)->text().startsWith(QLatin1Char('#')));
    }
    // The server's address was kept.
    EXPECT_EQ(TIniFile(CDDBFileName()).ReadString(QStringLiteral("Config"), QStringLiteral("URL"), QString()),
              server.Url(Cgi));

    const QByteArray lowerId = Id.toLower().toLatin1();
    server.Route(queryPath(), klstest::HttpRoute::Ok("200 jazz " + lowerId + " Far / Away\r\n", "text/plain"));
    server.Route(Cgi + "?cmd=cddb+read+jazz+" + lowerId + Hello,
                 klstest::HttpRoute::Ok("210 jazz " + lowerId + " follows\r\nDTITLE=Far / Away\r\n"
                                        "TTITLE0=One\r\nTTITLE2=Three = 3\r\nEXTD=YEAR: 2001\r\n.\r\n",
                                        "text/plain"));
    {
        TIniFile ini(CDDBFileName());
        ini.WriteString(Id, QStringLiteral("DTITLE"), QStringLiteral("Kept / Title"));
    }
    QFile before(CDDBFileName());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray kept = before.readAll();
    before.close();
    dialogs.answer(kls::MsgResult::No);
    const int askedBefore = int(dialogs.asked().size());
    auto form = open();
    EXPECT_EQ(form->GetAlbum(), QStringLiteral("Title"));
    form->BtnNextClick();
    form->BtnQueryClick();
    ASSERT_TRUE(form->HaveFreeDBMatches);
    EXPECT_EQ(lines(form->lbxFreeDB), QStringList{"jazz " + lowerId + " Far / Away"});
    form->BtnNextClick();
    EXPECT_EQ(form->PageIndex(), TImportCDROMForm::tsFreeDBResults);
    ASSERT_EQ(int(dialogs.asked().size()), askedBefore + 1);
    EXPECT_TRUE(dialogs.asked().last().Text.contains(QStringLiteral("Kept / Title")));
    EXPECT_EQ(form->CDTitlePanel->text(), QStringLiteral("Far / Away"));
    QFile after(CDDBFileName());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), kept);
    EXPECT_EQ(form->GetAlbum(), QStringLiteral("Away"));
    EXPECT_EQ(form->GetTrackFileName(2), QStringLiteral("03 Far Three = 3"));
    EXPECT_EQ(form->GetYear(), 2001);

    // Answered Yes, the disc is stored: the "=" of a title stays in its value.
    dialogs.answer(kls::MsgResult::Yes);
    form->BtnPrevClick();
    form->BtnNextClick();
    TIniFile ini(CDDBFileName());
    TCDDBEntry stored;
    ASSERT_TRUE(ReadCDDBEntry(ini, Id, stored));
    EXPECT_EQ(stored.DTitle, QStringLiteral("Far / Away"));
    EXPECT_EQ(stored.Genre, QStringLiteral("jazz"));
    EXPECT_EQ(stored.TTitle[2], QStringLiteral("Three = 3"));
    EXPECT_FALSE(ini.ValueExists(Id, QStringLiteral("TTITLE2=Three ")));
}

// The question before a FREEDB record replaces a disc of the local database
// names the stored title as it reads, not as the file codes it: a title
// that an earlier version stored with "=" and "<" coded shows them plainly.
TEST_F(ImportCDROM, TheOverwriteQuestionShowsTheStoredTitleAsItReads)
{
    klstest::HttpTestServer server;
    const QByteArray lowerId = Id.toLower().toLatin1();
    server.Route(queryPath(), klstest::HttpRoute::Ok("200 rock " + lowerId + " New / Title\r\n", "text/plain"));
    server.Route(Cgi + "?cmd=cddb+read+rock+" + lowerId + Hello,
                 klstest::HttpRoute::Ok("210 rock " + lowerId + " follows\r\nDTITLE=New / Title\r\n"
                                        "TTITLE0=One\r\n.\r\n",
                                        "text/plain"));
    {
        TIniFile ini(CDDBFileName());
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("URL"), server.Url(Cgi));
        ini.WriteString(Id, QStringLiteral("DTITLE"), QStringLiteral("AC<3D>DC / <3C>Live> Side"));
    }
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::No);
    auto form = open();
    form->edFreeDBURL->setText(server.Url(Cgi));
    form->BtnNextClick();
    form->BtnQueryClick();
    ASSERT_TRUE(form->HaveFreeDBMatches);
    form->BtnNextClick();
    ASSERT_EQ(dialogs.asked().size(), 1);
    const QString text = dialogs.asked()[0].Text;
    EXPECT_TRUE(text.contains(QStringLiteral("\nAC=DC / <Live> Side\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("<3D>"))) << text.toStdString();
}

// The settings of cddb.ini's [Config] go both ways through the window: a
// stored value shows in its control, and a control changed by the user
// stores its value under the same key, coded as the file keeps it.
TEST_F(ImportCDROM, TheSettingsGoBothWaysThroughTheWindow)
{
    ASSERT_TRUE(klstest::writeAll(CDDBFileName(), "[Config]\nDrive=0\nNative=0\nFormatDefault=0\nFormat=%T - %N\n"
                                                  "SubDir=0\nConvertChar=1\nIgnoreDiscID=1\nVolumeScale=1\n"
                                                  "Volume=55\nURL=http://127.0.0.1:9/cddb\nProxy=proxy.local\n"
                                                  "Port= 8080 \nMode=1\nOutput=2\n"));
    klstest::ScriptedDialogs dialogs;
    auto form = open();
    EXPECT_EQ(form->edTrackNameFormat->text(), QStringLiteral("%T - %N"));
    EXPECT_FALSE(form->cbCreateSubDir->isChecked());
    EXPECT_TRUE(form->rbLowerCaseChar->isChecked());
    EXPECT_TRUE(form->cbIgnoreDiscID->isChecked());
    EXPECT_TRUE(form->cbVolumeScale->isChecked());
    EXPECT_EQ(form->VolumeScaleTrackBar->value(), 55);
    EXPECT_EQ(form->edFreeDBURL->text(), QStringLiteral("http://127.0.0.1:9/cddb"));
    EXPECT_EQ(form->edFreeDBProxy->text(), QStringLiteral("proxy.local"));
    EXPECT_EQ(form->sedFreeDBPort->value(), 8080);
    EXPECT_TRUE(form->rbSelectTracks->isChecked());
    EXPECT_TRUE(form->rbTrackProcessorMode->isChecked());

    form->edTrackNameFormat->setText(QStringLiteral("%n %t"));
    form->cbCreateSubDir->setChecked(true);
    form->rbUpperCaseChar->setChecked(true);
    form->cbIgnoreDiscID->setChecked(false);
    form->cbVolumeScale->setChecked(false);
    form->VolumeScaleTrackBar->setValue(70);
    form->edFreeDBURL->setText(QStringLiteral(" http://127.0.0.1:10/cgi "));
    form->edFreeDBProxy->setText(QString());
    form->sedFreeDBPort->setValue(3128);
    form->rbSelectAllTracks->setChecked(true);
    form->rbPlaybackMode->setChecked(true);
    form.reset();
    const struct {
        const char *Key, *Value;
    } stored[] = {
        {"Drive", "0"},        {"Native", "0"},       {"FormatDefault", "0"},
        {"Format", "%N %T"},   {"SubDir", "1"},       {"ConvertChar", "2"},
        {"IgnoreDiscID", "0"}, {"VolumeScale", "0"},  {"Volume", "70"},
        {"URL", "http://127.0.0.1:10/cgi"},           {"Proxy", ""},
        {"Port", "3128"},      {"Mode", "2"},         {"Output", "4"},
    };
    TIniFile ini(CDDBFileName());
    for (const auto &k : stored)
        EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QLatin1String(k.Key), QStringLiteral("-")),
                  QLatin1String(k.Value))
            << k.Key;

    // The template back to the default one: the flag says so, and a new
    // window shows it.
    form = open();
    EXPECT_TRUE(form->rbUpperCaseChar->isChecked());
    EXPECT_EQ(form->VolumeScaleTrackBar->value(), 70);
    EXPECT_TRUE(form->rbPlaybackMode->isChecked());
    form->edTrackNameFormat->setText(ImportCDDefaultTemplate().toLower());
    EXPECT_EQ(TIniFile(CDDBFileName()).ReadString(QStringLiteral("Config"), QStringLiteral("FormatDefault"), ""), "1");
}

// A new cddb.ini starts with the server, the client's proxy and the mode.
TEST_F(ImportCDROM, ANewSettingsFileStartsWithTheServer)
{
    klstest::ScriptedDialogs dialogs;
    auto form = open();
    form.reset();
    TIniFile ini(CDDBFileName());
    QStringList keys;
    ini.ReadSection(QStringLiteral("Config"), keys);
    ASSERT_GE(keys.size(), 4);
    EXPECT_EQ(keys.mid(0, 4), (QStringList{"URL", "Proxy", "Port", "Mode"}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QStringLiteral("URL"), ""), TCDDBhttp::DefaultURL());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QStringLiteral("Proxy"), "-"), "");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QStringLiteral("Port"), ""), "80");
    EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QStringLiteral("Mode"), ""), "2");
}

// A drive without a disc: the scan says so and the drive page is not left.
TEST_F(ImportCDROM, NoDiscKeepsTheDrivePage)
{
    Drive->RemoveDisc();
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Ok);
    auto form = open();
    EXPECT_EQ(form->TrackCount, 0);
    EXPECT_TRUE(form->DriveInfoLabel->text().contains(QStringLiteral("No audio tracks found.")));
    form->BtnNextClick();
    EXPECT_EQ(form->PageIndex(), TImportCDROMForm::tsSelectDrive);
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].Text, QStringLiteral("No audio tracks found."));
}

// The result file of the lookup programs, written by hand in its layout.
TEST(LookupResult, ReadsTheResultFile)
{
    klstest::TempFolder dir;
    const QString file = dir.file("KlarisonicProSpurix.out");
    ASSERT_TRUE(klstest::writeAll(file, "[info]\r\nalbum=The Band / Live Side\r\ngenre=\r\nid3g=17\r\nyear=1977\r\n"
                                        "[track]\r\n01=Opening\r\n02=Duet\r\n04=Encore\r\n"
                                        "[track.length]\r\n01=3:45\r\n02=12:07\r\n04=4:61\r\n"));
    TKlsTrkProCDDBResult r;
    ASSERT_TRUE(ReadLookupResult(file, r));
    EXPECT_EQ(r.Album, QStringLiteral("The Band / Live Side"));
    EXPECT_EQ(r.ID3Genre, 17);
    EXPECT_EQ(r.Genre, QStringLiteral("Rock"));
    EXPECT_EQ(r.Year, QStringLiteral("1977"));
    EXPECT_EQ(r.TrackCount, 4);
    EXPECT_EQ(r.Title[1], QStringLiteral("Duet"));
    EXPECT_EQ(r.Title[2], QString());
    EXPECT_EQ(r.LengthMs[0], 225000);
    EXPECT_EQ(r.LengthMs[1], 727000);
    EXPECT_EQ(r.LengthMs[3], 0);

    ASSERT_TRUE(klstest::writeAll(file, "[info]\r\nalbum=x\r\ngenre=misc\r\nid3g=300\r\n[track]\r\n99=Last\r\n"
                                        "100=Beyond\r\n[track.length]\r\n99=??:??\r\n"));
    ASSERT_TRUE(ReadLookupResult(file, r));
    EXPECT_EQ(r.ID3Genre, -1);
    EXPECT_EQ(r.Genre, QStringLiteral("misc"));
    EXPECT_EQ(r.TrackCount, 99);
    EXPECT_EQ(r.LengthMs[98], 0);

    ASSERT_TRUE(klstest::writeAll(file, "[info]\r\nalbum=no tracks\r\n"));
    EXPECT_FALSE(ReadLookupResult(file, r));
    EXPECT_EQ(r.Album, QStringLiteral("no tracks"));
    EXPECT_FALSE(ReadLookupResult(dir.file("missing.out"), r));
    EXPECT_TRUE(r.Album.isEmpty());
}

namespace {

// The lookup link in a program folder of the test's own, with the texts of
// the build's and, when asked, a stand-in lookup program that notes where and
// with which arguments it was started.
class LookupLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString texts = QFileInfo(klstest::programFile()).absolutePath() + QStringLiteral("/");
        QFile::copy(texts + QStringLiteral("klstrackprocessorcddb.txr"), program.file("klstrackprocessorcddb.txr"));
        InitKlsCfg(program.file("klarisonic"));
        FLanguage = GetProgramLanguage();
        SetProgramLanguage(1);
        QDir().mkpath(LookupResultFolder());
        QFile::remove(LookupResultFileName());
    }
    void TearDown() override
    {
        SetProgramLanguage(FLanguage);
        InitKlsCfg();
    }
    QString installStandIn()
    {
        QDir().mkpath(LookupProgramFolder());
        const QString marker = program.file("started.txt");
        const QString file = LookupProgramFolder() + QStringLiteral("KlarisonicProSpurixFREEDB");
        EXPECT_TRUE(klstest::writeAll(file, "#!/bin/sh\necho \"$(pwd)/ $#\" > \"" + marker.toUtf8() + ".part\"\n"
                                            "mv \"" + marker.toUtf8() + ".part\" \"" + marker.toUtf8() + "\"\n"));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return marker;
    }
    // A result file, dated later than any before it.
    void writeResult(const QByteArray &Bytes)
    {
        ASSERT_TRUE(klstest::writeAll(LookupResultFileName(), Bytes));
        QFile f(LookupResultFileName());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(++FStamp * 10), QFileDevice::FileModificationTime);
    }
    static QStringList lines(const QListWidget *List)
    {
        QStringList l;
        for (int i = 0; i < List->count(); ++i)
            l << List->item(i)->text();
        return l;
    }

    klstest::TempFolder program;

private:
    int FLanguage = 0;
    int FStamp = 0;
};

} // namespace

TEST_F(LookupLink, WithoutALookupProgramNothingCanStart)
{
    TKlsTrkProCDDBForm form;
    form.show();
    EXPECT_EQ(form.ProgListBox->count(), 0);
    EXPECT_FALSE(form.BtnApply->isEnabled());
    EXPECT_FALSE(form.BtnStartManu->isEnabled());
    EXPECT_EQ(form.StartInfoLabel->text(), QStringLiteral("No lookup program is installed."));
}

// The program is started from its own folder without arguments.
TEST_F(LookupLink, TheLookupProgramStartsInItsFolder)
{
    const QString marker = installStandIn();
    TKlsTrkProCDDBForm form;
    form.show();
    ASSERT_EQ(lines(form.ProgListBox), QStringList{"FREEDB"});
    form.ObserveDataChangedTimerTimer();
    EXPECT_TRUE(form.BtnStartManu->isEnabled());
    form.BtnStartManuClick();
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(marker) && t.elapsed() < 20000)
        QTest::qWait(10);
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).trimmed(), QDir(LookupProgramFolder()).canonicalPath() + "/ 0");
}

// A new result file fills the entries, all unchecked; checked tracks are
// numbered from the first number; the album splits into artist and title;
// names are made from the template with the replacement character.
TEST_F(LookupLink, ANewResultFileFillsTheTracks)
{
    installStandIn();
    TKlsTrkProCDDBForm form;
    form.FirstTrackNumber = 5;
    form.ReplaceChar = 0;
    form.show();
    form.ObserveDataChangedTimerTimer();
    EXPECT_EQ(form.TrackCount, 0);
    EXPECT_FALSE(form.HasResult());
    form.edFileNameGenerator->setText(QStringLiteral("%N - %T"));

    writeResult("[info]\r\nalbum=the band / live side\r\ngenre=\r\nid3g=17\r\nyear=1977\r\n"
                "[track]\r\n01=opening\r\n02=duet: part one\r\n03=encore\r\n04=finale\r\n"
                "[track.length]\r\n01=3:45\r\n02=12:07\r\n03=x\r\n04=0:59\r\n");
    form.ObserveDataChangedTimerTimer();
    ASSERT_EQ(form.TrackCount, 4);
    EXPECT_EQ(form.pgc->currentWidget(), form.TabSheetTracks);
    EXPECT_EQ(form.Album, QStringLiteral("Live Side"));
    EXPECT_EQ(form.Artist, QStringLiteral("The Band"));
    EXPECT_EQ(form.Genre, QStringLiteral("Rock"));
    EXPECT_EQ(form.ID3Genre, 17);
    EXPECT_FALSE(form.BtnApply->isEnabled());
    EXPECT_EQ(lines(form.TracksCheckListBox),
              (QStringList{"---   03:45   Opening", "---   12:07   Duet: Part One", "---   00:00   Encore",
                           "---   00:59   Finale"}));
    form.TracksCheckListBox->item(1)->setCheckState(Qt::Checked);
    form.TracksCheckListBox->item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(form.Tracks[1].Number, 5);
    EXPECT_EQ(form.Tracks[3].Number, 6);
    EXPECT_EQ(form.Tracks[0].Number, 0);
    EXPECT_EQ(form.Tracks[0].FileName, QStringLiteral("---"));
    EXPECT_EQ(form.Tracks[1].FileName, QStringLiteral("05 - Duet Part One"));
    EXPECT_TRUE(form.BtnApply->isEnabled());

    // Without the artist removed the album keeps the whole text.
    form.cbRemoveArtistFromAlbum->setChecked(false);
    EXPECT_EQ(form.Album, QStringLiteral("The Band / Live Side"));
    // The replacement character jumps between remove and blank; a character
    // a name cannot hold is shown as not allowed and removes.
    struct {
        int Typed, Value, Char;
        const char *Panel;
    } chars[] = {{1, 32, 32, "  (blank)"}, {20, 0, 0, "  (remove)"}, {95, 95, 95, "  _"}, {63, 63, 0, "  ?  not allowed"}};
    for (const auto &c : chars) {
        form.sedReplaceChar->setValue(c.Typed);
        EXPECT_EQ(form.sedReplaceChar->value(), c.Value) << c.Typed;
        EXPECT_EQ(form.ReplaceChar, c.Char) << c.Typed;
        EXPECT_EQ(form.ReplaceCharPanel->text(), QLatin1String(c.Panel)) << c.Typed;
    }
    form.sedReplaceChar->setValue(95);
    EXPECT_EQ(form.Tracks[1].FileName, QStringLiteral("05 - Duet_ Part One"));

    // Codes inside the titles are text: only the template's are filled.
    writeResult("[info]\r\nalbum=best%tof / 100%natural\r\n[track]\r\n01=50%n off\r\n");
    form.ObserveDataChangedTimerTimer();
    ASSERT_EQ(form.TrackCount, 1);
    form.BtnSelectAllClick();
    form.cbRemoveArtistFromAlbum->setChecked(true);
    form.edFileNameGenerator->setText(QStringLiteral("%A - %C - %N %T"));
    EXPECT_EQ(form.Tracks[0].FileName, QStringLiteral("Best_tof - 100_natural - 05 50_n Off"));
    form.cbRemoveArtistFromAlbum->setChecked(false);
    form.edFileNameGenerator->setText(QStringLiteral("%N - %T"));

    // A newer file replaces the entries, all unchecked again.
    writeResult("[info]\r\nalbum=other\r\n[track]\r\n01=only\r\n");
    form.ObserveDataChangedTimerTimer();
    EXPECT_EQ(form.TrackCount, 1);
    EXPECT_FALSE(form.Tracks[0].Selected);
    EXPECT_FALSE(form.BtnApply->isEnabled());
    form.BtnSelectAllClick();
    EXPECT_TRUE(form.BtnApply->isEnabled());
    form.sedTrackOffset->setValue(7);
    EXPECT_EQ(form.Tracks[0].Number, 7);
    EXPECT_EQ(ctltest::textsThatDoNotFit(form), QStringList());
    EXPECT_TRUE(ctltest::savePicture(form, QStringLiteral("trackproc-cd-lookup-link.png")));
    form.BtnApplyClick();
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_EQ(form.FirstTrackNumber, 7);
}
