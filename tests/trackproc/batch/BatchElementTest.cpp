// A batch file's settings page over real recordings made by sox: its
// session entry written and read back (the ini text against hand-written
// keys), its track-scan states driven by real scans (waited on), the
// "apply to all files" commands over three pages, the title import through
// the lookup window and the copy of song information; the page in German
// and English with every text fitting.
#include "trackproc/batch/forms/KlsTrackProcessorBatchApplySettings.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCopySongInfo.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElement.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchNoTracksForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchScanForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchTemplateForm.h"
#include "filters/forms/framework/KlsFilter.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchTrack.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormEdit.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormZoom.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchLookup.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchProcessParams.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"
#include "trackproc/forms/KlsTrackProcessorBatchLookupLink.h"
#include "trackproc/forms/KlsTrackProcessorCDDB.h"

#include "BatchTestFiles.h"
#include "editor/forms/KlsEditorTrackAssistent.h"
#include "ControlTestSupport.h"
#include "devices/core/WavType.h"
#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"
#include "support/ScriptedDialogs.h"
#include "support/SoxSynth.h"
#include "support/TestSupport.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class BatchElement : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitKlsCfg(klstest::programFile());
        cfg = std::make_unique<TTrackProcessorBatchCfg>(folder.file("klarisonic.ini"), "Trackprocessor.BatchWizard");
        cfg->SavePath = folder.path();
        texts = Texts(1);
    }
    void TearDown() override
    {
        SetBatchLookupRunner(nullptr);
        InitKlsCfg();
    }

    static std::unique_ptr<TTxtRsc> Texts(int Language)
    {
        auto t = std::make_unique<TTxtRsc>();
        t->SetLanguage(Language);
        t->SetFileName(ProgramFolder() + "klstrackprocessorbatchwizard.txr");
        t->Load();
        return t;
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // Ten seconds of a tone at 44.1 kHz, stereo.
    QString ToneFile()
    {
        const QString file = folder.file("tone.wav");
        if (!QFile::exists(file)) {
            EXPECT_TRUE(batchtest::Sox({"-n", "-r", "44100", "-c", "2", "-b", "16", file, "synth", "10", "sine", "440",
                                        "vol", "0.3"}));
        }
        return file;
    }

    // 1 s of -70 dB noise, then tones of Seconds each, each followed by 2 s
    // of noise; the tones' first and last frames.
    QString Recording(const QString &Name, const std::vector<int> &Seconds,
                      std::vector<std::pair<int64_t, int64_t>> *Tones = nullptr)
    {
        const int rate = 22050;
        std::vector<float> samples;
        const auto append = [&](const QStringList &Arguments) {
            const std::vector<float> part = klstest::soxSynth(rate, 1, Arguments);
            samples.insert(samples.end(), part.begin(), part.end());
        };
        append({"1", "whitenoise", "vol", "-70dB"});
        for (int s : Seconds) {
            const int64_t first = int64_t(samples.size());
            append({QString::number(s), "sine", "550", "vol", "0.3"});
            if (Tones)
                Tones->push_back({first, int64_t(samples.size()) - 1});
            append({"2", "whitenoise", "vol", "-70dB"});
        }
        const QString file = folder.file(Name);
        EXPECT_TRUE(batchtest::WriteWav(file, rate, 1, samples));
        return file;
    }

    // A page bound to File with questions and errors recorded (questions
    // answered by Answer).
    std::unique_ptr<TTrackProcessorBatchElement> Page(const QString &File, int Id = 12345)
    {
        auto page = std::make_unique<TTrackProcessorBatchElement>();
        page->OnQuestion = [this](const QString &Caption, const QString &) {
            questions << Caption;
            return answer;
        };
        page->OnError = [this](const QString &Caption, const QString &Text) { errors << Caption + "|" + Text; };
        page->Bind(nullptr, texts.get(), File, Id, cfg.get());
        page->resize(900, 620);
        return page;
    }

    // The no-tracks panel's choice, as the user clicks it.
    static void Choose(TTrackProcessorBatchElement &Page, QRadioButton *TTrackProcessorBatchNoTracksForm::*Mode,
                       int Count, bool WholeFileOnFail)
    {
        TTrackProcessorBatchNoTracksForm *form = Page.NoTracksForm();
        ASSERT_NE(form, nullptr);
        (form->*Mode)->click();
        form->sedNumTracks->setValue(Count);
        (WholeFileOnFail ? form->rbFailTrack1 : form->rbFailApply)->click();
        form->BtnContinue->click();
        settle();
    }

    // A shown page of the tone file with Count tracks set by hand.
    std::unique_ptr<TTrackProcessorBatchElement> PageWithTracks(int Count)
    {
        auto page = Page(ToneFile());
        page->show();
        settle();
        Choose(*page, &TTrackProcessorBatchNoTracksForm::rbFixHand, Count, false);
        EXPECT_EQ(page->NumTracks(), Count);
        return page;
    }

    static std::pair<int32_t, int32_t> Marks(TTrackProcessorBatchElement &Page, int Index)
    {
        const TTrackProcessorTrackData &d = Page.Track(Index)->SongInfo().TrackData();
        return {d.Start, d.Stop};
    }

    klstest::TempFolder folder;
    std::unique_ptr<TTrackProcessorBatchCfg> cfg;
    std::unique_ptr<TTxtRsc> texts;
    QStringList questions, errors;
    bool answer = true;
};

QStringList SectionLines(const QString &File, const QString &Section)
{
    QStringList out;
    bool in = false;
    for (QString line : QString::fromUtf8(klstest::readAll(File)).split('\n')) {
        line = line.trimmed();
        if (line.startsWith('['))
            in = line == "[" + Section + "]";
        else if (in && !line.isEmpty())
            out << line;
    }
    return out;
}

} // namespace

TEST_F(BatchElement, SessionEntryWrittenAndReadBack)
{
    const QString file = ToneFile();
    auto a = Page(file);
    ASSERT_TRUE(a->FileLoadOk());
    EXPECT_EQ(a->SampleRate(), 44100);
    EXPECT_EQ(a->FrameCount(), 441000);
    a->show();
    settle();
    // Three tracks set by hand: spread evenly over the file.
    Choose(*a, &TTrackProcessorBatchNoTracksForm::rbFixHand, 3, false);
    ASSERT_EQ(a->NumTracks(), 3);
    EXPECT_EQ(a->ScanMode(), 8);
    EXPECT_EQ(a->FixedNumTracks(), 3);
    EXPECT_EQ(Marks(*a, 0), std::make_pair(0, 146999));
    EXPECT_EQ(Marks(*a, 2), std::make_pair(294000, 440999));
    // First number 1 -> 5 renames the tracks and moves the next import.
    a->sedFirstTrackNumber->setValue(5);
    EXPECT_EQ(a->TrackListBox->item(0)->text(), "Track 05");
    EXPECT_EQ(a->TrackListBox->item(2)->text(), "Track 07");
    EXPECT_EQ(a->NextLookupTrack(), 5);
    a->Track(1)->edTitle->setText("Second");
    a->Track(1)->edArtist->setText("Band");
    a->coboxSpeed->setCurrentIndex(1);
    a->sedSpeedUserDestination->setValue(33075);
    EXPECT_NEAR(a->SpeedRatio(), 44100.0 / 33075.0, 1e-9);
    // Played at 33075 Hz the ten seconds last 7.5.
    EXPECT_TRUE(a->FileInfo().contains("(corrected = 00:07)")) << a->FileInfo().toStdString();
    a->cbResample->setChecked(true);
    a->coBoxResampleFrequency->setCurrentText("48000");
    a->coboxResampleBits->setCurrentText("24");
    a->cbResampleStereo->setChecked(false);
    a->coboxAudioFormat->setCurrentIndex(1);
    a->edTargetDir->setText("  " + folder.path() + "out/  ");

    const QString ktb = folder.file("session.ktb");
    {
        TIniFile ini(ktb);
        a->WriteEntry(ini);
    }
    EXPECT_EQ(SectionLines(ktb, "12345"),
              (QStringList{"FileName=" + file, "NumTracks=3", "FirstTrack=5", "TrackScanMode=8", "TrackScanFailMode=0",
                           "SpeedCorrection=1", "SpeedFrequency=33075", "ResampleFrequency=48000", "ResampleBits=24",
                           "ResampleStereo=0", "AudioFormat=1", "Path=" + folder.path() + "out/",
                           "FilterTemplate=(default)"}));
    EXPECT_EQ(SectionLines(ktb, "12345.5"), (QStringList{"Start=0", "Stop=146999", "FileName=%N %A - %T"}));
    EXPECT_EQ(SectionLines(ktb, "12345.6"),
              (QStringList{"Start=147000", "Stop=293999", "FileName=%N %A - %T", "Title=Second", "Artist=Band"}));
    EXPECT_TRUE(SectionLines(ktb, "12345.FilterTemplate").isEmpty());

    // A page made for a session entry, never shown, reads it back.
    auto b = Page(QString(), 99999);
    EXPECT_FALSE(b->FileLoadOk());
    {
        TIniFile ini(ktb);
        b->ReadEntry(ini, 12345);
    }
    EXPECT_EQ(b->SessionID(), 12345);
    EXPECT_TRUE(b->FileLoadOk());
    EXPECT_EQ(b->FileName(), file);
    EXPECT_EQ(b->NumTracks(), 3);
    EXPECT_EQ(b->FirstTrack(), 5);
    EXPECT_EQ(b->ScanMode(), 8);
    EXPECT_EQ(b->FixedNumTracks(), 3);
    EXPECT_EQ(b->coboxSpeed->currentIndex(), 1);
    EXPECT_EQ(b->GetSpeedTargetRate(), 33075);
    EXPECT_NEAR(b->SpeedRatio(), a->SpeedRatio(), 1e-9);
    EXPECT_TRUE(b->cbResample->isChecked());
    EXPECT_EQ(b->coBoxResampleFrequency->currentText(), "48000");
    EXPECT_EQ(b->coboxResampleBits->currentText(), "24");
    EXPECT_FALSE(b->cbResampleStereo->isChecked());
    EXPECT_EQ(b->coboxAudioFormat->currentIndex(), 1);
    EXPECT_EQ(b->TemplateChoice(), "(default)");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Marks(*b, i), Marks(*a, i)) << i;
    EXPECT_EQ(b->Track(1)->edTitle->text(), "Second");
    EXPECT_EQ(b->TrackListBox->item(1)->text(), "Track 06");
    EXPECT_EQ(b->WaveFormData()->Loader, nullptr); // not needed while hidden
    // Shown for the first time, the controls keep what was read.
    b->show();
    settle();
    EXPECT_EQ(b->coboxSpeed->currentIndex(), 1);
    EXPECT_EQ(b->coBoxResampleFrequency->currentText(), "48000");
    EXPECT_EQ(b->TemplateChoice(), "(default)");

    // The file's own chain: read into the page and written back as it was;
    // a template name in another case is found.
    const QString hand = folder.file("hand.ktb");
    klstest::writeAll(hand, ("[7]\nFileName=" + file + "\nNumTracks=0\nFilterTemplate=(user)\n"
                             "[7.FilterTemplate]\nNumFilter=1\nFilter01=fiNoiseGate\n")
                                .toUtf8());
    auto c = Page(QString(), 5);
    {
        TIniFile ini(hand);
        c->ReadEntry(ini, 7);
    }
    EXPECT_EQ(c->NumTracks(), 0);
    EXPECT_EQ(c->ScanMode(), 0);
    EXPECT_EQ(c->TemplateChoice(), "(user)");
    ASSERT_NE(c->PrivateTemplate(), nullptr);
    {
        TIniFile ini(hand);
        ini.EraseSection("7.FilterTemplate");
        c->WriteEntry(ini);
    }
    EXPECT_EQ(SectionLines(hand, "7.FilterTemplate"), (QStringList{"NumFilter=1", "Filter01=fiNoiseGate"}));
    EXPECT_TRUE(SectionLines(hand, "7").contains("FilterTemplate=(user)"));
    EXPECT_FALSE(SectionLines(hand, "7").join(',').contains("Speed"));
    EXPECT_FALSE(SectionLines(hand, "7").join(',').contains("Resample"));

    // A file that is not there: the reason on the page, no tracks.
    auto d = Page(folder.file("missing.wav"));
    EXPECT_FALSE(d->FileLoadOk());
    EXPECT_EQ(d->FileInfo(), texts->GetText("ErrFileNotFound"));
    EXPECT_FALSE(d->MainPanel->isEnabled());
}

TEST_F(BatchElement, TrackCountChangesAskOnlyWhereTheyMust)
{
    auto page = Page(ToneFile());
    page->show();
    settle();
    Choose(*page, &TTrackProcessorBatchNoTracksForm::rbFixAuto, 4, false);
    ASSERT_EQ(page->NumTracks(), 4);
    EXPECT_EQ(page->ScanMode(), 2);
    // Deleting by hand sets the fixed count without a question.
    page->DeleteTrack(1);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(page->NumTracks(), 3);
    EXPECT_EQ(page->FixedNumTracks(), 3);
    EXPECT_EQ(page->TrackListBox->item(1)->text(), "Track 02");
    // Another count asks first; No leaves everything.
    answer = false;
    page->SetNumTracks(5);
    EXPECT_EQ(questions, QStringList{texts->GetText("MsgBoxCaptionChangeNumTracks")});
    EXPECT_EQ(page->NumTracks(), 3);
    answer = true;
    page->SetNumTracks(5);
    EXPECT_EQ(page->NumTracks(), 5);
    EXPECT_EQ(page->FixedNumTracks(), 5);
    // One track over the whole file.
    page->SetWholeFileTrack();
    EXPECT_EQ(page->NumTracks(), 1);
    EXPECT_EQ(page->ScanMode(), 8);
    EXPECT_EQ(Marks(*page, 0), std::make_pair(0, 440999));
    // Emptied: no scan state, the panel back.
    page->SetNumTracks(0);
    EXPECT_EQ(page->ScanMode(), 0);
    EXPECT_NE(page->NoTracksForm(), nullptr);
    // "one track" on the panel: scanned, one track over the file.
    Choose(*page, &TTrackProcessorBatchNoTracksForm::rbTrack1, 1, false);
    EXPECT_EQ(page->ScanMode(), 9);
    ASSERT_EQ(page->NumTracks(), 1);
    EXPECT_EQ(Marks(*page, 0), std::make_pair(0, 440999));
}

// Deleting the track under the zoom window's cursor through its track
// assistant removes that track's mark too: the tracks after it keep their
// own ranges, and the list, the marks and the song information agree.
TEST_F(BatchElement, DeletingATrackInTheAssistantRemovesItsMark)
{
    auto page = PageWithTracks(3);
    ASSERT_NE(page->Editor(), nullptr);
    TTrackProcessorBatchWaveFormZoom *zoom = page->Editor()->Zoom();
    ASSERT_NE(zoom, nullptr);
    const auto first = Marks(*page, 0), third = Marks(*page, 2);
    ASSERT_LT(first.second, third.first);
    zoom->SetCursor((Marks(*page, 1).first + Marks(*page, 1).second) / 2, false);
    zoom->AssistantCommand(tacDelete, 0);
    settle();
    ASSERT_EQ(page->NumTracks(), 2);
    EXPECT_EQ(page->Editor()->TrackCount(), 2);
    EXPECT_EQ(Marks(*page, 0), first);
    EXPECT_EQ(Marks(*page, 1), third);
    ASSERT_EQ(zoom->Marks.Marks.size(), 2u);
    EXPECT_EQ(zoom->Marks.Marks[1].Start, third.first);
    EXPECT_EQ(zoom->Marks.Marks[1].End, third.second);
    EXPECT_TRUE(questions.isEmpty());
}

// Deleting a track from the list selects the entry that takes its place,
// in the list and in the track assistant, and leaves the play cursor where
// it stood.
TEST_F(BatchElement, DeletingATrackSelectsTheNextAndLeavesTheCursor)
{
    auto page = PageWithTracks(3);
    TTrackProcessorBatchWaveFormEditor *editor = page->Editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->Zoom(), nullptr);
    editor->MoveCursor(1000, false);
    page->TrackListBox->setCurrentRow(1);
    page->TrackListBoxClick();
    editor->MoveCursor(1000, false);
    page->DeleteTrack(1);
    settle();
    ASSERT_EQ(page->NumTracks(), 2);
    EXPECT_EQ(page->TrackListBox->currentRow(), 1);
    EXPECT_EQ(editor->Zoom()->Assistant->ListBox->currentRow(), 1);
    EXPECT_EQ(editor->Cursor(), 1000);
}

// The target folder is chosen in the suite's save dialog, as a folder:
// its title, the typed folder to start in and the marker in the name box;
// the chosen folder goes into the edit and the session folder and heads the
// folder history. Cancel changes nothing.
TEST_F(BatchElement, TheTargetFolderIsChosenInTheSaveDialogAndRemembered)
{
    auto page = Page(ToneFile());
    page->show();
    settle();
    const QString start = folder.file("start"), chosen = folder.file("chosen");
    ASSERT_TRUE(QDir().mkpath(start));
    ASSERT_TRUE(QDir().mkpath(chosen));
    page->edTargetDir->setText(start);
    klstest::ScriptedDialogs dialogs;
    // A dialog that does not ask through the service waits for a person:
    // closed at once, it counts as no answer taken.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    closer.start(50);
    const QString title = texts->GetText("SelectTargetDirectory");
    ASSERT_FALSE(title.isEmpty());

    dialogs.answerFile(QString());
    page->BtnTargetDirClick();
    EXPECT_EQ(page->edTargetDir->text(), start);
    dialogs.answerFile(chosen + "/---" + title + "---");
    page->BtnTargetDirClick();
    closer.stop();
    ASSERT_EQ(dialogs.asked().size(), 2);
    const auto q = dialogs.asked().back();
    EXPECT_EQ(q.kind, kls::ScriptedDialogService::Kind::SaveFile);
    EXPECT_EQ(q.Caption, title);
    EXPECT_EQ(QDir(q.Folder), QDir(start));
    EXPECT_EQ(q.FileName, "---" + title + "---");
    EXPECT_EQ(page->edTargetDir->text(), chosen + "/");
    EXPECT_EQ(cfg->SessionFolder, chosen + "/");
    QStringList history;
    ReadPathHistory(history);
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(QDir(history.first()), QDir(chosen));
}

// A count chosen on the no-tracks panel spreads the marks evenly and puts
// the play cursor on the first track's start.
TEST_F(BatchElement, AChosenCountSpreadsTheMarksAndGoesToTheFirst)
{
    auto page = Page(ToneFile());
    page->show();
    settle();
    ASSERT_NE(page->Editor(), nullptr);
    page->Editor()->MoveCursor(5000, false);
    Choose(*page, &TTrackProcessorBatchNoTracksForm::rbFixHand, 3, false);
    ASSERT_EQ(page->NumTracks(), 3);
    EXPECT_EQ(Marks(*page, 0), std::make_pair(0, 146999));
    EXPECT_EQ(Marks(*page, 1), std::make_pair(147000, 293999));
    EXPECT_EQ(Marks(*page, 2), std::make_pair(294000, 440999));
    EXPECT_EQ(page->Editor()->Cursor(), 0);
}

// The overview's cursor line blinks between blue and the background; a
// full repaint starts the blink again with blue.
TEST_F(BatchElement, AFullRepaintShowsTheCursorBlue)
{
    auto page = PageWithTracks(2);
    TTrackProcessorBatchWaveFormEditor *editor = page->Editor();
    ASSERT_NE(editor, nullptr);
    page->WaveFormCursorTimer->stop();
    const int32_t frame = 441000 * 3 / 10;
    editor->MoveCursor(frame, false);
    const int x = int(std::lround(double(page->WaveFormPaintBox->width()) * frame / 441000));
    const auto cursor = [&] { return page->WaveFormPaintBox->grab().toImage().pixelColor(x, 2); };
    EXPECT_EQ(cursor(), QColor(Qt::blue));
    page->WaveFormCursorTimerTimer();
    EXPECT_EQ(cursor(), QColor(Qt::blue)) << "a full repaint after the blink's dark phase";
}

TEST_F(BatchElement, ScanStatesFollowRealScans)
{
    std::vector<std::pair<int64_t, int64_t>> tones;
    const QString file = Recording("three.wav", {3, 4, 2}, &tones);
    const QString silent = Recording("silent.wav", {});
    struct Case {
        const char *Name;
        QString File;
        QRadioButton *TTrackProcessorBatchNoTracksForm::*Mode;
        int Count;
        bool WholeFileOnFail;
        int ModeAfter;
        int TracksAfter;
        bool Corrected;
    };
    const Case cases[] = {
        {"unknown count", file, &TTrackProcessorBatchNoTracksForm::rbUnknown, 0, false, 9, 3, false},
        {"fixed count met", file, &TTrackProcessorBatchNoTracksForm::rbFixAuto, 3, true, 9, 3, false},
        {"fixed count missed: whole file", file, &TTrackProcessorBatchNoTracksForm::rbFixAuto, 4, true, 8, 1, true},
        {"fixed count missed: kept", file, &TTrackProcessorBatchNoTracksForm::rbFixAuto, 5, false, 9, 3, true},
        {"nothing found", silent, &TTrackProcessorBatchNoTracksForm::rbUnknown, 0, false, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto page = Page(c.File);
        page->show();
        settle();
        Choose(*page, c.Mode, c.Count, c.WholeFileOnFail);
        ASSERT_TRUE(page->ScanModeAdjusted());
        ASSERT_NE(page->Editor(), nullptr);
        // The scan window with settings for these recordings.
        page->MnuTrackScanZoomClick();
        auto *scan = dynamic_cast<TTrackProcessorBatchScanForm *>(page->ScanWindow());
        ASSERT_NE(scan, nullptr);
        scan->sedPause->setValue(1000);
        scan->sedMinTrackLen->setValue(1);
        scan->sedTrigger->setValue(-50);
        scan->cbTriggerLevelAuto->setChecked(false);
        bool done = false, corrected = false;
        page->OnScanDone = [&](QObject *) { done = true; };
        page->OnNumTracksCorrected = [&](QObject *) { corrected = true; };
        page->StartBatchScan();
        EXPECT_TRUE(page->BatchScan());
        QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
        EXPECT_FALSE(page->BatchScan());
        EXPECT_EQ(page->ScanMode(), c.ModeAfter);
        EXPECT_EQ(page->NumTracks(), c.TracksAfter);
        EXPECT_EQ(corrected, c.Corrected);
        EXPECT_TRUE(questions.isEmpty()) << questions.join(',').toStdString();
        if (c.TracksAfter == 3) {
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                const auto m = Marks(*page, i);
                EXPECT_LE(m.first, tones[size_t(i)].first);
                EXPECT_GE(m.second, tones[size_t(i)].second);
                if (i > 0) {
                    EXPECT_GT(m.first, tones[size_t(i - 1)].second);
                }
            }
        } else if (c.TracksAfter == 1) {
            EXPECT_EQ(Marks(*page, 0), std::make_pair(0, page->FrameCount() - 1));
        } else {
            EXPECT_NE(page->NoTracksForm(), nullptr);
        }
        // Closing the page while nothing runs frees the loader with it.
        page.reset();
    }
}

TEST_F(BatchElement, ApplyToAllFilesSetsEveryOtherPage)
{
    const QString file = ToneFile();
    std::vector<std::unique_ptr<TTrackProcessorBatchElement>> pages;
    for (int i = 0; i < 3; ++i)
        pages.push_back(Page(file, 10000 + i));
    const auto list = [&pages] {
        std::vector<TTrackProcessorBatchElement *> out;
        for (auto &p : pages)
            out.push_back(p.get());
        return out;
    };
    for (auto &p : pages)
        p->SetPages(list);
    TTrackProcessorBatchElement &b = *pages[1];
    b.cbResample->setChecked(true);
    b.coBoxResampleFrequency->setCurrentText("96000");
    b.coboxResampleBits->setCurrentText("32");
    b.cbResampleStereo->setChecked(false);
    b.edTargetDir->setText("/music/out/");
    b.coboxAudioFormat->setCurrentIndex(1);
    b.coboxFilterTemplate->setCurrentIndex(0);

    const auto confirm = [&b](bool Ok) {
        TApplySettingsForm *bubble = b.ApplySettingsBubble();
        ASSERT_NE(bubble, nullptr);
        (Ok ? bubble->Button1 : bubble->Button2)->click();
        settle();
    };
    // Cancel changes nothing.
    b.ApplyTargetDirToAllFilesClick();
    confirm(false);
    EXPECT_EQ(pages[0]->edTargetDir->text(), folder.path());

    b.ApplyResampleSettingsToAllFilesClick();
    confirm(true);
    b.ApplyTargetDirToAllFilesClick();
    confirm(true);
    b.ApplyOutputFormatToAllFilesClick();
    confirm(true);
    b.ApplyFiltersToAllFilesClick();
    confirm(true);
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        TTrackProcessorBatchElement &p = *pages[size_t(i)];
        EXPECT_TRUE(p.cbResample->isChecked());
        EXPECT_TRUE(p.ResamplePanel->isVisibleTo(&p));
        EXPECT_EQ(p.coBoxResampleFrequency->currentText(), "96000");
        EXPECT_EQ(p.coboxResampleBits->currentText(), "32");
        EXPECT_FALSE(p.cbResampleStereo->isChecked());
        EXPECT_EQ(p.edTargetDir->text(), "/music/out/");
        EXPECT_EQ(p.coboxAudioFormat->currentIndex(), 1);
        EXPECT_EQ(p.TemplateChoice(), "(none)");
    }
}

TEST_F(BatchElement, TitlesFromTheLookupWindow)
{
    auto page = PageWithTracks(3);
    ASSERT_EQ(page->NumTracks(), 3);

    // Five entries ticked, no lengths: the list grows to five, the two new
    // tracks share the end of the file with the former last.
    TBatchLookupRequest asked;
    QString shownTemplate;
    SetBatchLookupRunner([&](QObject *Owner, const TBatchLookupRequest &Request, TBatchLookupResult &Result) {
        asked = Request;
        return RunBatchLookupForm(Owner, Request, Result, [&shownTemplate](TKlsTrkProCDDBForm &Form) {
            shownTemplate = Form.edFileNameGenerator->text();
            Form.FirstTrackNumber = 1;
            Form.TrackCount = 6;
            for (int i = 0; i < 6; ++i) {
                Form.Tracks[i].Selected = i != 2;
                Form.Tracks[i].Title = QStringLiteral("Song %1").arg(i + 1);
                Form.Tracks[i].FileName = QStringLiteral("%N %T");
                Form.Tracks[i].LengthMs = 0;
            }
            Form.Album = "Album";
            Form.Artist = "Artist";
            Form.Genre = "Jazz";
            Form.GeneratorEnabled = true;
            Form.done(QDialog::Accepted);
        });
    });
    page->BtnSongInfoCDDBClick();
    // The batch's template, without the album; a later lookup window starts
    // with it too.
    EXPECT_EQ(shownTemplate, "%N %A - %T");
    {
        TKlsTrkProCDDBForm later;
        EXPECT_EQ(later.edFileNameGenerator->text(), "%N %A - %T");
    }
    EXPECT_EQ(asked.TrackCount, 3);
    EXPECT_EQ(asked.FirstTrackNumber, 1);
    EXPECT_FALSE(asked.UseLastResult);
    ASSERT_EQ(page->NumTracks(), 5);
    EXPECT_EQ(page->NextLookupTrack(), 6);
    EXPECT_TRUE(page->LookupUsed());
    // The count set by hand grows only after a Yes.
    EXPECT_EQ(questions, QStringList{texts->GetText("MsgBoxCaptionChangeNumTracks")});
    const char *titles[] = {"Song 1", "Song 2", "Song 4", "Song 5", "Song 6"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page->Track(i)->edTitle->text(), titles[i]);
        EXPECT_EQ(page->Track(i)->edAlbum->text(), "Album");
        EXPECT_EQ(page->Track(i)->coboxGenre->currentText(), "Jazz");
        EXPECT_EQ(page->Track(i)->edFileName->text(), "%N %T");
        EXPECT_EQ(page->Track(i)->SongInfo().TrackNumber(), i + 1);
    }
    EXPECT_EQ(page->Track(2)->SongInfo().FileName(), "03 Song 4");
    // d = (440999 - 294000) div 3 = 48999; the rest of 98001 frames in two.
    EXPECT_EQ(Marks(*page, 2), std::make_pair(294000, 342998));
    EXPECT_EQ(Marks(*page, 3), std::make_pair(342999, 391999));
    EXPECT_EQ(Marks(*page, 4), std::make_pair(392000, 440999));

    // Lengths that add up to more than the file: the second track is cut at
    // the last frame, the third cannot be reached; Yes places the marks.
    TBatchLookupResult lengths;
    lengths.FirstTrackNumber = 1;
    lengths.Entries = {{true, "One", 4000, ""}, {true, "Two", 8000, ""}};
    lengths.GeneratorEnabled = false;
    page->SetNumTracks(3);
    questions.clear();
    page->ImportLookupResult(lengths);
    EXPECT_EQ(page->NumTracks(), 3);
    EXPECT_EQ(questions, QStringList{texts->GetText("InternetCDDBQuery")});
    EXPECT_EQ(page->Track(0)->edComment->text(), "00:04");
    // 4 s are 176400 frames.
    EXPECT_EQ(Marks(*page, 0), std::make_pair(0, 176399));
    // Cut at the end, then shortened for the third (d = 264599 div 2).
    EXPECT_EQ(Marks(*page, 1), std::make_pair(176400, 308698));
    EXPECT_EQ(Marks(*page, 2), std::make_pair(308699, 440999));
    const QString message =
        texts->GetText("ErrorTrackMarkerOutOfRange") + "\n\n" + texts->GetText("InfoTrackMarkerOutOfRangeCorrect");
    EXPECT_EQ(errors, (QStringList{"Track 2|" + message, "Track 2|" + message}));
    EXPECT_EQ(page->NextLookupTrack(), 3);

    // A lookup that starts before the file's first track is refused and
    // changes nothing.
    errors.clear();
    page->sedFirstTrackNumber->setValue(5);
    lengths.FirstTrackNumber = 3;
    lengths.Entries = {{true, "Early", 0, ""}};
    page->ImportLookupResult(lengths);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("track 3") && errors[0].contains("track 5")) << errors[0].toStdString();
    EXPECT_EQ(page->Track(0)->edTitle->text(), "One");
    EXPECT_EQ(page->NumTracks(), 3);
    EXPECT_EQ(page->NextLookupTrack(), 5);

    // Cancel in the lookup window changes nothing.
    SetBatchLookupRunner([](QObject *Owner, const TBatchLookupRequest &Request, TBatchLookupResult &Result) {
        return RunBatchLookupForm(Owner, Request, Result, [](TKlsTrkProCDDBForm &Form) { Form.reject(); });
    });
    page->BtnSongInfoCDDBClick();
    EXPECT_EQ(page->NumTracks(), 3);
    EXPECT_EQ(page->Track(1)->edTitle->text(), "Two");
}

// "(new template)" and Create: the template dialog asks for the new
// template's name at once (offering "noname"); OK stores the chain under
// that name, which the page then shows chosen.
TEST_F(BatchElement, NewTemplateIsNamedAndStored)
{
    auto page = Page(ToneFile());
    page->show();
    settle();
    const int fresh = page->coboxFilterTemplate->findText(texts->GetText("fitNew"));
    ASSERT_EQ(fresh, 3);
    page->coboxFilterTemplate->setCurrentIndex(fresh);
    ASSERT_TRUE(page->BtnFilterTemplate->isEnabled());
    EXPECT_EQ(page->BtnFilterTemplate->text(), texts->GetText("CreateTemplate"));

    klstest::ScriptedDialogs scripted;
    scripted.answerText(QStringLiteral("Tape"));
    bool okClicked = false;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *form = dynamic_cast<TTrackProcessorBatchTemplateForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        if (form->BtnOk->isEnabled() && form->GetTemplateName() == QStringLiteral("Tape")) {
            // Its chain: one filter the program offers.
            form->ChooseFilter = [] {
                QString category, name;
                GetFilterInfo(0, category, name);
                return name;
            };
            form->BtnAddFilter->click();
            okClicked = true;
            form->BtnOk->click();
        } else if (waited.elapsed() > 10000) {
            form->reject();
        }
    });
    poll.start(50);
    page->BtnFilterTemplateClick();
    poll.stop();
    ASSERT_TRUE(okClicked) << "the dialog never asked for the new template's name";
    const auto asked = scripted.asked();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].FileName, texts->GetText("noname")) << "the name offered";
    EXPECT_EQ(page->coboxFilterTemplate->currentText(), QStringLiteral("Tape"));
    const auto stored = BatchTemplates::List(*cfg->Ini);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Name, QStringLiteral("Tape"));
    TTrackProcessorBatchTemplate chain;
    chain.LoadFromIni(*cfg->Ini, BatchTemplates::SectionOf(stored[0].Number));
    QString category, name;
    GetFilterInfo(0, category, name);
    ASSERT_EQ(chain.Count(), 1) << "the chain built in the dialog is stored with the name";
    EXPECT_EQ(chain.Filters[0], FilterIdByName(name));
}

// The page and its template dialog read one text table: the user template
// chosen on the page opens in the dialog as that entry, not as an unknown
// name with no entry chosen (which would lose the chain on OK).
TEST_F(BatchElement, UserTemplateOpensInTheDialogAsItsEntry)
{
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        texts = Texts(language);
        auto page = Page(ToneFile());
        page->show();
        settle();
        const QString user = texts->GetText("fitUser");
        const int at = page->coboxFilterTemplate->findText(user);
        ASSERT_EQ(at, 2);
        page->coboxFilterTemplate->setCurrentIndex(at);
        ASSERT_TRUE(page->BtnFilterTemplate->isEnabled());

        bool seen = false;
        int index = -2;
        QString name;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *form = dynamic_cast<TTrackProcessorBatchTemplateForm *>(QApplication::activeModalWidget());
            if (!form || seen)
                return;
            seen = true;
            index = form->coBoxTemplate->currentIndex();
            name = form->GetTemplateName();
            form->reject();
        });
        poll.start(50);
        page->BtnFilterTemplateClick();
        poll.stop();
        ASSERT_TRUE(seen);
        EXPECT_EQ(index, 2);
        EXPECT_EQ(name, user);
    }
}

TEST_F(BatchElement, CopyWithOnlyTheGenreTicked)
{
    auto page = PageWithTracks(3);
    ASSERT_EQ(page->NumTracks(), 3);
    for (int i = 0; i < 3; ++i) {
        page->Track(i)->edTitle->setText(QStringLiteral("Title %1").arg(i));
        page->Track(i)->edArtist->setText(QStringLiteral("Artist %1").arg(i));
    }
    page->Track(0)->coboxGenre->setEditText("Blues");
    page->SelectTrack(0);
    EXPECT_TRUE(page->BtnCopySongInfo->isEnabled());
    QTimer::singleShot(0, page.get(), [&page] {
        TCopySongInfoDialog *dialog = page->CopySongInfoDialog();
        ASSERT_NE(dialog, nullptr);
        for (QCheckBox *box : {dialog->cbFileName, dialog->cbTitle, dialog->cbArtist, dialog->cbAlbum,
                               dialog->cbComment, dialog->cbYear})
            box->setChecked(false);
        dialog->cbGenre->setChecked(true);
        dialog->BtnOk->click();
    });
    page->BtnCopySongInfoClick();
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page->Track(i)->SongInfo().Fields().Genre, "Blues");
        EXPECT_EQ(page->Track(i)->coboxGenre->currentText(), "Blues");
        EXPECT_EQ(page->Track(i)->edTitle->text(), QStringLiteral("Title %1").arg(i));
        EXPECT_EQ(page->Track(i)->edArtist->text(), QStringLiteral("Artist %1").arg(i));
    }
}

TEST_F(BatchElement, PageInBothLanguages)
{
    struct Language {
        int Index;
        const char *Suffix;
        const char *Resample;
    };
    for (const Language &lang : {Language{0, "de", "Ausgabe umrechnen"}, Language{1, "en", "Resample output"}}) {
        SCOPED_TRACE(lang.Suffix);
        texts = Texts(lang.Index);
        auto page = Page(ToneFile());
        page->show();
        settle();
        Choose(*page, &TTrackProcessorBatchNoTracksForm::rbFixHand, 3, false);
        page->SelectTrack(1);
        page->Track(1)->edTitle->setText("Second");
        page->cbResample->setChecked(true);
        page->coboxSpeed->setCurrentIndex(2);
        // The overview drawn to its end.
        page->StartOverview();
        QTRY_VERIFY_WITH_TIMEOUT(!page->WaveForming(), 60000);
        page->RepaintWaveFormTimerTimer();
        settle();
        EXPECT_EQ(page->cbResample->text(), QString::fromUtf8(lang.Resample));
        EXPECT_EQ(page->coboxSpeed->itemText(2), "33,33 --> 45,00");
        EXPECT_FALSE(page->FileInfo().startsWith('?'));
        EXPECT_EQ(ctltest::textsThatDoNotFit(*page), QStringList());
        for (QLabel *label : page->findChildren<QLabel *>())
            EXPECT_FALSE(label->text().startsWith('#')) << label->text().toStdString();
        for (QPushButton *button : page->findChildren<QPushButton *>())
            EXPECT_FALSE(button->text().startsWith('#')) << button->text().toStdString();
        // The overview shows the tone: the middle row of the box is drawn,
        // its top row (the tone is at -10 dB) is not.
        const QImage shot = page->WaveFormPaintBox->grab().toImage();
        const QColor back = cfg->EditorColors.LeftBkColor;
        const int x = shot.width() / 4;
        EXPECT_NE(shot.pixelColor(x, shot.height() / 2), back);
        EXPECT_TRUE(ctltest::savePicture(*page, QStringLiteral("trackproc-batch-page-%1.png").arg(lang.Suffix)));
    }
}

TEST_F(BatchElement, ProcessStepHandsTheFileOverWithItsSettings)
{
    auto page = PageWithTracks(2);
    ASSERT_EQ(page->NumTracks(), 2);
    page->Track(0)->edTitle->setText("First");
    page->coboxFilterTemplate->setCurrentIndex(0);
    page->cbResample->setChecked(true);
    page->coBoxResampleFrequency->setCurrentText("22050");
    page->coboxAudioFormat->setCurrentIndex(1);
    // 45 -> 33 1/3: the file is resampled to 59535 Hz, the marks scale with it.
    page->coboxSpeed->setCurrentIndex(4);
    ASSERT_EQ(page->GetSpeedTargetRate(), 59535);

    struct Seen {
        bool Called = false;
        int32_t Length = 0, SourceRate = 0, TargetRate = 0, TargetBits = 0;
        std::vector<std::pair<int32_t, int32_t>> Marks;
        QStringList Names;
        QString TargetPath, FileName;
        int AudioFormat = -1, Filters = -1;
        float Peak = 0;
    } seen;
    cfg->OnProcessFile = [&](QObject *, TTrackProcessorBatchCfgProcessParams &Params) {
        seen.Called = true;
        seen.Length = Params.Length;
        seen.SourceRate = Params.SourceRate;
        seen.TargetRate = Params.TargetRate;
        seen.TargetBits = Params.TargetBits;
        for (const TTrackProcessorTrackData *t : Params.Tracks) {
            seen.Marks.emplace_back(t->Start, t->Stop);
            seen.Names << t->FileName;
        }
        seen.TargetPath = Params.TargetPath;
        seen.FileName = Params.FileName;
        seen.AudioFormat = Params.AudioFormat;
        seen.Filters = Params.Template.Count();
        // The store holds the resampled tone.
        std::vector<TStereoFrame> frames(4096);
        Params.Wave->ReadFrames(Params.Length / 2, 4096, frames.data());
        for (const TStereoFrame &f : frames)
            seen.Peak = std::max(seen.Peak, std::abs(f.Left));
    };
    QStringList log;
    bool done = false;
    page->OnProcessDone = [&](QObject *) { done = true; };
    page->StopActivity(true);
    page->StartProcess(&log);
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    ASSERT_TRUE(seen.Called);
    EXPECT_TRUE(log.isEmpty()) << log.join('|').toStdString();
    // 441000 x 59535 / 44100 = 595350 frames, give or take the filter's edge.
    EXPECT_NEAR(seen.Length, 595350, 64);
    EXPECT_EQ(seen.SourceRate, 44100);
    EXPECT_EQ(seen.TargetRate, 22050);
    EXPECT_EQ(seen.TargetBits, 16);
    // 220500 x 1.35 = 297675; the last track ends where the resampled audio does.
    ASSERT_EQ(seen.Marks.size(), 2u);
    EXPECT_EQ(seen.Marks[0], std::make_pair(0, 297674));
    EXPECT_EQ(seen.Marks[1], std::make_pair(297675, seen.Length - 1));
    EXPECT_EQ(seen.Names[0], "01 - First");
    EXPECT_EQ(seen.TargetPath, folder.path());
    EXPECT_EQ(seen.AudioFormat, 1);
    EXPECT_EQ(seen.Filters, 0);
    EXPECT_NEAR(seen.Peak, 0.3, 0.02);

    // A file that has gone: logged, and the step still ends.
    auto gone = Page(folder.file("gone.wav"));
    log.clear();
    done = false;
    seen.Called = false;
    gone->OnProcessDone = [&](QObject *) { done = true; };
    gone->StartProcess(&log);
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    EXPECT_FALSE(seen.Called);
    EXPECT_EQ(log, QStringList{texts->GetText("LogTxtErrLoadFile")});
}

// Whatever the speed correction, the last track ends where the corrected
// audio ends: nothing of the recording is left out at the end.
// The no-tracks panel: Continue on "number unknown, use scan" takes the
// panel's count, one: the file gets one track over the whole file and the
// panel goes; the scan later finds the real tracks. A choice picked without
// Continue is the file's too when its entry is written, and the entry reads
// back as a file with one track.
TEST_F(BatchElement, ThePanelsUnknownCountGivesOneTrackOverTheWholeFile)
{
    auto page = Page(ToneFile());
    page->show();
    settle();
    TTrackProcessorBatchNoTracksForm *form = page->NoTracksForm();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->BtnContinue->isEnabled());
    form->rbUnknown->click();
    EXPECT_TRUE(form->BtnContinue->isEnabled());
    form->BtnContinue->click();
    settle();
    // 10 s at 44100 Hz: frames 0 .. 440999.
    EXPECT_EQ(page->NoTracksForm(), nullptr);
    EXPECT_TRUE(page->MainPanel->isVisible());
    EXPECT_EQ(page->ScanMode(), 1);
    EXPECT_EQ(page->FixedNumTracks(), 0);
    ASSERT_EQ(page->NumTracks(), 1);
    EXPECT_EQ(Marks(*page, 0), std::make_pair(0, 440999));
    EXPECT_EQ(page->TrackListBox->currentRow(), 0);
    ASSERT_NE(page->Editor(), nullptr);
    EXPECT_TRUE(page->Editor()->ScanButtonVisible());
    EXPECT_TRUE(questions.isEmpty()) << questions.join(',').toStdString();

    // Picked only, then saved: the entry holds the choice and its one track,
    // and a page made for the session reads it back so.
    for (QRadioButton *TTrackProcessorBatchNoTracksForm::*pick :
         {&TTrackProcessorBatchNoTracksForm::rbTrack1, &TTrackProcessorBatchNoTracksForm::rbUnknown}) {
        const int mode = pick == &TTrackProcessorBatchNoTracksForm::rbTrack1 ? 9 : 1;
        SCOPED_TRACE(mode);
        auto other = Page(ToneFile(), 23456);
        other->show();
        settle();
        (other->NoTracksForm()->*pick)->click();
        TMemIniFile ini(QStringLiteral("x"));
        other->WriteEntry(ini);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("23456"), QStringLiteral("TrackScanMode"), -1), mode);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("23456"), QStringLiteral("NumTracks"), -1), 1);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("23456.1"), QStringLiteral("Start"), -1), 0);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("23456.1"), QStringLiteral("Stop"), -1), 440999);
        EXPECT_EQ(other->NumTracks(), 1);
        EXPECT_EQ(other->NoTracksForm(), nullptr);

        auto back = Page(QString(), 99999);
        back->ReadEntry(ini, 23456);
        EXPECT_EQ(back->ScanMode(), mode);
        EXPECT_EQ(back->NumTracks(), 1);
        EXPECT_EQ(back->NoTracksForm(), nullptr);
        EXPECT_EQ(Marks(*back, 0), std::make_pair(0, 440999));
    }
}

// The song information's header names the track by its place in the list
// (Index + 1, whatever the first number), and the count reads "1 track",
// "5 tracks".
TEST_F(BatchElement, TrackNumbersAndCountsReadAsTheListShowsThem)
{
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        texts = Texts(language);
        auto page = PageWithTracks(1);
        EXPECT_EQ(page->NumTracksLabel->text(), texts->GetText("OneTrack"));
        page->SetNumTracks(5);
        EXPECT_EQ(page->NumTracksLabel->text(), "5 " + texts->GetText("Tracks"));
        page->sedFirstTrackNumber->setValue(11);
        page->SelectTrack(4);
        EXPECT_EQ(page->TrackListBox->item(4)->text(), "Track 15");
        EXPECT_EQ(page->TrackDetailsExLabel->text(), texts->GetText("Track") + " 5");
        page->DeleteTrack(4);
        page->DeleteTrack(3);
        page->DeleteTrack(2);
        page->DeleteTrack(1);
        EXPECT_EQ(page->NumTracksLabel->text(), texts->GetText("OneTrack"));
        EXPECT_EQ(page->TrackDetailsExLabel->text(), texts->GetText("Track") + " 1");
    }
}

TEST_F(BatchElement, TheLastTrackEndsWithTheSpeedCorrectedAudio)
{
    for (const int rate : {47777, 30011, 44101}) {
        SCOPED_TRACE(rate);
        auto page = PageWithTracks(3);
        page->coboxSpeed->setCurrentIndex(1);
        page->sedSpeedUserDestination->setValue(rate);
        ASSERT_EQ(page->GetSpeedTargetRate(), rate);
        int32_t length = 0;
        std::vector<std::pair<int32_t, int32_t>> marks;
        cfg->OnProcessFile = [&](QObject *, TTrackProcessorBatchCfgProcessParams &Params) {
            length = Params.Length;
            for (const TTrackProcessorTrackData *t : Params.Tracks)
                marks.emplace_back(t->Start, t->Stop);
        };
        bool done = false;
        QStringList log;
        page->OnProcessDone = [&](QObject *) { done = true; };
        page->StopActivity(true);
        page->StartProcess(&log);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        ASSERT_EQ(marks.size(), 3u);
        EXPECT_EQ(marks.front().first, 0);
        EXPECT_EQ(marks.back().second, length - 1);
        for (size_t i = 1; i < marks.size(); ++i)
            EXPECT_EQ(marks[i].first, marks[i - 1].second + 1);
    }
}

TEST_F(BatchElement, PagesClosedWhileTheirThreadsRun)
{
    std::vector<std::pair<int64_t, int64_t>> tones;
    const QString file = Recording("long.wav", {20, 20, 20}, &tones);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        auto page = Page(file);
        page->show();
        settle();
        Choose(*page, &TTrackProcessorBatchNoTracksForm::rbUnknown, 0, false);
        ASSERT_NE(page->Editor(), nullptr);
        page->StartOverview();
        page->StartBatchScan();
        // Closed at once, after a little reading, or after hiding.
        if (round % 2)
            QTRY_VERIFY_WITH_TIMEOUT(page->ScanProgress() > 0 || !page->Scanning(), 30000);
        if (round % 4 == 3)
            page->hide();
        page.reset();
        settle();
    }
}
