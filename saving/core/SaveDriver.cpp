#include "saving/core/SaveDriver.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/DialogService.h"
#include "platform/core/PendingFiles.h"
#include "platform/core/TextUtil.h"
#include "saving/core/SaveTarget.h"
#include "wavedata/core/dsp/WavResample.h"
#include "wavedata/core/formats/Mp3Extern.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WaveSaveOptions.h"
#include "wavedata/core/store/WavTmp.h"
#include "wavedata/core/store/WavTmpStream.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int BlockFrames = 65536;
constexpr int PieceFrames = 8192;
constexpr int ResampleInFrames = 1024;
constexpr int ResampleOutFrames = 32768;

int Percentage(int64_t Done, int64_t Span)
{
    if (Span <= 0)
        return 100;
    return int(std::clamp<long>(std::lrint(100.0 * double(Done) / double(Span)), 0L, 100L));
}

// Set while a save whose caller reports its own failures runs.
thread_local bool ErrorsSilenced = false;

bool StoreFailed(const TWav &Wav, TWavLoad *Loader)
{
    return !Loader && Wav.Tmp && Wav.Tmp->Aborted();
}

} // namespace

QString ExternalEncoderFolder(const TCfg &Cfg)
{
    if (!Cfg.TempPath.isEmpty() && QDir(Cfg.TempPath).exists())
        return AddTrailingBackslash(Cfg.TempPath);
    return AddTrailingBackslash(QDir::tempPath());
}

bool SaveWaveBlocks(QObject *Owner, TWavLoad *Loader, TWav &Wav, TWavSave *Saver, int32_t First, int32_t Last,
                    TTxtRsc &Texts, const QString &DisplayName, TSaveProgressWindow *ProgressWindow,
                    const TSaveProgressEvent &OnProgress, const std::function<void()> &OnIdle)
{
    bool result = true;
    std::vector<TStereoFrame> buffer(BlockFrames);
    int block = First >> 16;
    int64_t first = First;

    // An unaligned head is read frame by frame, so every later read is a whole block.
    if (!Loader && (First & 0xFFFF) != 0) {
        const int count = BlockFrames - (First & 0xFFFF);
        const int wanted = int(std::min<int64_t>(count, int64_t(Last) - First + 1));
        Wav.Tmp->ReadFrames(First, wanted, buffer.data());
        if (!Wav.Stereo)
            for (int i = 0; i < wanted; ++i)
                buffer[size_t(i)].Right = buffer[size_t(i)].Left;
        if (!Saver->WriteSamples(buffer.data(), wanted)) {
            ShowSaveError(Owner, DisplayName);
            return false;
        }
        first += count;
        ++block;
    }

    for (int64_t pos = first; pos <= Last && result;) {
        int n = int(std::min<int64_t>(BlockFrames, int64_t(Last) - pos + 1));
        if (!Loader) {
            Wav.Tmp->ReadBlock(block++, buffer.data());
            if (!Wav.Stereo)
                for (int i = 0; i < n; ++i)
                    buffer[size_t(i)].Right = buffer[size_t(i)].Left;
        } else {
            // A file that ends before the range does would make a short file
            // that claims to be the document.
            const int got = Loader->ReadSamples(buffer.data(), n);
            if (got < n) {
                qWarning().noquote() << "saving" << DisplayName << ": the source ended at frame" << pos + std::max(got, 0)
                                     << "before the range's end" << Last;
                ShowSaveError(Owner, DisplayName);
                result = false;
                break;
            }
        }
        for (int done = 0; done < n;) {
            const int piece = std::min(PieceFrames, n - done);
            if (!Saver->WriteSamples(buffer.data() + done, piece)) {
                ShowSaveError(Owner, DisplayName);
                result = false;
                break;
            }
            done += piece;
            pos += piece;
            if (OnIdle)
                OnIdle();
        }
        if (!result)
            break;
        if (!SaveProgressStep(Owner, Texts, DisplayName, ProgressWindow, OnProgress, Percentage(pos - first, Last - first)))
            result = false;
    }
    return result;
}

bool SaveWaveBlocksResampled(QObject *Owner, TWavLoad *Loader, TWav &Wav, TWavSave *Saver, int32_t First,
                             int32_t Last, TTxtRsc &Texts, const QString &DisplayName,
                             TSaveProgressWindow *ProgressWindow, const TSaveProgressEvent &OnProgress,
                             int32_t SourceRate, int32_t TargetRate)
{
    TWavResample converter;
    converter.Stereo = true;
    converter.InFrequency = SourceRate;
    converter.OutFrequency = TargetRate;
    converter.Init();
    const int64_t frames = int64_t(Last) - First + 1;
    const int64_t expected = std::llrint(double(TargetRate) / double(std::max(1, SourceRate)) * double(frames));

    std::vector<TStereoFrame> in(ResampleInFrames);
    std::vector<TStereoFrame> out(std::max<int64_t>(ResampleOutFrames,
                                                    int64_t(ResampleInFrames) * TargetRate / std::max(1, SourceRate) + 2));
    int64_t total = 0;
    // The converter delays what it gives by Lag() frames: those first frames
    // are its lead-in, and as many at the end come from the silence below,
    // so the file is in step with the document and keeps its last frames.
    int skip = converter.Lag();
    auto write = [&](int Produced) {
        const int drop = std::min(skip, Produced);
        skip -= drop;
        const int keep = int(std::min<int64_t>(Produced - drop, expected - total));
        total += keep;
        return keep <= 0 || Saver->WriteSamples(out.data() + drop, keep);
    };
    for (int64_t pos = First; pos <= Last;) {
        const int g = int(std::min<int64_t>(Last - pos + 1, ResampleInFrames));
        int got = g;
        if (Loader) {
            got = Loader->ReadSamples(in.data(), g);
        } else {
            Wav.Tmp->ReadFrames(int32_t(pos), g, in.data());
            if (!Wav.Stereo)
                for (int i = 0; i < g; ++i)
                    in[size_t(i)].Right = in[size_t(i)].Left;
        }
        if (got < g || !write(converter.ResampleStereo(in.data(), out.data(), g))) {
            ShowSaveError(Owner, DisplayName);
            return false;
        }
        pos += g;
        if (!SaveProgressStep(Owner, Texts, DisplayName, ProgressWindow, OnProgress, Percentage(pos - First, Last - First)))
            return false;
    }
    // Silence pushes out what the converter still holds, until the file has
    // the length the rates promise.
    std::fill(in.begin(), in.end(), TStereoFrame{});
    for (int pieces = 0; total < expected; ++pieces) {
        if (pieces > 1000 || !write(converter.ResampleStereo(in.data(), out.data(), ResampleInFrames))) {
            ShowSaveError(Owner, DisplayName);
            return false;
        }
    }
    return true;
}

bool SaveWaveFile(const QString &FileName, TWav &Wav, int32_t First, int32_t Last, const TCfg &Cfg,
                  const TSaveWaveFileOptions &Save)
{
    if (int64_t(Last) - First < 1)
        return false;
    if (!Save.Loader && !(Wav.Tmp && Wav.Tmp->Opened()))
        return false;
    const QString displayName = Save.DisplayName.isEmpty() ? FileName : Save.DisplayName;
    struct TSilence {
        bool Before = ErrorsSilenced;
        ~TSilence() { ErrorsSilenced = Before; }
    } silence;
    if (!Save.ShowErrors)
        ErrorsSilenced = true;
    if (Save.Loader)
        Save.Loader->SetPosition(First);
    std::unique_ptr<TWavSave> saver(
        CreateWaveSaver(Save.Owner, Save.FileType, Save.FileFormat, Save.ForceMin16, Cfg, &Wav, Save.Codec));
    if (!saver)
        return false;
    // The file is synced whole before it takes the target's place, so writing
    // each piece through to the disk would add nothing but waiting: whatever
    // the setting, nothing half written ever stands under the target's name.
    saver->SetWriteCache(true);

    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsgeneral.txr"));

    // The saver writes beside the target; MP3Extern writes a WAV for the outside
    // encoder, whose output then goes beside the target. Error keeps the
    // system's reason of the first step that failed, for the one message.
    TSaveTarget target(FileName);
    const bool external = Save.FileType == TWavFileType::MP3Extern;
    QString tempWav;
    int error = 0;
    const bool opened = OpenSaveTarget(target, *saver, external, Cfg, tempWav, error);
    if (!opened && !target.Error().isEmpty())
        qWarning().noquote() << "saving" << displayName << ":" << target.Error();

    // Each progress step also streams the new file to the disk.
    const TSaveProgressEvent progress = [&target, &Save](QObject *Sender, int Percent) {
        target.StreamToDisk();
        if (Save.OnProgress)
            Save.OnProgress(Sender, Percent);
    };
    bool result = false;
    if (opened) {
        if (Save.ProgressWindow)
            Save.ProgressWindow->SetCaption(texts.GetText(QStringLiteral("saving")) + QLatin1Char(' ') + displayName
                                            + QStringLiteral(" ..."));
        if (Save.Codec && Save.Codec->Resample)
            result = SaveWaveBlocksResampled(Save.Owner, Save.Loader, Wav, saver.get(), First, Last, texts,
                                             displayName, Save.ProgressWindow, progress, Save.Codec->SourceRate,
                                             Save.Codec->TargetRate);
        else
            result = SaveWaveBlocks(Save.Owner, Save.Loader, Wav, saver.get(), First, Last, texts, displayName,
                                    Save.ProgressWindow, progress, Save.OnIdle);
        // A store that gave up on its source read silence: that is no copy.
        if (StoreFailed(Wav, Save.Loader))
            result = false;
        saver->Close();
        // The last buffered bytes and the header are written by Close.
        if (saver->LastError() != TWavError::None)
            result = false;
        error = saver->LastSystemError();
    }

    if (result && external)
        result = RunExternalMp3Encoder(Save.Owner, tempWav, target.TempFile(), Wav, Cfg.MP3Extern,
                                       Save.ProgressWindow != nullptr, displayName,
                                       Save.ProgressWindow ? Save.ProgressWindow->ExternEncoderProgress()
                                                           : TExternEncoderProgress{});
    if (result && !target.Commit()) {
        error = target.SystemError();
        qWarning().noquote() << "saving" << displayName << ":" << target.Error();
        result = false;
    }
    if (!result) {
        // The box says what failed; the system's reason goes to the log.
        if (error)
            qWarning().noquote() << "saving" << displayName << ":" << kls::systemErrorText(error);
        ShowSaveError(Save.Owner, displayName);
    }
    saver.reset();
    RemoveEncoderInput(tempWav);
    if (result) {
        Wav.Modified = false;
        Wav.TagsModified = false;
    }
    return result;
}

bool OpenSaveTarget(TSaveTarget &Target, TWavSave &Saver, bool External, const TCfg &Cfg, QString &EncoderInput,
                    int &Error)
{
    if (!Target.Reserve(!External)) {
        Error = Target.SystemError();
        return false;
    }
    if (External) {
        EncoderInput = MakeTempFileName(ExternalEncoderFolder(Cfg), QStringLiteral(".wav"));
        kls::notePendingFile(EncoderInput);
    }
    if (Saver.Open(External ? EncoderInput : Target.TempFile()))
        return true;
    Error = Saver.LastSystemError();
    return false;
}

void RemoveEncoderInput(QString &EncoderInput)
{
    if (EncoderInput.isEmpty())
        return;
    QFile::remove(EncoderInput);
    kls::forgetPendingFile(EncoderInput);
    EncoderInput.clear();
}

void ShowSaveError(QObject *Owner, const QString &DisplayName, const QString &Reason)
{
    if (ErrorsSilenced)
        return;
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsgeneral.txr"));
    QString text = texts.GetText(QStringLiteral("ErrorWhileSaving")) + QLatin1Char(' ') + DisplayName;
    if (!Reason.isEmpty())
        text += QStringLiteral("\n\n") + Reason;
    kls::messageBox(text, texts.GetText(QStringLiteral("Error")), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, Owner);
}
