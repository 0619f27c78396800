// The audio CD import from the main window: a disc of five tracks in a
// simulated drive, named by a FREEDB server on the loopback address that
// knows its table of contents (the disc id computed by libdiscid), imported
// through the import window as documents, as files, as one file and into the
// track processor.
#include "MainFormFixture.h"

#include "HttpTestServer.h"
#include "editor/forms/WavEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "platform/cdrom/SimulatedCdDrive.h"
#include "trackproc/forms/KlsImportCDROMForm.h"
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"
#include "wavedata/core/formats/WavSaveDialogData.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"
#include "support/WavDataChunk.h"

#include <discid/discid.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

#include <cstring>
#include <random>

using namespace kls::cdrom;
using namespace mainformtest;

namespace {

const int Sectors[5] = {75, 120, 60, 90, 150};
const QByteArray Cgi = "/~cddb/cddb.cgi";
const QByteArray Hello = "&hello=user+localhost+cda+1.0&proto=1";

// Runs events until Done holds; the time-out is only a safety net.
bool waitFor(const std::function<bool()> &Done)
{
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < 20000)
        QTest::qWait(5);
    return Done();
}

class CDImport : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        TWavLoadScsiCD::ForgetDrives();
        Drive = std::make_shared<SimulatedCdDrive>("KLSVEND", "SIM-CD");
        Bus.Add("/dev/sr0", Drive);
        std::mt19937 gen(41);
        SimDisc disc;
        int offsets[6] = {};
        int at = 0;
        for (int t = 0; t < 5; ++t) {
            std::vector<uint8_t> bytes(size_t(Sectors[t]) * RawSectorBytes);
            for (auto &b : bytes)
                b = uint8_t(gen());
            TrackBytes.push_back(QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())));
            disc.Tracks.push_back(SimTrack::FromBytes(bytes));
            offsets[t + 1] = 150 + at;
            at += Sectors[t];
        }
        Drive->InsertDisc(disc);
        // The outside reference: libdiscid's FREEDB id of the same table.
        offsets[0] = 150 + at;
        DiscId *d = discid_new();
        EXPECT_EQ(discid_put(d, 1, 5, offsets), 1);
        Id = QByteArray(discid_get_freedb_id(d));
        discid_free(d);
        QByteArray query = Cgi + "?cmd=cddb+query+" + Id.toUpper() + "+5";
        for (int t = 1; t <= 5; ++t)
            query += "+" + QByteArray::number(offsets[t]);
        query += "+" + QByteArray::number(offsets[0] / 75) + Hello;
        Server.Route(query, klstest::HttpRoute::Ok("200 rock " + Id + " The Band / Live Side\r\n", "text/plain"));
        Server.Route(Cgi + "?cmd=cddb+read+rock+" + Id + Hello,
                     klstest::HttpRoute::Ok("210 rock " + Id + " CD database entry follows\r\n"
                                            "DISCID=" + Id + "\r\n"
                                            "DTITLE=The Band / Live Side\r\n"
                                            "TTITLE0=Opening\r\n"
                                            "TTITLE1=Guest Singer / Duet: Part 1\r\n"
                                            "TTITLE2=AC/DC Cover\r\n"
                                            "TTITLE3=Encore\r\n"
                                            "TTITLE4=Finale\r\n"
                                            "EXTD=YEAR: 1977 ID3G: 17\r\n"
                                            ".\r\n",
                                            "text/plain"));
    }
    void TearDown() override
    {
        form.reset();
        TWavLoadScsiCD::ForgetDrives();
        MainFormTest::TearDown();
    }

    // Runs the import command; Choose sets the scope and output on the
    // window once the disc is named from the server.
    void import(const std::function<void(TImportCDROMForm &)> &Choose)
    {
        auto done = std::make_shared<bool>(false);
        auto *poll = new QTimer(form.get());
        QObject::connect(poll, &QTimer::timeout, poll, [this, done, poll, Choose] {
            auto *w = dynamic_cast<TImportCDROMForm *>(QApplication::activeModalWidget());
            if (!w || *done)
                return;
            *done = true;
            poll->stop();
            w->StartupTimerTimer();
            w->ScanTimerTimer();
            EXPECT_EQ(w->TrackCount, 5);
            EXPECT_EQ(w->TocDiscId, Id.toUInt(nullptr, 16));
            w->edFreeDBURL->setText(Server.Url(Cgi));
            w->BtnNextClick();
            EXPECT_EQ(w->PageIndex(), TImportCDROMForm::tsFreeDB);
            w->BtnQueryClick();
            EXPECT_TRUE(w->HaveFreeDBMatches);
            w->BtnNextClick();
            EXPECT_EQ(w->PageIndex(), TImportCDROMForm::tsFreeDBResults);
            EXPECT_TRUE(w->HaveDiscData);
            Names.clear();
            for (int i = 0; i < w->TrackCheckListBox->count(); ++i)
                Names << w->TrackCheckListBox->item(i)->text();
            w->BtnNextClick();
            w->BtnNextClick();
            EXPECT_EQ(w->PageIndex(), TImportCDROMForm::tsSelectMode);
            // Each page is passed with its Next button, once it is usable.
            Choose(*w);
            while (w->PageIndex() != TImportCDROMForm::tsOptions) {
                if (!w->BtnNext->isEnabled()) {
                    ADD_FAILURE() << "Next is not usable on page " << w->PageIndex();
                    w->reject();
                    return;
                }
                w->BtnNextClick();
                Choose(*w);
            }
            EXPECT_TRUE(w->BtnNext->isEnabled());
            w->BtnNextClick();
        });
        poll->start(10);
        form->MnuFileOpenCDROMClick();
        delete poll;
        EXPECT_TRUE(*done);
        settle();
    }

    // Tracks 2 and 4 into files of their own, in a sub-folder or not.
    void importTracks2And4AsFiles(bool SubFolder)
    {
        import([SubFolder](TImportCDROMForm &W) {
            W.rbSelectTracks->setChecked(true);
            if (W.PageIndex() == TImportCDROMForm::tsSelectTrack || W.PageIndex() == TImportCDROMForm::tsOptions) {
                W.TrackCheckListBox->item(1)->setCheckState(Qt::Checked);
                W.TrackCheckListBox->item(3)->setCheckState(Qt::Checked);
                W.rbFileMode->setChecked(true);
                W.cbCreateSubDir->setChecked(SubFolder);
            }
        });
    }

    SimulatedCdBus Bus;
    ScopedCdBus BusScope{Bus};
    std::shared_ptr<SimulatedCdDrive> Drive;
    klstest::HttpTestServer Server;
    QByteArray Id;
    QList<QByteArray> TrackBytes;
    QStringList Names;
};

// The command is enabled while a document could be loaded.
TEST_F(CDImport, TheCommandIsEnabledWhenADocumentMayBeLoaded)
{
    start();
    EXPECT_TRUE(form->BtnAudioCD->isEnabled());
    EXPECT_TRUE(form->Item(QStringLiteral("MnuFileOpenCDROM"))->isEnabled());
}

// Every track in an editor of its own: the samples of the disc bit for bit,
// named from the server's titles and tagged; a title of "/" or ".." makes
// no path.
TEST_F(CDImport, TracksOpenInEditorsWithTheDiscsSamplesAndNames)
{
    start();
    import([](TImportCDROMForm &W) {
        W.rbSelectAllTracks->setChecked(true);
        W.rbEditMode->setChecked(true);
    });
    ASSERT_EQ(Names.size(), 5);
    EXPECT_TRUE(Names[0].endsWith(QStringLiteral("   01 The Band Opening"))) << Names[0].toStdString();
    EXPECT_TRUE(Names[0].startsWith(QStringLiteral("00:00:00   00:00:01   "))) << Names[0].toStdString();
    const QString expected[5] = {"01 The Band Opening.wav", "02 Guest Singer Duet Part 1.wav",
                                 "03 The Band ACDC Cover.wav", "04 The Band Encore.wav", "05 The Band Finale.wav"};
    int found = 0;
    for (int slot = 0; slot < TMainForm::SlotCount; ++slot) {
        TWav &wav = form->Documents->Wavs[size_t(slot)];
        if (!form->Editors[size_t(slot)] || wav.NumSamples <= 0)
            continue;
        const int t = found++;
        ASSERT_LT(t, 5);
        SCOPED_TRACE(t);
        EXPECT_EQ(wav.FileName, expected[t]);
        ASSERT_EQ(wav.NumSamples, Sectors[t] * 588);
        std::vector<TStereoFrame> got(size_t(wav.NumSamples));
        wav.Tmp->ReadFrames(0, wav.NumSamples, got.data());
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            int16_t s[2];
            std::memcpy(s, TrackBytes[t].constData() + i * 4, 4);
            differ += got[i].Left != s[0] / 32768.0f || got[i].Right != s[1] / 32768.0f;
        }
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(wav.ID3v2->Album(), QStringLiteral("Live Side"));
        EXPECT_EQ(wav.ID3v2->Track(), QString::number(t + 1));
        EXPECT_EQ(wav.ID3v1->Genre(), 17);
        EXPECT_EQ(wav.ID3v2->Year(), QStringLiteral("1977"));
    }
    EXPECT_EQ(found, 5);
    // The disc is kept in the local database under its id.
    QFile db(CfgFolder() + QStringLiteral("cddb.ini"));
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    EXPECT_TRUE(db.readAll().contains("[" + Id.toUpper() + "]"));
}

// Tracks 2 and 4 as files in a sub-folder named after the album: each file's
// data is the track's bytes; an album named ".." gives no folder outside.
TEST_F(CDImport, ChosenTracksBecomeFilesInsideTheChosenFolder)
{
    start();
    const QString folder = file(QStringLiteral("rips"));
    QDir().mkpath(folder);
    dialogs->answerFile(folder + QStringLiteral("/x.wav"), sfRiffPcm);
    importTracks2And4AsFiles(true);
    const QString sub = folder + QStringLiteral("/Live Side/");
    EXPECT_EQ(klstest::wavDataChunk(sub + QStringLiteral("02 Guest Singer Duet Part 1.wav")), TrackBytes[1]);
    EXPECT_EQ(klstest::wavDataChunk(sub + QStringLiteral("04 The Band Encore.wav")), TrackBytes[3]);
    EXPECT_EQ(QDir(sub).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Live Side"});
}

QList<kls::ScriptedDialogService::Asked> messageBoxes(const QList<kls::ScriptedDialogService::Asked> &Asked)
{
    QList<kls::ScriptedDialogService::Asked> boxes;
    for (const auto &q : Asked)
        if (q.kind == kls::ScriptedDialogService::Kind::MessageBox)
            boxes << q;
    return boxes;
}

// Each track file's progress window names the file and the number of
// tracks on the disc; cancelling a copy ends the import at once: no abort
// question, no error box, no question to go on and no further track.
TEST_F(CDImport, TrackFilesNameTheirCountAndACancelEndsTheImport)
{
    start();
    const QString caption = form->Text(QStringLiteral("ImportAudioCDROMTrackToFile"));
    const QString of = QLatin1Char(' ') + form->Text(QStringLiteral("of")) + QStringLiteral(" 5");
    QStringList captions;
    bool cancelTrack2 = false;
    auto *watch = new QTimer(form.get());
    QObject::connect(watch, &QTimer::timeout, watch, [&captions, &cancelTrack2] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<TProgressBarForm *>(w); p && p->isVisible()) {
                const QString text = p->CaptionLabel->text();
                if (!captions.contains(text))
                    captions << text;
                if (cancelTrack2 && text.contains(QStringLiteral("02 Guest")) && !p->Canceled())
                    p->BtnCancelClick();
            }
    });
    watch->start(0);

    const QString folder = file(QStringLiteral("rips"));
    QDir().mkpath(folder);
    dialogs->answerFile(folder + QStringLiteral("/x.wav"), sfRiffPcm);
    importTracks2And4AsFiles(false);
    EXPECT_TRUE(captions.contains(caption + QStringLiteral(" 02 Guest Singer Duet Part 1.wav") + of))
        << captions.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(captions.contains(caption + QStringLiteral(" 04 The Band Encore.wav") + of))
        << captions.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);

    const QString other = file(QStringLiteral("rips2"));
    QDir().mkpath(other);
    cancelTrack2 = true;
    const qsizetype before = dialogs->asked().size();
    dialogs->answer(kls::MsgResult::No); // the disc's entry stays in the local database
    dialogs->answerFile(other + QStringLiteral("/x.wav"), sfRiffPcm);
    importTracks2And4AsFiles(false);
    EXPECT_EQ(dialogs->pending(), 0);
    const auto boxes = messageBoxes(dialogs->asked().mid(before));
    ASSERT_EQ(boxes.size(), 1) << "only the disc's database question: " << boxes.last().Text.toStdString();
    EXPECT_TRUE(QDir(other).entryList(QDir::Files).isEmpty()) << "a track after the cancelled one was written";
}

// A track file that cannot be written (a folder stands under its name) is
// reported in one box: the target, a blank line and "ErrorFileSave", OK
// going on with the next track; the save's own error box does not come.
TEST_F(CDImport, ATrackFileThatCannotBeWrittenIsReportedOnce)
{
    start();
    const QString folder = file(QStringLiteral("rips"));
    const QString blocked = folder + QStringLiteral("/02 Guest Singer Duet Part 1.wav");
    QDir().mkpath(blocked);
    const QString caption = form->Text(QStringLiteral("ImportAudioCDROMTrackToFile"));
    dialogs->answerFile(folder + QStringLiteral("/x.wav"), sfRiffPcm);
    dialogs->answer(kls::MsgResult::Yes); // overwrite the existing name
    dialogs->answer(kls::MsgResult::Ok);  // go on after the failed track
    const qsizetype before = dialogs->asked().size();
    importTracks2And4AsFiles(false);
    EXPECT_EQ(dialogs->pending(), 0);
    const auto asked = messageBoxes(dialogs->asked().mid(before));
    ASSERT_EQ(asked.size(), 2) << (asked.isEmpty() ? std::string() : asked.last().Text.toStdString());
    EXPECT_EQ(asked[1].Text, blocked + QStringLiteral("\n\n") + form->Text(QStringLiteral("ErrorFileSave")));
    EXPECT_EQ(asked[1].Caption, caption);
    EXPECT_EQ(klstest::wavDataChunk(folder + QStringLiteral("/04 The Band Encore.wav")), TrackBytes[3]);
}

// The whole disc as one file: its data is every track's bytes in order.
TEST_F(CDImport, TheWholeDiscBecomesOneFile)
{
    start();
    const QString target = file(QStringLiteral("disc.wav"));
    dialogs->answerFile(target, sfRiffPcm);
    import([](TImportCDROMForm &W) {
        W.rbOneTrack->setChecked(true);
        W.rbSaveAsOneTrack->setChecked(true);
    });
    QByteArray all;
    for (const QByteArray &t : TrackBytes)
        all += t;
    EXPECT_EQ(klstest::wavDataChunk(target), all);
}

// The whole disc to play: the drive opens as the document and plays; the
// status bar knows the tracks' names.
TEST_F(CDImport, TheWholeDiscPlays)
{
    start();
    import([](TImportCDROMForm &W) {
        W.rbOneTrack->setChecked(true);
        W.rbPlaybackMode->setChecked(true);
    });
    const TWav &wav = form->Documents->ActiveWav();
    EXPECT_EQ(wav.FileName, QStringLiteral("CD1 KLSVEND SIM-CD"));
    int total = 0;
    for (const int s : Sectors)
        total += s;
    EXPECT_EQ(wav.NumSamples, total * 588);
    EXPECT_TRUE(form->CurrentCDLoader());
    EXPECT_TRUE(waitFor([this] { return form->Transport->Playing(); }));
    EXPECT_EQ(form->CDTrackNames[1], QStringLiteral("02 Guest Singer Duet Part 1"));
    form->StopAll();
    settle();
}

// Into the track processor: a session over the disc with its five tracks,
// their ranges, names and titles.
TEST_F(CDImport, TheTracksArriveInTheTrackProcessor)
{
    start();
    import([](TImportCDROMForm &W) {
        W.rbSelectAllTracks->setChecked(true);
        W.rbTrackProcessorMode->setChecked(true);
    });
    TWavEditor *editor = form->CurrentEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitFor([&] { return editor->TrackProcessor != nullptr; }));
    auto *tp = dynamic_cast<TTrackProcessorForm *>(editor->TrackProcessor);
    ASSERT_TRUE(tp);
    ASSERT_TRUE(waitFor([&] { return tp->TrackCount() == 5; }));
    EXPECT_TRUE(tp->CDImport);
    int start = 0;
    const char *titles[5] = {"Opening", "Duet: Part 1", "AC/DC Cover", "Encore", "Finale"};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const TTrackProcessorTrack *t = tp->Track(n);
        EXPECT_EQ(t->Start, start * 588);
        EXPECT_EQ(t->Stop, (start + Sectors[n - 1]) * 588 - 1);
        EXPECT_EQ(t->ID3v2->Title(), QLatin1String(titles[n - 1]));
        EXPECT_EQ(t->ID3v2->Album(), QStringLiteral("Live Side"));
        start += Sectors[n - 1];
    }
    EXPECT_EQ(tp->Track(3)->FileNameOut, QStringLiteral("03 The Band ACDC Cover"));
    const TWav &wav = form->Documents->ActiveWav();
    EXPECT_EQ(wav.FileName, QStringLiteral("CDROM: Live Side"));
    EXPECT_EQ(wav.NumSamples, start * 588);
}

// Cancelling the copy of the second track: its editor closes without a
// question (the document was never the user's), the first track stays open
// with its samples, and no further track is imported.
TEST_F(CDImport, ACancelledTrackClosesOnlyItsOwnEditor)
{
    start();
    // Track 2 crosses the first 65,536-frame mark of the disc, where the copy
    // looks at its progress window.
    auto *cancel = new QTimer(form.get());
    QObject::connect(cancel, &QTimer::timeout, cancel, [cancel] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<TProgressBarForm *>(w); p && p->isVisible()
                && p->CaptionLabel->text().contains(QStringLiteral(" 2 "))) {
                p->BtnCancelClick();
                cancel->stop();
            }
    });
    cancel->start(1);
    import([](TImportCDROMForm &W) {
        W.rbSelectAllTracks->setChecked(true);
        W.rbEditMode->setChecked(true);
    });
    settle();
    QStringList open;
    for (int slot = 0; slot < TMainForm::SlotCount; ++slot)
        if (form->Editors[size_t(slot)])
            open << form->Documents->Wavs[size_t(slot)].FileName;
    EXPECT_EQ(open, QStringList{QStringLiteral("01 The Band Opening.wav")});
    EXPECT_EQ(dialogs->pending(), 0);
}

// Existing targets: the question names them; No writes nothing.
TEST_F(CDImport, RefusingToOverwriteWritesNoTrack)
{
    start();
    const QString folder = file(QStringLiteral("rips"));
    QDir().mkpath(folder);
    const QString existing = folder + QStringLiteral("/04 The Band Encore.wav");
    writeFile(QStringLiteral("rips/04 The Band Encore.wav"), "old");
    dialogs->answerFile(folder + QStringLiteral("/x.wav"), sfRiffPcm);
    dialogs->answer(kls::MsgResult::No);
    importTracks2And4AsFiles(false);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("04 The Band Encore.wav")});
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

// The whole disc to play while editors are open: the question decides.
// Cancel leaves everything; Yes opens the disc in edit mode without
// playing; No leaves edit mode first, then the disc plays.
TEST_F(CDImport, PlayingTheWholeDiscInEditModeAsksFirst)
{
    const struct {
        kls::MsgResult Answer;
        bool Opened, EditMode, Plays;
    } cases[] = {
        {kls::MsgResult::Cancel, false, true, false},
        {kls::MsgResult::Yes, true, true, false},
        {kls::MsgResult::No, true, false, true},
    };
    start();
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Answer));
        if (!form->Session->State.EditMode) {
            form->BtnEdit->SetDown(true);
            form->BtnEditClick();
            settle();
        }
        ASSERT_TRUE(form->Session->State.EditMode);
        // The disc's entry is stored anew each time, without the question
        // whether to replace it.
        QFile::remove(CfgFolder() + QStringLiteral("cddb.ini"));
        dialogs->answer(c.Answer);
        import([](TImportCDROMForm &W) {
            W.rbOneTrack->setChecked(true);
            W.rbPlaybackMode->setChecked(true);
        });
        ASSERT_FALSE(dialogs->asked().isEmpty());
        EXPECT_EQ(dialogs->asked().last().Text, form->Text(QStringLiteral("WarnEditCDROMOneTrack")));
        EXPECT_EQ(dialogs->asked().last().DefaultButton, 1) << "No";
        EXPECT_EQ(form->Documents->ActiveWav().FileName == QStringLiteral("CD1 KLSVEND SIM-CD"), c.Opened);
        EXPECT_EQ(form->Session->State.EditMode, c.EditMode);
        if (c.Plays)
            EXPECT_TRUE(waitFor([this] { return form->Transport->Playing(); }));
        else
            EXPECT_FALSE(form->Transport->Playing());
        form->StopAll();
        settle();
    }
}

} // namespace
