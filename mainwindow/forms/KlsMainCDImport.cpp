// The main window's audio CD import: the import window chooses drive,
// tracks and names; its choices become one document of the whole disc, one
// file, a track processor session over the disc, or each chosen track in an
// editor or a file of its own.
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsTransport.h"

#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "saving/core/SaveDriver.h"
#include "saving/forms/SaveProgressForm.h"
#include "trackproc/forms/KlsImportCDROMForm.h"
#include "trackproc/core/KlsImportCDROMNames.h"
#include "trackproc/core/KlsTrackProcessorImportCD.h"
#include "trackproc/core/KlsTrackProcessorWavLoadWrapper.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"
#include "wavedata/core/formats/WavSaveDialogData.h"
#include "wavedata/core/formats/WaveSaveOptions.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QRadioButton>
#include <QThread>

#include <memory>

namespace {

// Album, artist, title, year, genre and track number of an imported track;
// nothing without an album.
void TagCDTrack(TWav &Wav, const TImportCDROMForm &Form, int Track, QObject *Owner)
{
    // The album decides whether the track is tagged at all; artist and title alone do not lead to
    // tags.
    const QString album = Form.GetAlbum();
    if (album.isEmpty())
        return;
    // Tag objects the document already has are reused, and missing ones are created, so both
    // references taken below are valid.
    if (!Wav.ID3v1)
        Wav.ID3v1 = std::make_unique<TMP3ID3v1>(Owner);
    if (!Wav.ID3v2)
        Wav.ID3v2 = std::make_unique<TMP3ID3v2>(Owner);
    Wav.TagsSupported = true;
    Wav.TagsModified = true;
    // A negative genre means none was found, and a year of 0 or less becomes an empty string; in
    // both cases the matching tag fields are left untouched.
    const int genre = ImportCDGenre(Form.GetExtendedData());
    const QString year = Form.GetYear() > 0 ? QString::number(Form.GetYear()) : QString();
    TMP3ID3v1 &v1 = *Wav.ID3v1;
    TMP3ID3v2 &v2 = *Wav.ID3v2;
    v1.SetEnabled(true);
    v2.SetEnabled(true);
    v1.SetAlbum(album);
    v2.SetAlbum(album);
    v1.SetArtist(Form.GetArtist());
    v2.SetArtist(Form.GetArtist());
    v1.SetTitle(Form.GetTrackTitle(Track));
    v2.SetTitle(Form.GetTrackTitle(Track));
    if (!year.isEmpty()) {
        v1.SetYear(year);
        v2.SetYear(year);
    }
    if (genre >= 0) {
        v1.SetGenre(uint8_t(genre));
        v2.SetGenre(TMP3ID3Genre::GetGenreName(genre));
    }
    // Track counts from 0 and the tags from 1, so the first track of the disc is written as 1.
    // ID3v1 holds the number in one byte, ID3v2 as text.
    v1.SetTrack(uint8_t(Track + 1));
    v2.SetTrack(QString::number(Track + 1));
}

// Adds up the check marks as 0 or 1. ImportCDToTrackProcessor sizes its track list with this sum,
// so the test here must stay the same as the one in its filling loop.
int CheckedCount(const TImportCDROMForm &Form, int Tracks)
{
    int n = 0;
    for (int i = 0; i < Tracks; ++i)
        n += Form.TrackChecked(i);
    return n;
}

// A save of frames read from the disc, shown in its own progress window;
// Codec counts only when the save dialog filled it in.
TSaveWaveFileOptions CDSave(QObject *Owner, TWavLoad *Disc, TWavFileType FileType, TWavFileFormat FileFormat,
                            const QString &Name, TSaveProgressForm &Progress, TWaveSaveOptions &Codec)
{
    // The result holds the addresses of Progress and Codec and the plain pointer Disc. All three
    // must outlive the save that uses it, which is why callers keep them as locals around
    // SaveWaveFile.
    TSaveWaveFileOptions save;
    save.FileType = FileType;
    save.FileFormat = FileFormat;
    save.Owner = Owner;
    save.Loader = Disc;
    save.DisplayName = Name;
    save.ProgressWindow = &Progress;
    save.Codec = Codec.Valid ? &Codec : nullptr;
    return save;
}

// The progress window of one track file keeps the import's caption (which
// track of how many); the save driver's own caption would hide it.
class TCDTrackProgress final : public TSaveProgressForm {
public:
    // The base class version is named explicitly because the override below discards every
    // caption, this first one included.
    explicit TCDTrackProgress(const QString &Caption) { TSaveProgressForm::SetCaption(Caption); }
    void SetCaption(const QString &) override {}
    // Cancel ends the import at once; the import asks nothing more.
    bool AskBeforeAbort() const override { return false; }
};

} // namespace

// Runs the import window, then hands its choices to one of the import methods. The window has to
// live until that method returns, since reader, check marks and titles are read from it; each way
// out deletes it. ImportCDToTrackProcessor may take the reader out of it first.
void TMainForm::MnuFileOpenCDROMClick()
{
    auto *form = new TImportCDROMForm(this);
    if (form->exec() != QDialog::Accepted || !form->CDReader) {
        delete form;
        return;
    }
    // Slot i keeps the name of track i, cut to 63 characters.
    for (int i = 0; i < SlotCount; ++i)
        CDTrackNames[size_t(i)] = form->GetTrackFileName(i).left(63);
    if (form->rbOneTrack->isChecked()) {
        if (form->rbSaveAsOneTrack->isChecked()) {
            ImportCDAsOneFile(form);
        } else if (form->rbTrackProcessorMode->isChecked()) {
            ImportCDToTrackProcessor(form, true);
        } else {
            // Playing the disc as one track while editors are open needs a decision. Yes opens the
            // disc with edit mode left on, No leaves edit mode first, and Cancel or a closed
            // message box ends the import.
            if (EditMode && form->rbPlaybackMode->isChecked()) {
                const kls::MsgResult answer =
                    kls::messageBox(Text(QStringLiteral("WarnEditCDROMOneTrack")), form->windowTitle(),
                                    kls::MsgButtons::YesNoCancel, kls::MsgIcon::Warning, 1, this);
                if (answer == kls::MsgResult::Cancel || answer == kls::MsgResult::None) {
                    delete form;
                    return;
                }
                // Leaving edit mode closes the editors, and the events are run so that these
                // closes can finish. If an editor refused to close, EditMode is still true and the
                // import is given up.
                if (answer == kls::MsgResult::No) {
                    BtnEdit->SetDown(false);
                    BtnEditClick();
                    QApplication::processEvents();
                    QThread::msleep(1);
                    QApplication::processEvents();
                    if (EditMode) {
                        delete form;
                        return;
                    }
                }
            }
            const bool edit = form->rbEditMode->isChecked();
            // When edit mode is already on, opening the disc is all there is to do. Otherwise the
            // choice in the window decides between entering edit mode and starting playback.
            if (OpenFileIntoSlot(form->CDReader->FileName(), true, false, float(form->GetVolumeScale()))
                && !EditMode) {
                if (edit) {
                    BtnEdit->SetDown(true);
                    BtnEditClick();
                } else {
                    RequestPlay(false, 1);
                }
            }
        }
    } else if (form->rbEditMode->isChecked()) {
        ImportCDTracksToEditors(form);
    } else if (form->rbFileMode->isChecked()) {
        ImportCDTracksToFiles(form);
    } else if (form->rbTrackProcessorMode->isChecked()) {
        UpdateControls(true);
        ImportCDToTrackProcessor(form, false);
    }
    delete form;
}

// Puts the disc behind the current document's store and starts track mode on it. With Always, the
// session covers the disc without a track list, so no track needs a check mark; without it, at
// least one is required. True is returned only when the store could be reopened on the disc.
bool TMainForm::ImportCDToTrackProcessor(TImportCDROMForm *Form, bool Always)
{
    TWavLoadScsiCD *cd = Form->CDReader;
    const int tracks = cd->GetTrackCount();
    const int checked = CheckedCount(*Form, tracks);
    if (checked == 0 && !Always)
        return false;
    // New may end early, for instance when the user cancels the save question. If neither edit
    // mode nor a new file results, there is no document to fill.
    BtnNewClick();
    if (!EditMode && !NewFileMode)
        return false;
    BtnEdit->SetDown(true);
    BtnEditClick();
    bool result = false;
    if (TWavEditor *editor = CurrentEditor()) {
        TTrackProcessorImportCDROMinfo info;
        // The list is sized before it is filled. Below, i runs over the disc and n over the list:
        // with tracks 0, 2 and 5 checked, they land in entries 0, 1 and 2.
        info.SetTrackCount(checked);
        info.Album = Form->GetAlbum();
        info.Artist = Form->GetArtist();
        info.ExtendedData = Form->GetExtendedData();
        info.Year = Form->GetYear();
        info.SubFolder = Form->GetSubDir();
        for (int i = 0, n = 0; i < tracks; ++i) {
            if (!Form->TrackChecked(i))
                continue;
            TCDTrackInfo extent;
            cd->GetTrackExtent(i, extent);
            info.SetTrackStart(n, extent.StartSample);
            info.SetTrackLength(n, extent.SampleCount);
            info.SetTrackFileName(n, Form->GetTrackFileName(i));
            info.SetTrackTitle(n, Form->GetTrackTitle(i));
            ++n;
        }
        TWav &wav = Documents->ActiveWav();
        wav.FileName = QStringLiteral("CDROM: ") + info.Album;
        wav.FileType = TWavFileType::None;
        wav.FileFormat = TWavFileFormat::PCM;
        wav.Stereo = cd->Stereo();
        wav.BitsPerSample = cd->BitsPerSample();
        wav.Frequency = cd->Frequency();
        wav.NumSamples = int32_t(std::min<int64_t>(cd->NumSamples(), INT32_MAX));
        // Bytes per sample times frames times channels: 16 bits in stereo give 2 * 2 = 4 bytes per
        // frame. The cast comes first so that the whole product is computed in 64 bits.
        wav.FileSize = int64_t(wav.BitsPerSample / 8) * wav.NumSamples * (wav.Stereo ? 2 : 1);
        // The store reads the disc as it goes through the wrapper, which
        // tells the store's own source type while it opens.
        auto *wrapper = new TTrackProcessorWavLoadWrapper(nullptr, cd);
        wrapper->OverrideFormatType(TWavFileFormat::MP3);
        if (ReopenCurrentStore(wrapper)) {
            wrapper->CopyFormat();
            // The store owns the wrapper; the wrapper now owns the reader,
            // so the import window may go.
            cd->setParent(wrapper);
            Form->CDReader = nullptr;
            // An editor already in track mode is not started again. A null list stands for the
            // whole disc, otherwise info carries the checked tracks.
            if (!editor->TrackMode)
                editor->StartTrackModeCD(Always ? nullptr : &info);
            Transport->TotalMs = SampleToTime(wav.NumSamples);
            UpdateStatusBar();
            result = true;
        } else {
            // The description was filled in before the open was tried, so on failure the length is
            // taken back; the document must not claim frames that its store does not have.
            wav.NumSamples = 0;
        }
    }
    // Reached both when no editor came up and when the store could not be opened; edit mode,
    // requested above, is left again.
    if (!result) {
        BtnEdit->SetDown(false);
        BtnEditClick();
    }
    UpdateStatusBar();
    return result;
}

// Copies the disc from its first to its last frame into one file, whatever the track check marks
// say. False means that no target was chosen or that the save failed.
bool TMainForm::ImportCDAsOneFile(TImportCDROMForm *Form)
{
    TWavLoadScsiCD *cd = Form->CDReader;
    TWaveSaveOptions options;
    // The extensible header is requested for more than 16 bits only: Cfg.Bits of 16 turns it off,
    // while 24 follows the setting.
    options.PcmFormat = MakeSaveFormat(cd->Frequency(), Cfg.Bits, false, Cfg.ExtensibleFormat && Cfg.Bits > 16, 2);
    options.UsePcmFormat = true;
    // Riff and PCM go into the save dialog as the proposal; the save below uses whatever the two
    // variables hold afterwards.
    TWavFileType fileType = TWavFileType::Riff;
    TWavFileFormat formatType = TWavFileFormat::PCM;
    const QString name = AskSaveTarget(QString(), fileType, formatType, cd->Frequency(), options, QString());
    if (name.isEmpty())
        return false;
    // Scratch merely describes the audio. The frames come from the reader, which CDSave enters as
    // the loader.
    TWav scratch;
    InitWav(scratch, name, cd->Frequency(), cd->BitsPerSample(), true, fileType, formatType, true);
    scratch.NumSamples = int32_t(std::min<int64_t>(cd->NumSamples(), INT32_MAX));
    TSaveProgressForm progress;
    // Both ends of the range are included, so 1,000 frames are saved as 0 to 999.
    return SaveWaveFile(name, scratch, 0, scratch.NumSamples - 1, Cfg,
                        CDSave(this, cd, fileType, formatType, name, progress, options));
}

// Handles the checked tracks one after the other: new document, editor, description, tags, then
// the copy of the frames. A missing editor or a cancelled copy ends the whole import, so later
// tracks are not started.
void TMainForm::ImportCDTracksToEditors(TImportCDROMForm *Form)
{
    TWavLoadScsiCD *cd = Form->CDReader;
    const int tracks = cd->GetTrackCount();
    for (int i = 0; i < tracks; ++i) {
        if (!Form->TrackChecked(i))
            continue;
        NewDocument(true);
        QApplication::processEvents();
        // NewDocument opens an editor by itself in edit mode or when Cfg.NewOpenEditor is set. In
        // the remaining case the Edit button is pressed here, as a user would do it.
        if (!CurrentEditor()) {
            BtnEdit->SetDown(true);
            BtnEditClick();
        }
        TWavEditor *editor = CurrentEditor();
        if (!editor)
            return;
        TCDTrackInfo extent;
        cd->GetTrackExtent(i, extent);
        TWav &wav = Documents->ActiveWav();
        wav.TagsSupported = false;
        wav.Frequency = cd->Frequency();
        wav.BitsPerSample = cd->BitsPerSample();
        wav.Stereo = cd->Stereo();
        wav.FileType = TWavFileType::Riff;
        wav.FileFormat = TWavFileFormat::PCM;
        wav.FileName = Form->GetTrackFileName(i) + QStringLiteral(".wav");
        // The full length is set ahead of the copy, so that the editor is bound to the final size
        // of the track and not to an empty document.
        wav.NumSamples = extent.SampleCount;
        wav.FileSize = int64_t(extent.SampleCount) * (wav.Stereo ? 2 : 1) * wav.BitsPerSample / 8;
        // The copied track exists in no file of its own yet, so it counts as changed and closing
        // it can raise the save question.
        wav.Modified = true;
        editor->SetPosition(0);
        TagCDTrack(wav, *Form, i, this);
        editor->UpdateCaption();
        CascadeChildren();
        editor->BindWav(false);
        UpdateControls(true);

        TProgressBarForm progress;
        progress.SetCaption(Text(QStringLiteral("ImportAudioCDROMTrack")) + QLatin1Char(' ') + QString::number(i + 1)
                            + QLatin1Char(' ') + Text(QStringLiteral("of")) + QLatin1Char(' ')
                            + QString::number(Form->TrackCheckListBox->count()));
        progress.show();
        // Blocks that end on the progress marks (multiples of 65,536 frames).
        cd->SetPosition(extent.StartSample);
        std::vector<TStereoFrame> buffer(4096);
        bool cancelled = false;
        for (int64_t done = 0; done < extent.SampleCount && !cancelled;) {
            const int64_t at = extent.StartSample + done;
            // Marks are counted from the start of the disc, not of the track. For a track starting
            // at frame 100,000, the next mark is 131,072, so toMark is 31,072: seven reads of
            // 4,096 frames and one of 2,400 reach it exactly. A shorter read does no harm, as the
            // distance is worked out anew each time.
            const int64_t toMark = 65536 - at % 65536;
            const int n = int(std::min<int64_t>({int64_t(buffer.size()), extent.SampleCount - done, toMark}));
            const int got = cd->ReadSamples(buffer.data(), n);
            // A read that delivers nothing has to end the loop; done would no longer grow and the
            // same read would repeat forever.
            if (got <= 0)
                break;
            wav.Tmp->WriteFrames(int32_t(done), got, buffer.data());
            done += got;
            // Progress and Cancel are handled at the marks only, every 65,536 frames or about 1.5
            // seconds of sound at 44,100 Hz. The test needs reads that end exactly on a mark,
            // which the toMark limit provides. With 31,072 of 310,720 frames done, the bar shows
            // 10.
            if ((at + got) % 65536 == 0) {
                progress.SetProgress(int(std::lrint(double(done) / double(extent.SampleCount) * 100.0)));
                QApplication::processEvents();
                cancelled = progress.Canceled();
            }
        }
        if (cancelled) {
            // The half-copied track was never the user's: it closes without
            // the save question, its tags included.
            wav.Modified = wav.TagsModified = false;
            BtnEdit->SetDown(false);
            editor->Frame()->close();
            QApplication::processEvents();
            return;
        }
        wav.Tmp->Flush();
        Transport->TotalMs = SampleToTime(wav.NumSamples);
        UpdateStatusBar();
    }
}

// Writes each checked track to its own file after a single save dialog. That dialog supplies
// folder, extension and format for all of them; the base name typed there is dropped in favour of
// the names from the import window.
void TMainForm::ImportCDTracksToFiles(TImportCDROMForm *Form)
{
    TWavLoadScsiCD *cd = Form->CDReader;
    const int tracks = cd->GetTrackCount();
    UpdateControls(true);
    TWaveSaveOptions options;
    // The proposal here is fixed at 16 bits, unlike ImportCDAsOneFile, which follows Cfg.Bits.
    options.PcmFormat = MakeSaveFormat(cd->Frequency(), 16, false, false, 2);
    options.UsePcmFormat = true;
    TIniFile ini(CfgIniFileName());
    TWavFileType fileType =
        FileTypeFromNumber(ini.ReadInteger(QStringLiteral("MainForm"), QStringLiteral("CDImportFileType"), 1));
    TWavFileFormat formatType =
        FileFormatFromNumber(ini.ReadInteger(QStringLiteral("MainForm"), QStringLiteral("CDImportFileFormat"), 1));
    const QString chosen = AskSaveTarget(QString(), fileType, formatType, cd->Frequency(), options,
                                         Text(QStringLiteral("PleaseSelectPathFormat")));
    if (chosen.isEmpty())
        return;
    // The format is remembered once the dialog is confirmed, even if the import is given up at a
    // later question.
    ini.WriteInteger(QStringLiteral("MainForm"), QStringLiteral("CDImportFileType"), FileTypeNumber(fileType));
    ini.WriteInteger(QStringLiteral("MainForm"), QStringLiteral("CDImportFileFormat"), FileFormatNumber(formatType));
    const QFileInfo chosenInfo(chosen);
    QString folder = chosenInfo.absolutePath() + QLatin1Char('/');
    // The suffix is the part after the last dot, so a choice of "disc.flac" gives ".flac". A name
    // without a dot leaves the track files without an extension.
    const QString extension = chosenInfo.suffix().isEmpty() ? QString() : QLatin1Char('.') + chosenInfo.suffix();
    const QString sub = Form->GetSubDir();
    if (!sub.isEmpty()) {
        // Track names are appended to folder with no separator in between, so the subfolder text
        // has to bring its own closing slash.
        folder += sub;
        if (!QDir().mkpath(folder)) {
            kls::messageBox(Text(QStringLiteral("ErrorCreateDirectory")) + QStringLiteral("\n\n") + folder,
                            Text(QStringLiteral("Error")), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
            return;
        }
    }
    // Names made from titles are single file names: every target lies in
    // the chosen folder.
    QStringList existing;
    // Existing targets are collected before anything is written, so one question covers them all
    // and declining it leaves every file as it was. The name is put together exactly as in the
    // writing loop below; both must change together.
    for (int i = 0; i < tracks; ++i)
        if (Form->TrackChecked(i) && QFileInfo::exists(folder + Form->GetTrackFileName(i) + extension))
            existing << folder + Form->GetTrackFileName(i) + extension;
    const QString caption = Text(QStringLiteral("ImportAudioCDROMTrackToFile"));
    if (!existing.isEmpty()
        && kls::messageBox(Text(QStringLiteral("File")) + QLatin1Char(' ') + Text(QStringLiteral("AlreadyExist"))
                               + QLatin1Char('\n') + existing.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
                               + Text(QStringLiteral("Overwrite")) + QStringLiteral(" ?"),
                           caption, kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, this)
               != kls::MsgResult::Yes)
        return;
    for (int i = 0; i < tracks; ++i) {
        if (!Form->TrackChecked(i))
            continue;
        const QString target = folder + Form->GetTrackFileName(i) + extension;
        TCDTrackInfo extent;
        cd->GetTrackExtent(i, extent);
        // A new description for each track keeps the tags of one from reaching the next.
        TWav scratch;
        InitWav(scratch, target, cd->Frequency(), cd->BitsPerSample(), cd->Stereo(), fileType, formatType,
                true);
        scratch.NumSamples = extent.SampleCount;
        TagCDTrack(scratch, *Form, i, this);
        TCDTrackProgress progress(caption + QLatin1Char(' ') + QFileInfo(target).fileName() + QLatin1Char(' ')
                                  + Text(QStringLiteral("of")) + QLatin1Char(' ')
                                  + QString::number(Form->TrackCheckListBox->count()));
        // A track that cannot be written is reported once, below.
        TSaveWaveFileOptions save = CDSave(this, cd, fileType, formatType, target, progress, options);
        save.ShowErrors = false;
        // The last frame is included: a track starting at 1,000 with 500 frames is saved as 1,000
        // to 1,499.
        const bool saved = SaveWaveFile(target, scratch, extent.StartSample,
                                        extent.StartSample + extent.SampleCount - 1, Cfg, save);
        // A copy the user cancelled ends the import; only a failed one asks
        // whether to go on with the next track.
        if (!saved && progress.Canceled())
            return;
        // OK goes on with the next checked track, Cancel ends the import; files already written
        // stay.
        if (!saved && kls::messageBox(target + QStringLiteral("\n\n") + Text(QStringLiteral("ErrorFileSave")), caption,
                                      kls::MsgButtons::OkCancel, kls::MsgIcon::Error, 0, this)
                          == kls::MsgResult::Cancel)
            return;
    }
}
