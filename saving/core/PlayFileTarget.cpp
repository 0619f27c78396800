/*
 * Carries one file from the start of a playback to its end. Open creates the saver and opens it on
 * a temporary file, the caller writes through Saver(), and Finish closes it, runs the outside
 * encoder if needed and commits. A set FSaver marks the open state that Finish relies on.
 */
#include "saving/core/PlayFileTarget.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/core/TextUtil.h"
#include "saving/core/SaveDriver.h"
#include "saving/core/SaveTarget.h"
#include "wavedata/core/formats/Mp3Extern.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"
#include "wavedata/core/store/WavTmpStream.h"

#include <QDebug>

TPlayFileTarget::TPlayFileTarget(const QString &FileName, TWavFileType FileType, TWavFileFormat FileFormat)
    : FFileName(FileName), FFileType(FileType), FFileFormat(FileFormat)
{
}

TPlayFileTarget::~TPlayFileTarget()
{
    // The saver goes first, so that it no longer holds the encoder's WAV when that file is
    // removed.
    FSaver.reset();
    RemoveEncoderInput(FEncoderInput);
}

bool TPlayFileTarget::Open(QObject *Owner, const TCfg &Cfg, const TWav &Wav, TWaveSaveOptions *Options)
{
    FSaver.reset(CreateWaveSaver(Owner, FFileType, FFileFormat, false, Cfg, &Wav, Options));
    if (!FSaver) {
        ShowSaveError(Owner, FFileName);
        return false;
    }
    // Synced whole when it is put in place; see the save driver.
    FSaver->SetWriteCache(true);
    const bool external = FFileType == TWavFileType::MP3Extern;
    FTarget = std::make_unique<TSaveTarget>(FFileName);
    int error = 0;
    const bool opened = OpenSaveTarget(*FTarget, *FSaver, external, Cfg, FEncoderInput, error);
    if (!opened && !FTarget->Error().isEmpty())
        qWarning().noquote() << "playing into" << FFileName << ":" << FTarget->Error();
    if (!opened) {
        // Without a saver, a later Finish returns false at once. An encoder WAV already named in
        // FEncoderInput stays for the destructor to remove.
        FSaver.reset();
        ShowSaveError(Owner, FFileName, kls::systemErrorText(error));
    }
    return opened;
}

bool TPlayFileTarget::Finish(QObject *Owner, const TCfg &Cfg, const TWav &Wav, const TExternEncoderProgress &Progress)
{
    // Also covers a second call, which ends here without another error box.
    if (!FSaver)
        return false;
    FSaver->Close();
    // The last buffered bytes and the header are written by Close.
    bool result = FSaver->LastError() == TWavError::None;
    // Read before the saver is destroyed, as the code is lost with it.
    int error = result ? 0 : FSaver->LastSystemError();
    FSaver.reset();
    // The encoder writes to the reserved temporary file, so Commit below serves both kinds of
    // target. Its failure leaves error at 0.
    if (result && FFileType == TWavFileType::MP3Extern)
        result = RunExternalMp3Encoder(Owner, FEncoderInput, FTarget->TempFile(), Wav, Cfg.MP3Extern, true, FFileName,
                                       Progress);
    if (result && !FTarget->Commit()) {
        error = FTarget->SystemError();
        qWarning().noquote() << "playing into" << FFileName << ":" << FTarget->Error();
        result = false;
    }
    if (!result)
        ShowSaveError(Owner, FFileName, kls::systemErrorText(error));
    return result;
}
