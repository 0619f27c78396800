// Remote control: other programs of the same user send a command text as
// copy-data tagged "klsr"; the main window runs it to the end and answers
// with a result code (STATUS answers the value asked for).
#include "mainwindow/forms/KlsMain.h"

#include "foundation/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavInp.h"
#include "devices/core/WavOut.h"
#include "editor/forms/WavEditor.h"
#include "filters/framework/FilterDescriptor.h"
#include "filters/framework/FilterRegistry.h"
#include "filters/plugins/PluginDescriptors.h"
#include "foundation/config/KlsCmdLine.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/ui/KlsAppVisible.h"
#include "platform/core/UnattendedDialogService.h"
#include "wavedata/formats/DiskSpace.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace {

enum TRemoteResult : qint64 {
    // Not run: a dialog is open, another command or an editor's job is at
    // work, or a close, load or recording was refused. Nothing was changed.
    rrRefused = 0,
    rrDone = 100,
    rrUnknown = 101,
    rrMissing = 102,
    rrLoadFailed = 111,
    rrSaveFailed = 112,
    rrNoSelection = 121,
    rrEmpty = 122,
    rrBadRange = 123,
    rrNoFilter = 124,
};

// The built-in filters that EDIT PROCESS FILTER names.
struct TRemoteFilterName {
    const char *Word;
    const char *Id;
};
constexpr TRemoteFilterName RemoteFilters[] = {
    {"DECLICK", "fiClickPop"}, {"GAP", "fiGap"},       {"FFTNOISE", "fiFFTNoise"},
    {"FFTDNR", "fiFFTDNR"},    {"DNR", "fiDNR"},       {"EQUALIZER", "fiEqu"},
    {"LOPASS", "fiLoPass"},    {"HIPASS", "fiHiPass"}, {"BANDPASS", "fiBandPass"},
    {"BANDSTOP", "fiBandStop"}, {"RUMBLE", "fiRumpel"}, {"NOTCH", "fiNotch"},
    {"STEREOEXPANDER", "fiStereoExpander"}, {"DYNAMIC", "fiDynamic"}, {"ECHO", "fiEcho"},
    {"REVERB", "fiReverb"},
};

// The real-time effects that EFFECT switches, by their Tools menu items.
struct TRemoteEffectName {
    const char *Word;
    const char *Item;
};
constexpr TRemoteEffectName RemoteEffects[] = {
    {"FFTDNR", "MnuToolsFFTDNR"},
    {"EQUALIZER", "MnuToolsEqualizer"},
    {"REVERB", "MnuToolsReverb"},
    {"ECHO", "MnuToolsEcho"},
    {"DYNAMIC", "MnuToolsDynamic"},
    {"STEREOEXPANDER", "MnuToolsStereoExpander"},
    {"VIBRATO", "MnuToolsVibratoTremolo"},
    {"TREMOLO", "MnuToolsVibratoTremolo"},
    {"VIBRATOTREMOLO", "MnuToolsVibratoTremolo"},
    {"LIMITER", "MnuToolsLimiter"},
};
// EFFECT 0 switches these off, in this order.
constexpr const char *RemoteEffectsOff[] = {"EQUALIZER", "REVERB",         "ECHO",   "DYNAMIC",
                                            "STEREOEXPANDER", "VIBRATOTREMOLO", "LIMITER", "FFTDNR"};

// One command at work: the parsed text and the window it acts on.
class TRemoteCommand {
public:
    TRemoteCommand(TMainForm &Form, const TKlsRemoteStruct &Rec) : F(Form), R(Rec) {}

    qint64 Run()
    {
        const QString &word = R.Items[0].Text;
        if (word == u"STATUS")
            return Status();
        if (word == u"CLOSE")
            return Close();
        if (word == u"LOAD")
            return Load(1);
        if (word == u"SAVE")
            return Save();
        if (word == u"SEEK")
            return Seek(Value(1));
        if (word == u"REWIND")
            return Rewind();
        if (word == u"PLAY")
            return Play();
        if (word == u"RECORD")
            return Record();
        if (word == u"STOP")
            return F.StopAll(), rrDone;
        if (word == u"EDIT")
            return Edit();
        if (word == u"HIDE")
            return Hide();
        if (word == u"SHOW")
            return Show();
        if (word == u"EFFECT")
            return Effect();
        return rrUnknown;
    }

private:
    const QString &Text(int I) const { return R.Items[size_t(I)].Text; }
    bool Has(int I) const { return !Text(I).isEmpty(); }
    qint32 Value(int I) const { return R.Items[size_t(I)].Value; }
    static bool IsNumber(qint32 V) { return V != RemoteNoValue; }
    TWav &Wav() { return F.Documents->ActiveWav(); }

    // The cursor of the current document at Frame, and the time display with it.
    void MoveCursor(int32_t Frame)
    {
        F.BoundTransport().SeekFrame(Frame);
        F.UpdatePositionDisplay();
    }

    bool OutputRunning() const { return F.Output && F.BoundTransport().Playing(); }

    qint64 Load(int Index)
    {
        F.StopAll();
        if (!Has(Index))
            return rrMissing;
        // A document whose changes nobody saved is not replaced: the answer
        // for an absent user keeps them, and the load is refused.
        if (!F.AskBeforeReplacing())
            return rrRefused;
        return F.OpenFileIntoSlot(Text(Index), false, false, 1.0f) ? rrDone : rrLoadFailed;
    }

    qint64 Seek(qint32 Position)
    {
        F.StopAll();
        const int32_t last = std::max(0, Wav().NumSamples - 1);
        MoveCursor(std::clamp<int32_t>(Position, 0, last));
        return rrDone;
    }

    qint64 Rewind()
    {
        const bool wasPlaying = OutputRunning();
        F.StopAll();
        int32_t start = 0, stop = 0;
        if (TWavEditor *editor = F.CurrentEditor())
            editor->GetSelectedRange(start, stop);
        start = std::max(0, start);
        F.BoundTransport().SeekFrame(start);
        if (wasPlaying && start < Wav().NumSamples - 1)
            F.RequestPlay(false, 1);
        else
            F.UpdatePositionDisplay();
        return rrDone;
    }

    qint64 Play()
    {
        qint64 result = rrDone;
        if (Has(1))
            result = IsNumber(Value(1)) ? Seek(Value(1)) : Load(1);
        if (result == rrDone && !OutputRunning())
            F.RequestPlay(false, 1);
        return result;
    }

    qint64 Save()
    {
        F.StopAll();
        TWav &wav = Wav();
        int32_t first = 0, last = wav.NumSamples - 1;
        if (TWavEditor *editor = F.CurrentEditor(); editor && F.EditMode)
            editor->GetSelectedRange(first, last);
        if (wav.NumSamples < 1)
            return rrSaveFailed;
        QString name = wav.FileName;
        TWavFileType fileType = wav.FileType;
        TWavFileFormat format = wav.FileFormat;
        if (Has(1)) {
            name = Text(1);
            const QString ext = QFileInfo(name).suffix().toLower();
            if (ext == u"kls")
                fileType = TWavFileType::Kls, format = TWavFileFormat::UAC;
            else if (ext == u"mp3")
                fileType = TWavFileType::MP3, format = TWavFileFormat::MP3;
            else
                fileType = TWavFileType::Riff, format = TWavFileFormat::PCM;
        }
        if (name.isEmpty() || fileType < TWavFileType::Riff || !F.CheckTimeGrid(first, last, false))
            return rrSaveFailed;
        // The same room check as the menu's Save; nobody is there to read a
        // box, the caller reads the result.
        if (!CheckFreeDiskSpace(QFileInfo(name).absolutePath(), int64_t(last) - first + 1, wav.Frequency,
                                std::max(wav.BitsPerSample, 16), wav.Stereo, fileType, format)) {
            qWarning().noquote() << "remote SAVE of" << name << ": not enough free space on the disk";
            return rrSaveFailed;
        }
        return F.SaveFile(name, name, first, last, fileType, format, true, nullptr) ? rrDone : rrSaveFailed;
    }

    qint64 Record()
    {
        F.StopAll();
        TRemoteRecordTarget target;
        if (Text(1) == u"BUFFER") {
            target.Kind = TRemoteRecordTarget::IntoDocument;
        } else if (Text(1) == u"FILE") {
            target.Kind = TRemoteRecordTarget::IntoFile;
            const QFileInfo name(Text(2));
            const QString ext = name.suffix().toLower();
            if (ext == u"kls") {
                target.FileType = TWavFileType::Kls;
                target.FormatType = F.Cfg.FileType == TWavFileType::Kls ? F.Cfg.FileFormat : TWavFileFormat::PCM;
            } else if (ext == u"mp3") {
                target.FileType = TWavFileType::MP3;
                target.FormatType = TWavFileFormat::MP3;
            }
            if (Has(2))
                target.NameTemplate =
                    ext.isEmpty() ? Text(2) : Text(2).left(Text(2).size() - ext.size() - 1);
        }
        // Without a recorder, or when the recording could not start (no free
        // slot, no device, a format the encoder refuses), the command is
        // refused rather than answered as done.
        return F.RecordingSession->Start(target) ? rrDone : rrRefused;
    }

    // Switches edit mode on as the Edit button does; the current editor, or
    // nullptr when none opened.
    TWavEditor *EditModeOn()
    {
        if (!F.EditMode)
            F.SetEditMode(true);
        F.RequestMenuRefresh();
        return F.CurrentEditor();
    }

    qint64 Edit()
    {
        F.StopAll();
        const QString &sub = Text(1);
        if (sub == u"PROCESS")
            return Process();
        if (sub == u"SELECT")
            return Select();
        if (sub == u"0") {
            F.SetEditMode(false);
            F.RequestMenuRefresh();
            // An editor that kept its unsaved document open refused the close.
            return F.EditMode ? rrRefused : rrDone;
        }
        using Command = void (TWavEditor::*)();
        struct Named {
            const char16_t *Word;
            Command Run;
            bool NeedsSelection;
            bool BothChannels; // the editor asks when a channel is left out
        };
        static const Named commands[] = {
            {u"COPY", &TWavEditor::EditCopy, true, true},  {u"CUT", &TWavEditor::EditCut, true, true},
            {u"DELETE", &TWavEditor::EditDelete, true, true}, {u"PASTE", &TWavEditor::EditPaste, false, true},
            {u"UNDO", &TWavEditor::EditUndo, false, false}, {u"1", nullptr, false, false},
            {u"", nullptr, false, false},
        };
        for (const Named &c : commands) {
            if (sub != QStringView(c.Word))
                continue;
            TWavEditor *editor = EditModeOn();
            if (!c.Run)
                return F.EditMode ? rrDone : rrRefused;
            if (!editor)
                return rrRefused;
            if (c.NeedsSelection && !editor->HasSelection())
                return rrNoSelection;
            // With one channel of a stereo document left out of the view's
            // selection the editor would ask whether to take both; nobody is
            // there to answer, and the user's choice of channels stays.
            if (c.BothChannels && Wav().Stereo && !(editor->IsChannelSelected(0) && editor->IsChannelSelected(1)))
                return rrRefused;
            (editor->*c.Run)();
            return rrDone;
        }
        return 1;
    }

    qint64 Select()
    {
        const int32_t length = Wav().NumSamples;
        if (length < 1)
            return rrEmpty;
        F.StopAll();
        TWavEditor *editor = EditModeOn();
        if (!editor)
            return rrRefused;
        if (Text(2) == u"NONE" || (Text(2) == u"0" && !Has(3))) {
            editor->EditSelectNone();
            return rrDone;
        }
        if (Text(2) == u"ALL" || !Has(2)) {
            editor->EditSelectAll();
            return rrDone;
        }
        if (!IsNumber(Value(2)) || !IsNumber(Value(3)))
            return rrBadRange;
        const int32_t from = std::min(std::max(Value(2), 0), length - 2);
        const int32_t to = std::min(Value(3), length - 1);
        if (from >= to)
            return rrBadRange;
        editor->SetSelection(from, to);
        MoveCursor(from);
        return rrDone;
    }

    qint64 Process()
    {
        const QString &op = Text(2);
        if (!Has(2))
            return rrMissing;
        const bool filter = op == u"FILTER";
        const bool volume = op == u"VOLUME";
        const bool fade = op == u"FADEIN" || op == u"FADEOUT";
        if (!filter && !volume && !fade && op != u"SILENCE")
            return 2;
        if (filter && !Has(3))
            return rrMissing;
        TWavEditor *editor = EditModeOn();
        if (!editor)
            return rrRefused;
        if (fade && Has(4) && Text(4) != u"LOG")
            return 4;
        if ((volume || fade) && !Has(3))
            return rrMissing;
        // A level below nothing is no percentage.
        if ((volume || fade) && (!IsNumber(Value(3)) || Value(3) < 0))
            return 3;
        if (!editor->HasSelection())
            return rrNoSelection;
        if (filter)
            return RunFilter(*editor);
        // The editor's volume page does the work, as its buttons do.
        const qint32 percent = Value(3);
        const bool log = Text(4) == u"LOG";
        if (volume)
            editor->EditScaleVolume(percent);
        else if (op == u"FADEIN")
            editor->EditFadeIn(percent, log);
        else if (op == u"FADEOUT")
            editor->EditFadeOut(percent, log);
        else
            editor->EditSilence();
        return rrDone;
    }

    qint64 RunFilter(TWavEditor &Editor)
    {
        QString id;
        for (const TRemoteFilterName &f : RemoteFilters)
            if (Text(3) == QLatin1String(f.Word))
                id = QLatin1String(f.Id);
        // Any other name is a plug-in's file: a DSP plug-in (also one of that
        // file name in the plug-in folder), else a VST plug-in.
        std::unique_ptr<TFilterDescriptor> plugin;
        const TFilterDescriptor *descriptor = nullptr;
        if (!id.isEmpty()) {
            descriptor = FindFilterDescriptor(id);
        } else {
            plugin = CreatePluginFilterDescriptor(Text(3));
            descriptor = plugin.get();
        }
        if (!descriptor)
            return rrNoFilter;
        // The filter runs from its stored settings, without a window.
        const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
        setup->LoadProfile(QString());
        Editor.ApplyFilter(*setup);
        return rrDone;
    }

    qint64 Hide()
    {
        if (F.isVisible() && IsAppVisible())
            F.HideToTray();
        return rrDone;
    }

    qint64 Show()
    {
        if (!IsAppVisible()) {
            F.RemoveTrayIcon();
            SetAppVisible(true);
        }
        const QString &p1 = Text(1);
        if (p1 == u"MINIMIZED") {
            F.showNormal();
            F.showMinimized();
        } else if (p1 == u"MAXIMIZED") {
            F.showMaximized();
        } else if (Has(1)) {
            if (!IsNumber(Value(1)))
                return 1;
            if (!IsNumber(Value(2)))
                return 2;
            const bool w = IsNumber(Value(3)), h = IsNumber(Value(4));
            if (w && !h)
                return 4;
            if (!w && h)
                return 3;
            // A window needs some size.
            if (w && Value(3) < 1)
                return 3;
            if (h && Value(4) < 1)
                return 4;
            F.showNormal();
            F.move(Value(1), Value(2));
            if (w)
                F.resize(Value(3), Value(4));
        } else {
            F.showNormal();
        }
        F.setVisible(true);
        return rrDone;
    }

    qint64 Effect()
    {
        const QString &name = Text(1);
        if (name == u"0") {
            bool all = true;
            for (const char *word : RemoteEffectsOff)
                for (const TRemoteEffectName &e : RemoteEffects)
                    if (QLatin1String(e.Word) == QLatin1String(word))
                        all = F.SwitchRackEffect(QLatin1String(e.Item), false) && all;
            if (F.EffectsForm && F.BtnEffects && F.BtnEffects->isEnabled())
                F.ShowEffectsRack(false);
            return all ? rrDone : rrRefused;
        }
        for (const TRemoteEffectName &e : RemoteEffects)
            if (name == QLatin1String(e.Word))
                return F.SwitchRackEffect(QLatin1String(e.Item), Value(2) > 0) ? rrDone : rrRefused;
        return 1;
    }

    qint64 Status()
    {
        const QString &what = Text(2);
        if (Text(1) == u"PLAY") {
            const TWav &wav = Wav();
            if (!Has(2))
                return OutputRunning() ? 1 : 0;
            if (what == u"FILESIZE")
                return qint64(wav.NumSamples) * (wav.Stereo ? 2 : 1) * (wav.BitsPerSample / 8);
            if (what == u"TOTALSAMPLES")
                return wav.NumSamples;
            // While playing, the cursor is the frame being heard (the slot's
            // own cursor is where the next block is read, or not moved at all
            // while a file plays from its loader).
            if (what == u"POSITION")
                return OutputRunning() ? F.TimeToSample(F.Transport->PositionMs) : wav.Position;
            if (what == u"TIME")
                return F.Transport->PositionMs;
            if (what == u"TOTALTIME")
                return F.Transport->TotalMs;
            return 0;
        }
        if (Text(1) == u"RECORD") {
            if (!Has(2))
                return F.RecordingSession->Recording() ? 1 : 0;
            TWavInp *input = F.Input;
            if (!input)
                return 0;
            if (what == u"FILESIZE") {
                const qint64 fileSize = F.RecordingSession->FileSize();
                return fileSize >= 0 ? fileSize : input->GetByteCount();
            }
            if (what == u"POSITION" || what == u"TOTALSAMPLES") {
                const int64_t frameBytes = int64_t(input->Channels()) * (input->BitsPerSample() / 8);
                return frameBytes > 0 ? input->GetByteCount() / frameBytes : 0;
            }
            if (what == u"TIME" || what == u"TOTALTIME")
                return input->GetTime();
            return 0;
        }
        return 0;
    }

    // The program closes as by the user's Close. Where a document holds
    // changes that nobody is there to save, nothing closes: the documents
    // stay in their temporary stores, the settings are written, and the
    // close is refused.
    qint64 Close()
    {
        F.StopAll();
        if (!F.QueryClose()) {
            WriteCfg(F.Cfg);
            return rrRefused;
        }
        // The window closes once the answer has gone.
        QMetaObject::invokeMethod(&F, [form = QPointer<TMainForm>(&F)] { if (form) form->close(); },
                                  Qt::QueuedConnection);
        return rrDone;
    }

    TMainForm &F;
    const TKlsRemoteStruct &R;
};

// Whether the text is one the sender meant: it ends at its first NUL.
// Bytes after a terminator are no part of a command.
bool IsWholeText(const QByteArray &Bytes, QByteArrayView &Text)
{
    const qsizetype nul = Bytes.indexOf('\0');
    Text = nul < 0 ? QByteArrayView(Bytes) : QByteArrayView(Bytes).first(nul);
    for (qsizetype i = Text.size(); i < Bytes.size(); ++i)
        if (Bytes[i] != '\0')
            return false;
    return true;
}

} // namespace

qint64 TMainForm::ExecuteRemoteCommand(const QByteArray &Command)
{
    QByteArrayView text;
    if (!IsWholeText(Command, text))
        return rrUnknown;
    TKlsRemoteStruct rec;
    bool debug = false;
    ParseRemoteCommand(
        text, rec, [](void *Owner, qint32 Ms) { return static_cast<TMainForm *>(Owner)->TimeToSample(Ms); }, this,
        &debug);

    const bool status = rec.Items[0].Text == u"STATUS";
    // A command arriving while a box waits for the user, while another
    // command runs or while an editor's job keeps the window busy would act
    // under their feet: only STATUS, which changes nothing, is answered then.
    // Until the window is shown the start may still restore the last work.
    const bool busy = RemoteCommandActive || QApplication::activeModalWidget() || ExclusiveWork || Busy
                      || MainWindowDisabled || !ControlsEnabled || !WindowShown || Closing;
    if (busy && !status)
        return rrRefused;
    // The words the sender asked to see are shown once the answer has gone:
    // a box during the command would hold the sender until someone clicks.
    if (debug)
        QMetaObject::invokeMethod(this, [rec] { ShowRemoteDebugBox(rec); }, Qt::QueuedConnection);
    if (status)
        return TRemoteCommand(*this, rec).Run();

    const QPointer<QWidget> active = QApplication::activeWindow();
    RemoteCommandActive = true;
    qint64 result;
    {
        // Nobody is there to read a box: what would only inform goes to the
        // log, and the result code tells the sender.
        kls::UnattendedDialogService unattended(kls::dialogs());
        kls::ScopedDialogService scope(unattended);
        result = TRemoteCommand(*this, rec).Run();
    }
    RemoteCommandActive = false;
    if (active && active->isVisible() && active != QApplication::activeWindow()) {
        active->raise();
        active->activateWindow();
    }
    UpdateControls(true);
    UpdateStatusBar();
    return result;
}

bool TMainForm::QueryClose()
{
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
}
