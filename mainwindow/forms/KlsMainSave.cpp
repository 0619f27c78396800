// The save command of the main window: the save flow that settles target,
// type and range and asks the overwrite and 16-bit questions, the choice
// between a tagged byte copy and a full save, the tag-only update of a file
// saved under its own name, and the save question before changes would be
// discarded.
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "editor/forms/AskSaveDialog.h"
#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsEndSignal.h"
#include "foundation/core/config/KlsShutdownComputer.h"
#include "foundation/core/config/KlsSupport.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "saving/core/FileTagCopy.h"
#include "saving/core/SaveDriver.h"
#include "saving/forms/SaveProgressForm.h"
#include "wavedata/forms/dialogs/WavSaveDialog.h"
#include "wavedata/core/formats/CodecFormatIni.h"
#include "wavedata/core/formats/DiskSpace.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavLoadMP3.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WavSaveDialogData.h"
#include "wavedata/core/formats/WaveSaveOptions.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"
#include "wavedata/core/store/WavTmpStream.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

// Returns a kls::MsgResult as int. Where a user can answer, the question is asked without testing
// the modified flags, so a caller has to know beforehand that there is something to ask about.
int TMainForm::QuerySaveModified()
{
    const TWav &wav = Documents->ActiveWav();
    const bool poweringOff = ShutdownRequested || ComputerShuttingDown();
    if (RemoteCommandActive || TimerRecordingActive || poweringOff) {
        // Nobody is there to answer: changes are kept, never discarded.
        if (wav.Modified || wav.TagsModified) {
            // When several conditions hold at once, the message names the remote command first,
            // then the timer recording, then the shutdown.
            qWarning().noquote() << "kept the modified document" << wav.FileName << "unsaved: no user can be asked"
                                 << (RemoteCommandActive   ? "during a remote command"
                                     : TimerRecordingActive ? "during a timer recording"
                                                            : "after a shutdown request");
            return int(kls::MsgResult::Cancel);
        }
        // Nothing would be lost, so the answer is the same as a user declining to save, and the
        // caller can go on.
        return int(kls::MsgResult::No);
    }
    const QString text = wav.FileName + QLatin1Char(' ') + Text(QStringLiteral("HasBeenModified")) + QStringLiteral(".\n")
                         + Text(QStringLiteral("DoYouWantToSaveChanges")) + QStringLiteral(" ?");
    return int(kls::messageBox(text, Text(QStringLiteral("SaveModifiedFile")), kls::MsgButtons::YesNoCancel,
                               kls::MsgIcon::Question, 0, this));
}

// Creates the dialog on first use and returns the same one afterwards. What was set on its pages
// stays between runs, and the stored codec format is read just this once.
TWavSaveDialog *TMainForm::SaveDialog()
{
    if (DlgSave)
        return DlgSave;
    DlgSave = new TWavSaveDialog(this);
    DlgSave->setObjectName(QStringLiteral("DlgSave"));
    DlgSave->SetDefaultExt(QStringLiteral("wav"));
    DlgSave->PCMFilterIndex = sfRiffPcm;
    DlgSave->CodecFilterIndex = sfRiffAcm;
    DlgSave->MP3FilterIndex = sfMP3;
    TWaveFormatRecord acm;
    ReadCodecFormat(CfgIniFileName(), QStringLiteral("ACM"), QStringLiteral("Format"), acm);
    // A format tag of 0 is taken as no stored format, and the compression page then keeps its own
    // start values.
    if (acm.Ex.wFormatTag != 0)
        DlgSave->CodecData.SetWaveFormat(&acm.Ex);
    return DlgSave;
}

// Runs the save dialog and returns the chosen name, or an empty one when nothing is to be saved.
// FileType and FileFormat go in as the preselected filter and come back as the choice; a cancel
// leaves them alone. Options goes in as the start values of the pages, but its flags are cleared
// even on a cancel.
QString TMainForm::AskSaveTarget(const QString &DefaultName, TWavFileType &FileType, TWavFileFormat &FileFormat,
                                 int32_t Frequency, TWaveSaveOptions &Options, const QString &CaptionSuffix)
{
    TWavSaveDialog *dialog = SaveDialog();
    dialog->SetLanguage(GetProgramLanguage());
    // The dialog is reused, so the paths of the previous run are cleared before the current
    // settings are added.
    dialog->ClearUserPaths();
    dialog->AddUserPath(Cfg.SavePath, Text(QStringLiteral("SynonymSavePath")));
    dialog->AddUserPath(Cfg.LoadPath, Text(QStringLiteral("SynonymLoadPath")));
    dialog->AddUserPath(Cfg.RecorderPath, Text(QStringLiteral("SynonymRecorderPath")));
    dialog->SetPathHistoryAutoUpdate(true);
    dialog->SetPathHistorySize(10);
    dialog->SetOptions(TFileDialogEx::ofOverwritePrompt | TFileDialogEx::ofPathMustExist);

    // The start folder is the stored one, else that of the proposed name, else that of the
    // dialog's last file, else the configured save path.
    QString folder = ReadSavePath(&dialog->PathHistory());
    if (folder.isEmpty())
        folder = !DefaultName.isEmpty()           ? QFileInfo(DefaultName).path()
                 : !dialog->FileName().isEmpty() ? QFileInfo(dialog->FileName()).path()
                                                  : Cfg.SavePath;
    if (folder.isEmpty())
        folder = Cfg.SavePath;
    dialog->SetInitialDir(folder);
    // The extension is dropped, as the chosen type may ask for another one. Only the last suffix
    // goes: "song.v2.mp3" is proposed as "song.v2".
    dialog->SetFileName(DefaultName.isEmpty() ? QString() : QFileInfo(DefaultName).completeBaseName());
    dialog->SetFilter(DlgSaveFilter);
    TKlsPluginManager *plugins = GetPluginManager();
    // An index above 0 is a plug-in's own filter; otherwise 1 is passed as the fallback.
    const int plugin = plugins->SaveFilterIndexOfFileType(FileType);
    dialog->SetFilterIndex(SaveFilterIndexOf(FileType, FileFormat, Cfg.MP3Extern.Default, plugin > 0 ? plugin : 1));
    dialog->SetTitle(CaptionSuffix.isEmpty() ? Text(QStringLiteral("DlgTitleSave"))
                                             : Text(QStringLiteral("DlgTitleSave")) + QStringLiteral(" - ")
                                                   + CaptionSuffix);

    // The pages start from the document's choices, else from the settings.
    if (Options.UsePcmFormat)
        dialog->PCMData.SetWaveFormat(Options.PcmFormat);
    else
        GetPCMDefaults(dialog->PCMData.Format);
    // The encoder defaults are loaded first, so that the document's bit rate can replace them.
    // FitSourceRate comes last and works on the final values.
    GetMP3Defaults(dialog->MP3Data);
    if (Options.UseMp3) {
        dialog->MP3Data.Bitrate = Options.Mp3.kbps;
        dialog->MP3Data.VBR = Options.Mp3.VBR;
    }
    dialog->MP3Data.FitSourceRate(Frequency);
    // The pages have taken what they need. From here on the flags describe the user's choice
    // alone, which TakeSaveDialogChoice fills in.
    Options.Valid = Options.UseMp3 = Options.UsePcmFormat = Options.UseCodec = false;

    // Owned by the recorder window while it shows, for this run only: the
    // dialog is kept and must not go with that window.
    QWidget *owner = DialogOwner();
    // The window flags are passed along because setParent with just a parent would turn the dialog
    // into an embedded child widget.
    if (owner != this)
        dialog->setParent(owner, dialog->windowFlags());
    const bool chosen = dialog->Execute();
    if (owner != this)
        dialog->setParent(this, dialog->windowFlags());
    // This stands before the test for a cancel, so a codec format picked on the compression page
    // is remembered even when the save is given up.
    if (!KlsCfgFlags.CfgWritesBlocked && dialog->CodecData.Format.Ex.wFormatTag != 0)
        WriteCodecFormat(CfgIniFileName(), QStringLiteral("ACM"), QStringLiteral("Format"), dialog->CodecData.Format.Ex);
    if (!chosen)
        return {};
    QString name = dialog->FileName();
    WriteSavePath(name, &dialog->PathHistory());
    const int filter = dialog->FilterIndex();
    const TWavSaveTarget target = TakeSaveDialogChoice(filter, plugins->FileTypeOfSaveFilterIndex(filter),
                                                       dialog->PCMData, dialog->CodecData, dialog->MP3Data, Options);
    FileType = target.FileType;
    FileFormat = target.FileFormat;
    // Options counts as valid once at least one page has supplied a format.
    Options.Valid = Options.UsePcmFormat || Options.UseCodec || Options.UseMp3;
    // Settings chosen on the MP3 page become the encoder's defaults.
    if (filter == sfMP3)
        StoreMP3Defaults(dialog->MP3Data);
    // A choice that yields no format cannot be written. The empty name makes SaveDocument treat it
    // like a cancel.
    if (FileFormat == TWavFileFormat::None)
        name.clear();
    return name;
}

// Settles the range first, then target and type, then the refusals and questions, and only then
// writes. AskName forces the file dialog; WholeDocument skips the question about a selection. The
// result is false for a cancel as well as for a failure.
bool TMainForm::SaveDocument(bool AskName, bool WholeDocument)
{
    StopAll();
    bool saved = false;
    bool whole = false;
    bool streamSource = false;
    TWav &wav = Documents->ActiveWav();
    TWavEditor *editor = CurrentEditor();
    // A document read from a web address has no file to write back to, so a name must be asked.
    // streamSource later keeps the address from being proposed as that name.
    if (wav.FileName.toLower().startsWith(QLatin1String("http://"))) {
        AskName = whole = streamSource = true;
    }
    int32_t rangeStart = 0;
    // The range is inclusive at both ends: 1000 samples give 0 to 999, and an empty document gives
    // an end of -1.
    int32_t rangeEnd = wav.NumSamples - 1;
    int32_t selStart = 0, selEnd = rangeEnd;
    if (editor)
        editor->GetSelectedRange(selStart, selEnd);
    if (!WholeDocument && editor && editor->HasSelection()) {
        TAskSaveDialog question(this);
        // Ok takes the whole document, Yes the selection, and any other answer gives up. The
        // controls have not been switched yet, so this return has nothing to restore.
        switch (question.exec()) {
        case mrOk: whole = true; break;
        case mrYes:
            rangeStart = selStart;
            rangeEnd = selEnd;
            break;
        default: return false;
        }
    } else {
        whole = true;
    }
    // Off the time grid the user may trim the range or cancel.
    if (!Session->CheckTimeGrid(rangeStart, rangeEnd, true))
        return false;

    QString target = wav.FileName;
    // A name is also needed when the file does not exist or the name still begins with what
    // NewFileName(-1) returns. Path and bare file name are both tested, without regard to case.
    if (!AskName)
        AskName = !QFileInfo::exists(target) || target.toLower().startsWith(NewFileName(-1).toLower())
                  || QFileInfo(target).fileName().toLower().startsWith(NewFileName(-1).toLower());

    // From here on each way out has to call UpdateControls(true) again, as the cancel below and
    // the end of the method do.
    UpdateControls(false);
    TWavFileType fileType = wav.FileType;
    TWavFileFormat fileFormat = wav.FileFormat;
    // An AVI is not written back as such: its sound is offered as a RIFF file with PCM, under a
    // name the user chooses.
    if (QFileInfo(wav.FileName).suffix().toUpper() == QLatin1String("AVI")) {
        AskName = whole = true;
        fileType = TWavFileType::Riff;
        fileFormat = TWavFileFormat::PCM;
    }
    // The dialog's pages start from the document: its PCM format, and the
    // bit rate of an MP3 source.
    TWaveSaveOptions options;
    {
        const bool isFloat = wav.FileFormat == TWavFileFormat::Float || wav.Float;
        // Sample sizes below 8 bits are no use as a PCM format, so 16 is proposed for them.
        options.PcmFormat = MakeSaveFormat(wav.Frequency, wav.BitsPerSample < 8 ? 16 : wav.BitsPerSample, isFloat,
                                           wav.FileFormat == TWavFileFormat::Extensible, wav.Stereo ? 2 : 1);
        options.UsePcmFormat = true;
        // The configured encoder settings are the base, and just the bit rate and its VBR flag
        // come from the source. Without a known bit rate the dialog keeps its defaults.
        if (wav.FileType == TWavFileType::MP3 && wav.SourceBitRate > 0) {
            options.Mp3 = Cfg.MP3Encoder;
            options.Mp3.kbps = wav.SourceBitRate;
            options.Mp3.VBR = wav.SourceVBR != 0;
            options.UseMp3 = true;
        }
    }
    const TWavFileFormat format = wav.FileFormat;
    // This concerns a WAV file with any format other than PCM, Float or Extensible. Yes keeps that
    // format, No goes to PCM, and both lead through the dialog.
    if (wav.FileType == TWavFileType::Riff && QFileInfo(wav.FileName).suffix().toUpper() == QLatin1String("WAV")
        && format != TWavFileFormat::PCM && format != TWavFileFormat::Float && format != TWavFileFormat::Extensible) {
        const kls::MsgResult answer = kls::messageBox(
            Text(QStringLiteral("AskSaveACM1")) + QStringLiteral("\n\n") + Text(QStringLiteral("AskSaveACM2")),
            Text(QStringLiteral("DlgTitleSave")), kls::MsgButtons::YesNoCancel, kls::MsgIcon::Question, 0, this);
        // This return bypasses the end of the method, so the controls are restored here.
        if (answer == kls::MsgResult::Cancel) {
            UpdateControls(true);
            UpdateStatusBar();
            return false;
        }
        AskName = true;
        fileType = TWavFileType::Riff;
        fileFormat = answer == kls::MsgResult::Yes ? format : TWavFileFormat::PCM;
        // Keeping the compression: the dialog's compression page shows the
        // source's own format.
        const WAVEFORMATEX *source = AcmSourceFormat(PlayLoader);
        if (answer == kls::MsgResult::Yes && source) {
            // SaveDialog returns the same dialog that AskSaveTarget runs later, so the format set
            // here is still on its page then. Without a source format the page stays as it was.
            SaveDialog()->CodecData.Clear();
            SaveDialog()->CodecData.SetWaveFormat(source);
        }
    }
    if (AskName) {
        // Only a whole document from a file proposes its own name. For a selection or a stream the
        // name field starts empty, so the source is not overwritten by habit.
        target = AskSaveTarget(whole && !streamSource ? wav.FileName : QString(), fileType, fileFormat, wav.Frequency,
                               options);
    } else if (fileType == TWavFileType::MP3 && Cfg.MP3Extern.Default) {
        // No dialog ran in which the encoder could be chosen, so the setting decides between the
        // built-in and the external one.
        fileType = TWavFileType::MP3Extern;
    }

    auto error = [this](const QString &Text, const QString &Caption) {
        kls::messageBox(Text, Caption, kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
    };
    const QString blank = QStringLiteral("\n\n");
    // An empty target means the dialog was cancelled. Control then falls through to the end, which
    // restores the controls and returns false.
    if (!target.isEmpty()) {
        const bool sameFile = ComparableFileName(target) == ComparableFileName(wav.FileName);
        const bool exists = QFileInfo::exists(target);
        // When the samples are untouched and just the tags changed, the existing file gets new
        // tags and its sound is not written again. Remote commands and timer recordings do not
        // take this path.
        const bool tagsOnly = sameFile && !wav.Modified && wav.TagsModified && !RemoteCommandActive
                              && !TimerRecordingActive && exists;
        bool openElsewhere = false;
        // The active slot is left out, as its own file is judged by sameFile. Slots without an
        // editor do not count.
        for (int slot = 0; slot < SlotCount; ++slot)
            if (slot != Documents->Active() && Editors[size_t(slot)]
                && ComparableFileName(Documents->Wavs[size_t(slot)].FileName) == ComparableFileName(target))
                openElsewhere = true;
        // True when the range is less than the full document: of 1000 samples, 0 to 999 is no
        // region, 0 to 990 is. It can be true although whole is set, after CheckTimeGrid trimmed
        // the range.
        const bool region = rangeStart > 0 || rangeEnd < wav.NumSamples - 1;
        bool write = true;
        bool force16 = false;
        if (openElsewhere) {
            // Another document reads that file: replacing it would pull the
            // ground from under that document.
            error(target + blank + Text(QStringLiteral("ErrorTargetOpenInEditor")), Text(QStringLiteral("Error")));
            write = false;
        } else if (sameFile && !EditMode && PlayLoader && !tagsOnly) {
            // Outside edit mode PlayLoader reads from this very file while it would be written. A
            // tag update is exempt, because it closes the loader first.
            error(Text(QStringLiteral("ErrorInAndOutIsSame1")) + blank + Text(QStringLiteral("ErrorInAndOutIsSame2")),
                  Text(QStringLiteral("Error")));
            write = false;
        } else if (EditMode && sameFile && region && !tagsOnly) {
            // Writing a part over the document's own file would lose the rest of it.
            error(Text(QStringLiteral("ErrorInAndOutIsSameForRegion")), Text(QStringLiteral("Error")));
            write = false;
        }
        // Asked only when the file dialog did not run, since that has its own overwrite prompt.
        // For a tag update the text speaks of the song information instead of the file.
        if (write && !AskName && exists && Cfg.QueryOverwrite) {
            const QString text = QLatin1Char('"') + target + QStringLiteral("\" ") + Text(QStringLiteral("AlreadyExist"))
                                 + QLatin1Char('.') + blank
                                 + Text(tagsOnly ? QStringLiteral("overwritesonginfo") : QStringLiteral("overwrite"))
                                 + QStringLiteral(" ?");
            if (kls::messageBox(text, Text(QStringLiteral("Save")), kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0,
                                this)
                != kls::MsgResult::Yes)
                write = false;
        }
        // Yes sets force16, No keeps the sample size, and Cancel gives up the save. A tag update
        // writes no samples and needs no answer.
        if (write && wav.FileFormat == TWavFileFormat::PCM && wav.BitsPerSample < 16 && !tagsOnly) {
            const kls::MsgResult answer =
                kls::messageBox(Text(QStringLiteral("AskSaveAs16Bit")) + QStringLiteral(" ?"),
                                Text(QStringLiteral("SaveWaveFile")), kls::MsgButtons::YesNoCancel,
                                kls::MsgIcon::Question, 0, this);
            if (answer == kls::MsgResult::Cancel)
                write = false;
            force16 = answer == kls::MsgResult::Yes;
        }
        if (write && exists && !QFileInfo(target).isWritable()) {
            error(target + blank + Text(QStringLiteral("ErrorWriteProtected")), Text(QStringLiteral("Save")));
            write = false;
        }
        if (write && tagsOnly) {
            // The group gets plain pointers to the two tags; the document keeps owning them and
            // must outlive it.
            TWavTagGroup tags{wav.ID3v1.get(), wav.ID3v2.get(), wav.TagsSupported, wav.TagsModified};
            const bool hadPlayLoader = !EditMode && PlayLoader;
            if (hadPlayLoader) {
                // The loader is closed before its file is changed, and the pointer is cleared so
                // that nothing uses the deleted object.
                delete PlayLoader;
                PlayLoader = nullptr;
            }
            saved = UpdateFileTags(this, target, wav.FileType, tags);
            // The file is opened again whether or not the update succeeded; otherwise the document
            // would be left without a loader. In edit mode a store that reads from a file is
            // attached to it again.
            if (hadPlayLoader)
                OpenFileIntoSlot(target, false, !RemoteCommandActive && !TimerRecordingActive, 1.0f);
            else if (EditMode && wav.Tmp->WavLoad())
                Session->ReattachSource(target);
            if (saved)
                Documents->ActiveWav().TagsModified = false;
        } else if (write) {
            // Both ends belong to the range, hence the + 1: 0 to 999 are 1000 samples. The count
            // is made in 64 bits so that a very long document cannot overflow it.
            auto room = [&](const QString &Folder) {
                return CheckFreeDiskSpace(Folder, int64_t(rangeEnd) - rangeStart + 1, wav.Frequency,
                                          wav.BitsPerSample, wav.Stereo, fileType, fileFormat);
            };
            // A document read from its own file may be written in the
            // temporary folder when its folder has no room for a second copy.
            QString writeName = target;
            const bool ownSource = sameFile && EditMode && wav.Tmp->WavLoad();
            // An empty writeName stands for "no room anywhere". The detour through the temporary
            // folder is open just to a document that reads from the target, and only if that
            // folder exists and has room itself.
            if (!room(QFileInfo(target).absolutePath())) {
                writeName.clear();
                if (ownSource && !Cfg.TempPath.isEmpty() && QDir(Cfg.TempPath).exists() && room(Cfg.TempPath)) {
                    const QString suffix = QFileInfo(target).suffix();
                    // The temporary file keeps the target's extension, so "song.wav" is first
                    // written under a name ending in ".wav"; a target without one gets none.
                    writeName = MakeTempFileName(AddTrailingBackslash(Cfg.TempPath),
                                                 suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
                }
            }
            if (writeName.isEmpty()) {
                error(target + blank + Text(QStringLiteral("ErrorNotEnoughSpaceOnDisk")), Text(QStringLiteral("Save")));
            } else {
                // The driver writes beside the target and replaces it only
                // with the complete file, so a document read from the target
                // keeps its source until the new file stands.
                const bool readsSource = EditMode && wav.Tmp->WavLoad();
                // Both flags are noted before SaveFile runs, so that the document can be marked as
                // changed again after a partial save or a failed copy.
                const bool wasModified = wav.Modified, tagsWereModified = wav.TagsModified;
                // writeName is where the data goes now, target the name it is meant for. The two
                // differ only on the detour through the temporary folder.
                saved = Session->SaveFile(writeName, target, rangeStart, rangeEnd, fileType, fileFormat, force16,
                                 &options);
                if (saved && writeName != target) {
                    // On one disk the new file replaces the old at once.
                    std::error_code failed;
                    // The overload with an error_code reports a failure instead of throwing. A
                    // rename between two file systems fails, which leads to the copy below.
                    std::filesystem::rename(QFile::encodeName(writeName).toStdString(),
                                            QFile::encodeName(target).toStdString(), failed);
                    if (failed) {
                        // On another disk the old file must make room for
                        // the copy: the store reads the new file first, and
                        // keeps it when the copy fails, so the document
                        // loses nothing.
                        saved = Session->ReattachSource(writeName);
                        if (saved) {
                            // QFile::copy does not overwrite an existing file, so the old one has
                            // to go first. By now the store reads from writeName and no longer
                            // depends on it.
                            QFile::remove(target);
                            saved = QFile::copy(writeName, target);
                            if (saved) {
                                QFile::remove(writeName);
                            } else {
                                // Whatever the failed copy left at the target is removed. The
                                // temporary file is now the complete version, so it stays and the
                                // document takes its name.
                                QFile::remove(target);
                                Documents->ActiveWav().FileName = writeName;
                                error(target + blank + Text(QStringLiteral("ErrorNotEnoughSpaceOnDisk")),
                                      Text(QStringLiteral("Save")));
                            }
                        } else {
                            // The store could not switch to the new file, but the old target is
                            // still in place, so the temporary file can go.
                            QFile::remove(writeName);
                            error(target + blank + Text(QStringLiteral("ErrorNotEnoughSpaceOnDisk")),
                                  Text(QStringLiteral("Save")));
                        }
                        if (!saved) {
                            // The target does not hold the document, so it is marked as changed
                            // and closing asks about it again.
                            wav.Modified = true;
                            wav.TagsModified = tagsWereModified;
                        }
                    }
                }
                // A part written elsewhere saves none of the document's own
                // changes: they stay marked, so closing still asks.
                if (saved && (!whole || region)) {
                    wav.Modified = wasModified;
                    wav.TagsModified = tagsWereModified;
                }
                // A range trimmed to the time grid is a part of the
                // document: the document stays bound to its own source.
                if (saved && whole && !region) {
                    TWav &done = Documents->ActiveWav();
                    done.FileType = fileType;
                    done.FileFormat = fileFormat;
                    if (EditMode) {
                        // The document shows the format it was saved in: a
                        // store that reads the file takes all of it, one that
                        // holds its own frames keeps their rate and length.
                        const bool reattached = readsSource && Session->ReattachSource(target, true);
                        if (!readsSource)
                            Session->TakeSavedFormat(target);
                        // The file has been written, but the document cannot read it back. Its
                        // editor is closed rather than left without a source, and the save is
                        // reported as failed.
                        if (readsSource && !reattached) {
                            error(Text(QStringLiteral("ErrorReloadInputFile1")) + QLatin1Char('\n')
                                      + Text(QStringLiteral("ErrorReloadInputFile2")),
                                  Text(QStringLiteral("Error")));
                            saved = false;
                            if (editor)
                                editor->Frame()->close();
                        } else {
                            // The document takes its new name only once its store has the saved
                            // file or needs none.
                            done.FileName = target;
                            if (force16)
                                done.BitsPerSample = 16;
                            if (editor) {
                                // After a reattach the samples come from another file, so the
                                // editor must take them in anew. A store with its own frames needs
                                // just the new caption.
                                if (reattached)
                                    editor->WavChanged();
                                editor->UpdateCaption();
                            }
                        }
                    } else {
                        // Outside edit mode the saved file is opened afresh into the slot, so the
                        // document plays what was written.
                        OpenFileIntoSlot(target, false, !RemoteCommandActive && !TimerRecordingActive, 1.0f);
                    }
                }
            }
        }
    }
    // CurrentEditor is asked again instead of using the pointer from the start, as the steps above
    // may have changed which editor is open.
    if (saved && EditMode && CurrentEditor())
        CurrentEditor()->StorePeakFile();
    // A recording in an editor, once saved as its file, is no new document.
    if (saved && EditMode && NewFileMode && !Documents->ActiveWav().Modified)
        NewFileMode = false;
    // Successful, refused and failed saves all meet here, so the controls and the status bar are
    // restored in each case.
    UpdateControls(true);
    UpdateStatusBar();
    return saved;
}
