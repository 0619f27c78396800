// The state shown and kept current: the six status panels, the time panels
// and position track bar, the enabled state of every button and menu item
// (one rule table), the menu check marks, the device buttons, the CD-player
// menu and the 500 ms housekeeping timer.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "displays/forms/KlsFFTdisplay.h"
#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/ui/KlsAppVisible.h"
#include "mainwindow/forms/KlsMainDisplays.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "mainwindow/forms/KlsTimePanel.h"
#include "platform/core/Clock.h"
#include "platform/core/ProcessPriority.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"
#include "wavedata/core/formats/KlsAdPcm.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavLoadKlsPlugin.h"
#include "wavedata/core/formats/WavLoadMP3.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/uac/WavLoadKlsUAC.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QStorageInfo>

#include <cmath>

// Moves a frame back to the grid line at or before it. The grid counts lines per second, so one
// cell is Frequency / grid frames: at 44100 Hz with a grid of 10 a cell is 4410 frames, and frame
// 10000 lies 2.27 cells in, is cut to 2 and becomes 8820.
int32_t TMainForm::SnapToGrid(int32_t Frame)
{
    const int grid = Cfg.TimeGrid;
    // A grid of zero or less means no snapping; the frame comes back unchanged and the division
    // below is not reached.
    if (grid <= 0)
        return Frame;
    // The cell stays a fraction, because many grids do not divide the sample rate evenly. Rounding
    // it here would let later grid lines drift further off the longer the document is.
    const double unit = double(Documents->ActiveWav().Frequency) / grid;
    // A document without a sample rate gives a cell of zero, which the next line would divide by.
    if (unit <= 0)
        return Frame;
    return int32_t(std::lrint(std::trunc(Frame / unit) * unit));
}

// Writes one status panel and refits the row. Panels 1 to 3 are sized to their text, panel 5 gets
// a leading blank, and panels 0 and 4 are written without touching the widths. A caller that reads
// panel 5 back has to trim it first, or each round would add another blank.
void TMainForm::SetStatusText(int Index, const QString &Text)
{
    QString shown = Text;
    if (Index >= 1 && Index <= 3) {
        // The panel gets its new width before the fit, because FitStatusPanels adds up the widths
        // the panels have at that moment.
        StatusBar->SetPanelWidth(Index, StatusBar->TextWidth(Text) + 10);
        FitStatusPanels(StatusBar->TextWidth(Text));
    } else if (Index == 5) {
        shown = QLatin1Char(' ') + Text;
        FitStatusPanels(StatusBar->TextWidth(shown));
    }
    StatusBar->SetPanelText(Index, shown);
}

// Gives panel 0 what the others leave of the bar. W is the width to keep free beside panels 1 to
// 4, and 40 more is held back: a bar of 800 with W at 60 and the others at 300 leaves 400. On a
// narrow bar the result stops at 20 instead of going negative.
void TMainForm::FitStatusPanels(int W)
{
    int others = 0;
    for (int i = 1; i <= 4; ++i)
        others += StatusBar->PanelWidth(i);
    StatusBar->SetPanelWidth(0, std::max(20, StatusBar->width() - W - others - 40));
}

// Shows the transport's position in the time panel, the track bar and, with ToEditor, the visible
// editor. Without a file name it blanks everything and returns. The texts are rewritten when the
// position has moved far enough, but the displays at the end are fed on every call outside
// recording.
void TMainForm::UpdatePositionDisplay(bool ToEditor, bool ShowMs)
{
    const TWav &wav = Documents->ActiveWav();
    if (wav.FileName.isEmpty()) {
        // The tag is 1 just for the span of the SetPos call, so that a move made by the program
        // can be told from one made by the user. It has to go back to 0 right after.
        SetComponentTag(TimeTrackBar, 1);
        TimeTrackBar->SetPos(0);
        SetComponentTag(TimeTrackBar, 0);
        TimePanel->clear();
        TotalTimePanel->clear();
        for (int i = 1; i <= 5; ++i)
            SetStatusText(i, QString());
        ShownPositionMs = -1;
        return;
    }
    // Its Cancel counts even while the position stands.
    ShowPlayToFileProgress();
    // Recording counts as running too, so the threshold below spares the panel needless redraws in
    // both cases.
    const bool running = Session->Playing() || IsRecording();
    // The smallest step worth redrawing is 10 ms of document time. Faster playback covers more of
    // the document in the same real time, so the step grows with it: a factor of 4 makes it 40 ms.
    qint64 threshold = 10;
    if (running && Transport->SpeedFactor != 1.0)
        threshold = std::llrint(10 * Transport->SpeedFactor);
    // While stopped, the position is shown whatever the distance, so a small move by hand or a
    // jump to the start is not swallowed by the threshold.
    if (!running || std::llabs(Transport->PositionMs - ShownPositionMs) >= threshold) {
        ShownPositionMs = Transport->PositionMs;
        TimePanel->setText(ShowMs ? FormatMsMinSecMs(Transport->PositionMs) : FormatMsMinSec(Transport->PositionMs));
        // The bar moves a step every few seconds: its tag (a property set
        // by name) is touched only when it does.
        const int barPos =
            Transport->TotalMs <= 0 ? 0 : int(qint64(TimeTrackBar->Max()) * Transport->PositionMs / Transport->TotalMs);
        // A bar the user is dragging is left alone, or it would jump back under the mouse. The bar
        // position is the played share of Max, cut to a whole step: with a Max of 1000, 90 s of a
        // 180 s document gives 500. A document of no length gives 0.
        if (!DraggingTimeBar && barPos != TimeTrackBar->Pos()) {
            SetComponentTag(TimeTrackBar, 1);
            TimeTrackBar->SetPos(barPos);
            SetComponentTag(TimeTrackBar, 0);
        }
        // The editor's cursor follows only on request, and not while the main window is disabled.
        if (ToEditor && !MainWindowDisabled)
            if (TWavEditor *editor = CurrentEditor(); editor && editor->isVisible())
                editor->SetPositionMs(Transport->PositionMs);
    }
    if (!MainWindowDisabled && !IsRecording()) {
        Displays->FeedFromSource();
        // Stopped, the meters and the mini spectrum fall back to nothing.
        FeedMeters(nullptr, 0, false, 0);
    }
}

// Formats a byte count in the largest unit that reaches 1, with 1024 as the step between units.
// 1610612736 bytes on drive D become "D: 1.50 GB free" when FreeWord is "free".
QString TMainForm::FreeSpaceText(const QString &Drive, qint64 Free, const QString &FreeWord)
{
    const double g = double(Free) / (1024.0 * 1024.0 * 1024.0);
    const double m = double(Free) / (1024.0 * 1024.0);
    const double k = double(Free) / 1024.0;
    // Keeps about three digits whatever the size: 250 has no decimals, 25.3 has one and 2.53 has
    // two.
    auto decimals = [](double v) { return v >= 100 ? 0 : v >= 10 ? 1 : 2; };
    QString number, unit;
    if (g >= 1) {
        number = QString::number(g, 'f', decimals(g));
        unit = QStringLiteral(" GB ");
    } else if (m >= 1) {
        number = QString::number(m, 'f', decimals(m));
        unit = QStringLiteral(" MB ");
    } else {
        // Below one megabyte whole kilobytes are enough, so a few hundred bytes can show as 0 kB.
        number = QString::number(k, 'f', 0);
        unit = QStringLiteral(" kB ");
    }
    return Drive + QStringLiteral(": ") + number + unit + FreeWord;
}

// Fills the total time, the size with its bit rate (panel 3) and the free disk space (panel 4). It
// also writes to the document: in edit mode FileSize is recalculated here.
void TMainForm::UpdateSizeDisplay(bool ShowMs)
{
    TWav &wav = Documents->ActiveWav();
    if (wav.FileName.isEmpty() || Specials) {
        TimePanel->clear();
        TotalTimePanel->clear();
        for (int i = 1; i <= 5; ++i)
            SetStatusText(i, QString());
        return;
    }
    TotalTimePanel->setText(ShowMs ? FormatMsMinSecMs(Transport->TotalMs) : FormatMsMinSec(Transport->TotalMs));
    // In edit mode the length changes with each edit, so the size follows from the samples: 441000
    // frames in 16 bit stereo are 441000 * 2 * 2 = 1764000 bytes, shown as 1.68 MB. The cast comes
    // first so that the product of a long document is formed in 64 bits.
    if (EditMode)
        wav.FileSize = int64_t(wav.NumSamples) * (wav.Stereo ? 2 : 1) * (wav.BitsPerSample / 8);

    // ADPCM in this container is sized from its sample count, so the calculated data size is shown
    // here and not FileSize.
    const int64_t bytes = (wav.FileType == TWavFileType::Kls && wav.FileFormat == TWavFileFormat::ADPCM)
                             ? AdPcmDataSize(wav.NumSamples, wav.Stereo)
                             : wav.FileSize;
    QString size = QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 2) + QStringLiteral(" MB");
    // A variable rate has no single number to show, so the word VBR takes its place and Kbps is
    // ignored.
    auto rate = [](bool VBR, int Kbps) {
        return VBR ? QStringLiteral("   VBR") : QStringLiteral("   %1 kbps").arg(Kbps);
    };
    // The type of the loader decides where the bit rate comes from. With no loader the casts give
    // null, and the size stands alone, as it does for loader types not named here.
    if (auto *uac = dynamic_cast<TWavLoadKlsUAC *>(PlayLoader)) {
        size += rate(uac->VBR(), uac->Bitrate());
    } else if (auto *mp3 = dynamic_cast<TWavLoadMP3 *>(PlayLoader)) {
        size += rate(mp3->VBR(), mp3->Bitrate());
    } else if (auto *plugin = dynamic_cast<TWavLoadKlsPlugin *>(PlayLoader)) {
        // Only a plug-in that declares bit rates has one worth showing.
        const TKlsPluginManager *plugins = GetPluginManager();
        // The lookup may come back empty, hence the test for info before its flag is read.
        const TKlsPluginManagerInfo *info = plugins->GetInfo(plugins->IndexOfFileType(wav.FileType));
        if (info && info->FlagBitrate) {
            // A plug-in shows its rate first and VBR behind it when both apply, as in "192 kbps
            // VBR", unlike the two loaders above, which show one or the other.
            size += rate(false, plugin->BitRate());
            if (plugin->VBR())
                size += rate(true, 0);
        }
    }
    SetStatusText(3, size);

    // The free space shown is that of the folder a recording would use: the recorder's folder when
    // a file type or format is set, otherwise the folder for temporary files.
    const bool intoFile = Cfg.FileType != TWavFileType::None || Cfg.FileFormat != TWavFileFormat::PCM;
    QString folder = intoFile ? Cfg.RecorderPath : Cfg.TempPath;
    // An empty recorder path falls back to the temporary folder, so that the panel does not ask
    // for the space of an empty path.
    if (folder.isEmpty())
        folder = Cfg.TempPath;
    // bytesAvailable is what the current user may still write, which can be less than the volume's
    // free space where quotas apply.
    const QStorageInfo storage(folder);
    SetStatusText(4, FreeSpaceText(storage.rootPath(), storage.bytesAvailable(), Text(QStringLiteral("free"))));
}

// Redraws the whole bar in a fixed order. The position and size come first, because a bar that has
// nothing to show then wipes panels 1 to 4 again; the state in panel 5 comes last and settles the
// width of panel 0.
void TMainForm::UpdateStatusBar(bool ToEditor, bool ShowMs)
{
    // Displays can still be null here. The cast relies on the window kept under the name FFT being
    // a TFFTDisplayForm.
    if (QWidget *fft = Displays ? Displays->Window(QStringLiteral("FFT")) : nullptr)
        static_cast<TFFTDisplayForm *>(fft)->Redraw();
    UpdatePositionDisplay(ToEditor, ShowMs);
    UpdateSizeDisplay(ShowMs);

    const TWav &wav = Documents->ActiveWav();
    // A tag counts when the document has audio and at least one of the two tags exists, is enabled
    // and is not empty. The null tests stand first because either tag can be missing.
    UpdateTagPanels(wav.NumSamples > 0
                    && ((wav.ID3v1 && !wav.ID3v1->IsEmpty() && wav.ID3v1->Enabled())
                        || (wav.ID3v2 && !wav.ID3v2->IsEmpty() && wav.ID3v2->Enabled())));
    QString songText;
    const bool songWindow = SongListForm != nullptr;
    // The track processor shows its document in its own window.
    const TWavEditor *editor = CurrentEditor();
    const bool trackProc = editor && editor->TrackMode;
    // With the song-list window open, its own text decides: SongListStatusText returns false for
    // an error, an empty list or no selection, but has still set the message that goes into panel
    // 0 below. Without that window a named document is shown unless Specials or the track
    // processor is active.
    const bool filled = songWindow ? SongListStatusText(songText) && !wav.FileName.isEmpty()
                                   : !wav.FileName.isEmpty() && !Specials && !trackProc;
    if (!filled) {
        // Written directly, because panel 0 is not sized to its text. Outside the song list
        // songText is empty here, which clears the panel.
        StatusBar->SetPanelText(0, songText);
        for (int i = 1; i <= 4; ++i)
            SetStatusText(i, QString());
    } else {
        QString name = songWindow ? songText : wav.FileName;
        if (CurrentCDLoader())
            name += QStringLiteral("   ") + CDTrackText();
        // The star marks unsaved audio or tags. TmrCheckTimer looks for it at the end of this
        // panel to see whether the mark still matches the document, so it has to remain the last
        // character.
        if (wav.Modified || wav.TagsModified)
            name += QLatin1Char('*');
        StatusBar->SetPanelText(0, name);

        const QString &formatText = Documents->SlotFormatText[size_t(Documents->Active())];
        // The text kept for the slot describes the file as it was loaded. Once the audio is
        // modified it may no longer fit, so the format is put together from the document itself.
        if (wav.Modified || formatText.isEmpty()) {
            // The division drops the remainder: 44100 shows as 44 kHz and 22050 as 22 kHz.
            QString text = QString::number(wav.Frequency / 1000) + QStringLiteral(" kHz ");
            if (wav.FileFormat == TWavFileFormat::PCM || wav.FileFormat == TWavFileFormat::ADPCM
                || wav.FileFormat == TWavFileFormat::Float || wav.FileFormat == TWavFileFormat::Extensible)
                text += QString::number(wav.BitsPerSample) + QStringLiteral(" bit ");
            text += wav.Stereo ? QStringLiteral("stereo") : QStringLiteral("mono");
            SetStatusText(2, text);
        } else {
            SetStatusText(2, formatText);
        }

        // The codec text belongs to the slot as the format text does; where it is empty, the
        // format name stands without a trailing blank.
        const QString &codec = Documents->SlotCodecText[size_t(Documents->Active())];
        auto withCodec = [&codec](const QString &x) { return codec.isEmpty() ? x : x + QLatin1Char(' ') + codec; };
        switch (wav.FileType) {
        case TWavFileType::Riff:
            if (wav.FileFormat == TWavFileFormat::PCM)
                SetStatusText(1, withCodec(QStringLiteral("PCM")));
            else if (wav.FileFormat == TWavFileFormat::Float)
                SetStatusText(1, withCodec(QStringLiteral("FLOAT")));
            else if (wav.FileFormat == TWavFileFormat::Extensible)
                SetStatusText(1, withCodec(wav.Float ? QStringLiteral("FLOAT") : QStringLiteral("PCM")));
            else
                SetStatusText(1, withCodec(QStringLiteral("ACM")));
            break;
        case TWavFileType::Kls:
            if (wav.FileFormat == TWavFileFormat::PCM)
                SetStatusText(1, QStringLiteral("PCM"));
            else if (wav.FileFormat == TWavFileFormat::ADPCM)
                SetStatusText(1, QStringLiteral("ADPCM"));
            else if (wav.FileFormat == TWavFileFormat::UAC)
                SetStatusText(1, QStringLiteral("UAC"));
            break;
        case TWavFileType::MP3: SetStatusText(1, QStringLiteral("MP3")); break;
        case TWavFileType::AVI: SetStatusText(1, codec.isEmpty() ? QStringLiteral("AVI PCM")
            : QStringLiteral("AVI ") + codec); break;
        // Other types are named by the plug-in that handles them, through its file extension in
        // capitals. Without an entry the panel is blank.
        default: {
            TKlsPluginManager *plugins = GetPluginManager();
            const TKlsPluginManagerInfo *info = 
                plugins->GetInfo(plugins->IndexOfFileType(wav.FileType));
            SetStatusText(1, info ? info->FileExtension.toUpper() : QString());
            break;
        }
        }
    }

    // The first state that applies wins, so the order is the rule. Pause is asked before
    // recording, so that a paused recording is not shown as running, and playing comes before the
    // modes, so that playback in edit or song-list mode reads as playing. Speed number 2 adds
    // "2:1".
    QString state;
    if (trackProc)
        state = Text(QStringLiteral("TrackProcessor"));
    else if (RecordingSession->Paused())
        state = Text(QStringLiteral("Pause"));
    else if (IsRecording())
        state = Text(LevelMonitoring ? QStringLiteral("Monitoring") : QStringLiteral("Recording"));
    else if (Session->Playing())
        state = Transport->SpeedNumber == 1 ? Text(QStringLiteral("Playing"))
                                 : Text(QStringLiteral("Playing")) + QStringLiteral(" %1:1").arg(Transport->SpeedNumber);
    else if (NewFileMode)
        state = Text(QStringLiteral("NewFileMode"));
    else if (EditMode)
        state = Text(QStringLiteral("EditMode"));
    else if (SongListForm)
        state = Text(QStringLiteral("SonglistMode"));
    else if (PlayLoader)
        state = Text(QStringLiteral("PlayMode"));
    // Set last on purpose: this call fits panel 0 to the final widths of the others and of this
    // text.
    SetStatusText(5, state);
}

// Gives the loader of the CD being played, or null in edit mode and for other loaders. CDTrackText
// relies on this check for its static cast, so the type tested here must not be widened without
// changing that cast.
TWavLoad *TMainForm::CurrentCDLoader()
{
    return EditMode ? nullptr : dynamic_cast<TWavLoadScsiCD *>(PlayLoader);
}

QString TMainForm::CDTrackText()
{
    auto *cd = static_cast<TWavLoadScsiCD *>(CurrentCDLoader());
    if (!cd)
        return QString();
    // One millisecond is added because the search below asks for a start strictly before this
    // sample; a position exactly on a track's start would otherwise still count to the track
    // before.
    const int64_t at = TimeToSample(std::max<qint64>(0, Transport->PositionMs + 1));
    const int count = cd->GetTrackCount();
    int track = 0;
    // Searches from the last track back and takes the first that starts before the position. With
    // starts at 0, 1000000 and 2000000, sample 1500000 fails for index 2 and matches index 1.
    // Index 0 is not asked for: it is what remains when none matches.
    for (int i = count - 1; i >= 1; --i) {
        TCDTrackInfo info;
        cd->GetTrackExtent(i, info);
        if (info.StartSample < at) {
            track = i;
            break;
        }
    }
    // The index is capped at SlotCount - 1, so tracks beyond that share the last name used, while
    // the count beside it stays the full number of tracks.
    return CDTrackNames[size_t(std::min(track, SlotCount - 1))] + QStringLiteral(" - ") + QString::number(count) + QLatin1Char(' ')
           + Text(QStringLiteral("Tracks"));
}

// Works out the enabled state of the buttons and menu items from the current state and returns
// whether the window is ready for commands. Buttons are set first, because many menu items below
// copy the state of their button. It can be called at any time: apart from its own bookkeeping it
// changes only what the controls show.
bool TMainForm::UpdateControls(bool Enabled)
{
    using P = TMainFormParts;
    // Busy wins over the caller's wish, so a call with true during an operation does not release
    // the controls.
    const bool e = Enabled && !Busy;
    ControlsEnabled = e;
    const TWav &wav = Documents->ActiveWav();
    const bool playing = Session->Playing();
    const bool recording = IsRecording();
    const bool hasAudio = wav.NumSamples > 0;
    TWavEditor *editor = CurrentEditor();
    const bool trackProc = editor && editor->TrackMode;
    const bool exclusive = ExclusiveWork;
    const bool songList = Session->State.SongListMode;
    const bool songWin = SongListForm != nullptr;
    // While the seek timer runs, Backward and Forward stay enabled through seekable, so that a
    // held button is not cut off, whereas Play and the commands that need ready have to wait.
    const bool seekActive = SeekTimer->isActive();
    const bool seekable = e && SoundOutputAvailable && !recording && hasAudio;
    const bool canPlay = seekable && !seekActive;
    const bool ready = e && !seekActive;
    // In edit or new-file mode changed audio or changed tags can be saved. In plain play mode it
    // is changed tags alone, and only while the audio itself is unmodified. A document without
    // samples has nothing to save in either case.
    const bool saveable = (EditMode || NewFileMode) ? wav.NumSamples >= 1 && (wav.Modified || wav.TagsModified)
                                                    : wav.NumSamples >= 1 && wav.TagsModified && !wav.Modified;
    const bool recTools2 = recording && Cfg.ToolWindows == 2;

    auto set = [this](const char *Name, bool On) {
        if (QAction *a = Item(QLatin1String(Name)))
            a->setEnabled(On);
    };

    BtnBackward->setEnabled(seekable);
    BtnForward->setEnabled(seekable);
    BtnPlay->setEnabled(canPlay);
    // In song-list mode these two step through the list, which needs no loaded audio. They stay
    // enabled there so that the user can get past a song that failed to open.
    BtnRewind->setEnabled(canPlay || songList);
    BtnEndPos->setEnabled(canPlay || songList);
    BtnEffects->setEnabled(!recording && P::EffectsRack);
    BtnPlugins->setEnabled(!recording && P::PluginRack);
    MasterSpeedTrackBar->setEnabled(!recording && P::Racks);
    MasterPitchTrackBar->setEnabled(!recording && P::Racks);
    BtnMasterSpeedTranspose->setEnabled(!recording && Transport->SpeedNumber == 1 && MasterSpeedTrackBar->Pos() != 100
                                        && P::Racks);
    BtnSongList->setEnabled(ready && !recording && !exclusive && !EditMode && P::SongLists);
    // Opening or creating a document would replace the song the list has opened, so load also
    // rules out song-list mode; tools below is the same rule without that part.
    const bool load = ready && !playing && !recording && !exclusive && !songList;
    BtnNew->setEnabled(load && P::NewDocument);
    BtnLoad->setEnabled(load);
    const bool tools = ready && !playing && !recording && !exclusive;
    BtnSpecial->setEnabled(tools && P::Specials);
    BtnSetup->setEnabled(tools && P::Settings);
    BtnTrackProcessor->setEnabled(ready && !playing && !recording && !trackProc && P::Tools);
    BtnCDBurn->setEnabled(!playing && !recording && P::CDBurn);
    BtnSave->setEnabled(ready && !playing && !recording && !songWin && !exclusive && saveable && P::Saving);
    BtnMaster->setEnabled(ready && !recording && !exclusive && P::Mixer);
    const bool displays = !exclusive && !(recTools2 && !LevelMonitoring);
    BtnEdit->setEnabled(ready && !playing && !recording && !songWin && !exclusive && !StreamLoading && P::Editor);
    BtnAudioCD->setEnabled(load && P::CDPlayer);
    // Level monitoring counts as recording, so it is let through here; otherwise the button that
    // switches it on could not switch it off again.
    const bool recordLevel = ready && SoundOutputAvailable && !playing && !(recording && !LevelMonitoring)
                             && !exclusive && !songList && P::Recording;
    BtnRecordLevel->setEnabled(recordLevel);
    // A running recording does not disable the button, which has to remain usable to end it. It
    // does not test for song-list mode either.
    const bool record = ready && SoundOutputAvailable && !playing && !exclusive && P::Recording;
    BtnRecord->setEnabled(record);
    BtnAudioTimer->setEnabled(ready && !recording && P::AudioTimer);
    // FillDeviceButtons leaves the hint empty on a button that has no device, and that empty hint
    // is what keeps the button disabled here.
    for (auto *devices : {&BtnPlayDev, &BtnRecDev})
        for (TVclxButton *b : *devices)
            b->setEnabled(!recording && !b->Hint().isEmpty() && P::Mixer);
    set("MnuToolsTrackProcessor", !recording && !playing && !trackProc && P::Tools);
    set("MnuToolsCDBurn", !recording && !playing && P::CDBurn);
    for (const char *name : {"MnuToolsMixer", "MnuToolsMixerMasterSelect"})
        if (QAction *a = Item(QLatin1String(name)))
            a->setVisible(Cfg.Mixer && Mixer && P::Mixer);
    set("MnuFileNew", load && P::NewDocument);
    set("MnuFileOpen", load);
    set("MnuFileOpenCDROM", load && P::CDPlayer);
    set("MnuFileOpenHttp", load);
    for (int i = 1; i <= 9; ++i)
        if (QAction *a = Item(QStringLiteral("MnuFileHistory%1").arg(i)))
            a->setEnabled(load);
    set("MnuFileSave", BtnSave->isEnabled());
    set("MnuFileSaveAs", ready && !playing && !recording && hasAudio && !songList && P::Saving);
    set("MnuFileSetup", BtnSetup->isEnabled());
    set("MnuFileWizard", !recording && P::StartWizard);
    BtnWizard->setEnabled(!recording && P::StartWizard);
    for (const char *name : {"MnuToolsEffects", "MnuToolsEqualizer", "MnuToolsReverb", "MnuToolsEcho",
                             "MnuToolsDynamic", "MnuToolsStereoExpander"})
        set(name, !recording && P::Racks);
    set("MnuToolsPlugins", !recording && P::PluginRack);
    set("MnuToolsAudioTimer", !recording && P::AudioTimer);
    set("MnuViewCloseAll", !recording);
    set("MnuViewDefault", !recording && P::Layout);
    set("MnuEditSongInfo", ready && !playing && !recording && P::SongInfo);
    set("MnuEditOpen", ready && !playing && !recording && !songList && !StreamLoading && P::Editor);
    set("MnuEditClose", ready && !playing && !recording && !songList && P::Editor);
    // editorMenu includes the test for a null editor. Each use of active below stands behind it
    // and is skipped when it is false, so that order has to be kept.
    TWavEditor *active = ActiveEditor();
    const bool editorMenu = ready && !playing && !recording && !MdiArea->subWindowList().isEmpty() && active
                            && active->IsEditorPageActive();
    set("MnuEditUndo", editorMenu && active->BtnUndo->isEnabled());
    set("MnuEditRedo", editorMenu && active->BtnRedo->isEnabled());
    set("MnuEditCut", editorMenu && active->BtnCut->isEnabled());
    set("MnuEditCopy", editorMenu && active->BtnCopy->isEnabled());
    set("MnuEditPaste", editorMenu && active->BtnPaste->isEnabled());
    set("MnuEditSpecialPaste", editorMenu && active->BtnPaste->isEnabled() && TWavEditorParts::InsertOverlay);
    set("MnuEditSelectAll", editorMenu);
    // An editor that follows the main window is updated along with it, but only while it is
    // visible.
    if (EditorFollowsControls && editor && editor->isVisible())
        editor->UpdateControlsQuiet(ready && !playing && !recording);
    // The speed items change a running playback, so they are enabled while playing and not before.
    // The temporary bytes of the name live until the call returns, which is as long as set needs
    // them.
    for (int n = 1; n <= 5; ++n)
        set(QStringLiteral("MnuRunPlay%1").arg(n).toLatin1().constData(), playing);
    for (const char *name : {"MnuRunPlay", "MnuPopupRunPlay", "MnuRunPlayBackward", "MnuPopupRunPlayBackward",
                             "MnuRunPlayEndlessLoop"})
        set(name, BtnPlay->isEnabled());
    for (const char *name : {"MnuRunPlaySpeed", "MnuRunPlayPitch", "MnuRunPlayPitchNo"})
        set(name, BtnPlay->isEnabled() && P::Racks);
    // The wizard and the settings dialog come with their own work.
    set("MnuFileMixerWizard", bool(ShowAudioConfigWizard));
    set("MnuRecordSettings", BtnSetup->isEnabled());
    set("MnuRunPlayFile", BtnPlay->isEnabled() && !playing && P::PlayToFile);
    set("MnuPopupRunPlayFile", BtnPlay->isEnabled() && !playing && P::PlayToFile);
    set("MnuRunRecord", record);
    for (const char *name : {"MnuRunRecordStream", "MnuRunRecordStream1", "MnuFileInternetRadioStreamer"})
        set(name, record && P::Streams);
    set("MnuRunRecordLevel", recordLevel);
    set("MnuToolsGenerator", BtnSpecial->isEnabled());
    set("MnuToolsSongList", BtnSongList->isEnabled());
    set("MnuToolsStreamer", P::Streams);
    const bool children = !MdiArea->subWindowList().isEmpty();
    for (const char *name : {"MnuWindowCascade", "MnuWindowHTile", "MnuWindowVTile", "MnuWindowMinimize",
                             "MnuWindowArrange", "MnuWindowCloseAll"})
        set(name, children);
    set("MnuViewMaster", BtnMaster->isEnabled());
    // Items that Displays serves are left to its own UpdateControls below; setting them here as
    // well would make two rules compete.
    for (const char *name : {"MnuViewDisco", "MnuViewFFT3D"})
        if (QAction *a = Item(QLatin1String(name)); a && !Displays->Serves(a))
            a->setEnabled(P::Displays);
    Displays->UpdateControls(displays, recTools2);
    for (int i = 1; i <= 4; ++i)
        set(QStringLiteral("MnuToolsCDPlayer%1").arg(i).toLatin1().constData(), P::CDAudio);
    for (const char *name : {"MnuHelpContent", "MnuHelpIndex", "MnuHelpSearch"})
        set(name, P::Help);
    set("MnuHelpAbout", P::About);

    // The check marks are not set here but by a posted message, so several calls in a row cost one
    // refresh.
    RequestMenuRefresh();
    // Kept for TmrCheckTimer, which repeats this call with the same state when a window or the
    // modified mark has changed.
    LastControlsState = ready;
    return ready;
}

// Asks for the menu marks to be set, with at most one message under way. Always is merged in
// before the early return, so a forced request that arrives while a plain one is pending still
// forces the refresh.
void TMainForm::RequestMenuRefresh(bool Always)
{
    MenuRefreshAlways = MenuRefreshAlways || Always;
    if (Closing || MenuRefreshPending)
        return;
    MenuRefreshPending = true;
    PostMessage(TMainMessage::RefreshMenus);
}

// Collects the values the check marks depend on, so that two refreshes can be compared as plain
// numbers. A mark added to WMRefreshMenus needs its value here too, or the timer's requests would
// not notice that it changed.
std::vector<int> TMainForm::MenuMarkInputs()
{
    std::vector<int> in;
    in.reserve(48);
    const bool playing = Session->Playing();
    // Direction and speed count only while playing, as the marks do. A new speed chosen while
    // stopped therefore changes nothing here and causes no refresh.
    in.insert(in.end(), {int(kls::processPriorityClass()), EditMode, BtnMaster->Down(), BtnPlugins->Down(),
                         RecordingSession->Recording(), LevelMonitoring, playing, playing && Transport->Backward,
                         Session->Loop(), playing ? Transport->SpeedNumber : 0, Session->State.SongListMode,
                         MixerDialogVisible(), StepWizard != nullptr});
    Displays->AddMarkInputs(in);
    AddEffectMarkInputs(in);
    // A menu built or rebuilt since brings items without their marks.
    in.push_back(int(FItems.size()));
    return in;
}

void TMainForm::WMRefreshMenus()
{
    // The check timer asks twice a second; while nothing the marks show has
    // changed, they stand as set. A command (a menu item too, whose own
    // check mark Qt flips) asks for them to be set whatever.
    std::vector<int> inputs = Closing ? std::vector<int>() : MenuMarkInputs();
    const bool due = MenuRefreshAlways || inputs != MenuMarksShown;
    // Cleared before the marks are set, so that a forced request made during the work below is
    // kept for the next refresh.
    MenuRefreshAlways = false;
    if (!Closing && due) {
        MenuMarksShown = std::move(inputs);
        auto check = [this](const QString &Name, bool On) {
            if (QAction *a = Item(Name))
                a->setChecked(On);
        };
        const kls::PriorityClass priority = kls::processPriorityClass();
        check(QStringLiteral("MnuFilePriorityIdle"), priority == kls::PriorityClass::Idle);
        check(QStringLiteral("MnuFilePriorityNormal"), priority == kls::PriorityClass::Normal);
        check(QStringLiteral("MnuFilePriorityHigh"), priority == kls::PriorityClass::High);
        check(QStringLiteral("MnuFilePriorityRealtime"), priority == kls::PriorityClass::Realtime);
        // Open and Close are a pair that shows the two sides of one mode, so exactly one of them
        // is asked to be checked.
        check(QStringLiteral("MnuEditOpen"), EditMode);
        check(QStringLiteral("MnuEditClose"), !EditMode);
        check(QStringLiteral("MnuViewMaster"), BtnMaster->Down());
        check(QStringLiteral("MnuToolsPlugins"), BtnPlugins->Down());
        check(QStringLiteral("MnuRunRecord"), RecordingSession->Recording());
        check(QStringLiteral("MnuRunRecordLevel"), LevelMonitoring);
        const bool playing = Session->Playing();
        check(QStringLiteral("MnuRunPlay"), playing && !Transport->Backward);
        check(QStringLiteral("MnuPopupRunPlay"), playing && !Transport->Backward);
        check(QStringLiteral("MnuRunPlayBackward"), playing && Transport->Backward);
        check(QStringLiteral("MnuPopupRunPlayBackward"), playing && Transport->Backward);
        check(QStringLiteral("MnuRunPlayEndlessLoop"), Session->Loop());
        // The Run menu's five speeds; asking for names no action has would
        // walk all the window's objects once for each.
        if (!FSpeedItemsFound) {
            // The five results are kept even where no item was found, so the Run menu has to exist
            // by the first refresh that reaches this point. Later refreshes skip the lookup.
            for (int n = 1; n <= 5; ++n)
                FSpeedItems[size_t(n - 1)] = Item(QStringLiteral("MnuRunPlay%1").arg(n));
            FSpeedItemsFound = true;
        }
        for (int n = 1; n <= 5; ++n)
            if (QAction *a = FSpeedItems[size_t(n - 1)])
                a->setChecked(playing && Transport->SpeedNumber == n);
        check(QStringLiteral("MnuToolsSongList"), Session->State.SongListMode);
        Displays->RefreshMarks();
        RefreshEffectMarks();
        check(QStringLiteral("MnuToolsMixer"), MixerDialogVisible());
        check(QStringLiteral("MnuFileWizard"), StepWizard != nullptr);
        // The rack and streamer marks follow their windows once they exist.
        RefreshTrackProcessorSubmenu();
    }
    // Cleared at the very end, also when nothing was due; if it stayed set, RequestMenuRefresh
    // would post no further message. Requests made from within the refresh are absorbed and do not
    // start a second one.
    MenuRefreshPending = false;
}

// Reads the device lists for the driver mode, gives each button its device's name as a hint and
// presses the two configured devices. Button 0 stands for the default device and exists only in
// mode 0; buttons 1 to 4 are the first four devices.
void TMainForm::FillDeviceButtons()
{
    const int mode = ReadDriverMode();
    // The hints are emptied first, so that no button keeps the name of a device from the previous
    // list.
    for (auto *devices : {&BtnPlayDev, &BtnRecDev})
        for (TVclxButton *b : *devices)
            b->SetHint(QString());
    QStringList capture, playback;
    int playbackCount = 0, captureCount = 0;
    GetAudioDeviceNames(mode, &capture, &playback, &playbackCount, &captureCount);
    const int first = mode == 0 ? 1 : 0; // mode 0 lists start with the default device
    for (auto [buttons, list] : {std::pair{&BtnPlayDev, &playback}, std::pair{&BtnRecDev, &capture}}) {
        TVclxButton *zero = (*buttons)[0];
        if (mode == 0) {
            // value gives an empty string for an empty list, where at would read past its end.
            zero->SetHint(list->value(0));
            zero->show();
            zero->setEnabled(true);
        } else {
            zero->setEnabled(false);
            zero->hide();
        }
        for (int b = 1; b <= 4; ++b) {
            // In mode 0 entry 0 is the default device, so button 2 takes entry 2; in the other
            // modes the list starts with a real device and button 2 takes entry 1.
            const int entry = b - 1 + first;
            const bool exists = entry < list->size();
            (*buttons)[size_t(b)]->SetHint(exists ? list->at(entry) : QString());
            (*buttons)[size_t(b)]->setEnabled(exists);
        }
    }
    // Devices 0 to 3 belong to buttons 1 to 4, so device 2 presses button 3. Any other number,
    // such as -1, falls to button 0.
    auto press = [](std::array<TVclxButton *, 5> &Buttons, int Device) {
        Buttons[size_t(Device >= 0 && Device <= 3 ? Device + 1 : 0)]->SetDown(true);
    };
    press(BtnPlayDev, Cfg.PlaybackDevice);
    press(BtnRecDev, Cfg.RecorderDevice);
    ColorDeviceButtons();
}

// The regular check, twice a second. Work that is enough once a second is split by the parity of
// the tag: odd ticks handle focus, CD text, layout and child windows, even ticks the modified mark
// and the meter rate.
void TMainForm::TmrCheckTimer()
{
    // The counter wraps from 255 to 0, from odd to even, so the alternation goes on without a
    // break. An odd modulus would run two even ticks in a row.
    TmrCheck->Tag = (TmrCheck->Tag + 1) % 256;
    const qint64 now = kls::clock().now();
    WindowVisible = isVisible();
    if (WindowVisible) {
        RequestMenuRefresh(false);
        UpdateWindowMenu();
        StoreMDIChildMaximized();
    }
    // Not while an operation runs: its progress steps pump the events and
    // would pay for the peaks of the whole document, as in the idle work.
    if (!TProgressBarForm::OperationRunning())
        ProcessEditorPeaks(TmrCheck->interval() / 2);
    FollowMixerDialogPage();
    FollowInputArm();

    // No event ends a drag here; it counts as over once the bar has rested for 330 ms. As this is
    // seen at a tick, the wait can last about half a second longer.
    if (DraggingTimeBar && now - LastDragMs >= 330) {
        if (ResumeAfterDrag)
            RequestPlay(Transport->Backward, Transport->SpeedNumber);
        // From here on UpdatePositionDisplay may move the bar again.
        DraggingTimeBar = false;
    }
    if (AppOverloadInfoPanel->isVisible()) {
        QPalette pal = AppOverloadInfoPanel->palette();
        // The panel's own colour serves as the memory of the blinking: each tick swaps bright and
        // dark red, so a full blink takes two ticks.
        const bool red = pal.color(QPalette::Window) == QColor(Qt::red);
        pal.setColor(QPalette::Window, red ? QColor(0x80, 0, 0) : QColor(Qt::red));
        AppOverloadInfoPanel->setPalette(pal);
    }

    if (TmrCheck->Tag % 2 == 0 && (Session->Playing() || IsRecording())) {
        // Feeds per second, so that each feed covers about one feed period.
        MeterRate = int(std::lrint(MeterFeeds * 0.001 * 2 * 500));
        // The count starts again for the next second. The factors for the rate multiply to 1,
        // since two ticks of 500 ms are one second: 43 feeds give a rate of 43.
        MeterFeeds = 0;
    }
    if (TmrCheck->Tag % 2 == 1) {
        FollowStreamerWindow();
        // Counts down once a second. Until it reaches zero a track bar keeps the focus, so that it
        // can go on being moved by keys.
        if (KeyIdleTicks > 0) {
            --KeyIdleTicks;
        } else {
            for (TVclxHTrackBar *bar : {TimeTrackBar, MasterVolumeTrackBar, MasterVolumePanTrackBar}) {
                if (!bar->hasFocus())
                    continue;
                bar->ReleaseFocus();
                if (MainFormActive)
                    FocusDummy->setFocus();
                // At most one widget has the focus, so the search ends with the first hit.
                break;
            }
        }
        // The CD text in panel 0 depends on the position, so the bar is redrawn once a second to
        // follow a change of track.
        if (CurrentCDLoader())
            UpdateStatusBar(false, true);
        UpdateStreamLoading();
        // A hidden window has no layout to restore and nothing to arrange:
        // the requests wait until it shows.
        if (WindowVisible && RestoreLayoutCount > 0) {
            // One restore for each odd tick: a count of 3 repeats the layout over three seconds,
            // which gives the windows time to settle in between.
            --RestoreLayoutCount;
            RestoreDefaultLayout();
        }
        if (WindowVisible && ArrangeIconsPending)
            ArrangeIcons();
        QMdiSubWindow *active = MdiArea->activeSubWindow();
        const int count = int(MdiArea->subWindowList().size());
        // Menu items depend on the active child and on whether there are any children. The count
        // is compared as well, because a window can open or close while the active one stays the
        // same.
        if (active != LastActiveChild || count != LastChildCount) {
            UpdateControls(LastControlsState);
            LastActiveChild = active;
            LastChildCount = count;
        }
    } else {
        const TWav &wav = Documents->ActiveWav();
        const QString name = StatusBar->PanelText(0);
        const bool modified = wav.Modified || wav.TagsModified;
        // Edits set the modified flags without redrawing the bar. The star is added or taken off
        // here within a second, and the controls follow, because whether Save is enabled depends
        // on the same flags. An empty panel gets no star.
        if (!name.isEmpty() && !name.endsWith(QLatin1Char('*')) && modified) {
            StatusBar->SetPanelText(0, name + QLatin1Char('*'));
            UpdateControls(LastControlsState);
        } else if (name.endsWith(QLatin1Char('*')) && !modified) {
            StatusBar->SetPanelText(0, name.chopped(1));
            UpdateControls(LastControlsState);
        }
    }
    if (WindowVisible && PanelsResized)
        EnsureDesignedBandSizes();
    if (WindowVisible && Cfg.SessionTime)
        ShowSessionTime();
    FollowRecordingTimer();
}

// Fits the status bar and the minimized documents to the new size. The text of panel 5 is set
// again just for the refit it causes, and is trimmed because SetStatusText puts its blank in front
// once more.
void TMainForm::resizeEvent(QResizeEvent *Event)
{
    QMainWindow::resizeEvent(Event);
    // A hidden window or application has no final layout to fit, so nothing is arranged for it
    // here.
    if (!isVisible() || !IsAppVisible())
        return;
    // Panel 0 takes the width the others leave.
    SetStatusText(5, StatusBar->PanelText(5).trimmed());
    // Minimized documents go along to the new bottom edge, and once more at
    // the next check, when the panels have settled.
    ArrangeIcons();
    // TmrCheckTimer acts on this at an odd tick while the window is visible, so the second pass
    // comes within about a second.
    ArrangeIconsPending = true;
}
