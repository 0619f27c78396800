// Playing into a file: for one playback a file output takes the sound
// card's place, with a progress window, while the loop is locked off; the
// end of that playback finishes the file and puts the card back.
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavOut.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "saving/core/PlayFileTarget.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavOutFile.h"
#include "wavedata/core/formats/WavSaveDialogData.h"
#include "wavedata/core/formats/WaveSaveOptions.h"
#include "wavedata/forms/dialogs/ExternEncoderProgressWindow.h"

#include <QAction>

#include <algorithm>
#include <cmath>

bool TMainForm::PlayToFileArmed() const
{
    const QAction *item = Item(QStringLiteral("MnuRunPlayFile"));
    return item && item->isChecked();
}

void TMainForm::MnuRunPlayFileClick(QAction *Sender)
{
    const bool on = Sender->isChecked();
    for (const char *name : {"MnuRunPlayFile", "MnuPopupRunPlayFile"})
        if (QAction *a = Item(QLatin1String(name)))
            a->setChecked(on);
    if (on)
        RequestPlay(false, 1);
}

TWavOut *TMainForm::CreatePlayToFileOutput(int Frequency, int Channels)
{
    // The dialog's PCM page starts at the format that plays.
    TWaveSaveOptions options;
    options.PcmFormat = MakeSaveFormat(Frequency, Cfg.Bits, false, Cfg.ExtensibleFormat && Cfg.Bits > 16, Channels);
    options.UsePcmFormat = true;
    TWavFileType fileType = TWavFileType::Riff;
    TWavFileFormat fileFormat = TWavFileFormat::PCM;
    const QString name = AskSaveTarget(QString(), fileType, fileFormat, Frequency, options,
                                       Text(QStringLiteral("DlgTitlePlayToFile")));
    if (name.isEmpty())
        return nullptr;
    auto target = std::make_unique<TPlayFileTarget>(name, fileType, fileFormat);
    if (!target->Open(this, Cfg, Documents->ActiveWav(), options.Valid ? &options : nullptr))
        return nullptr;
    auto *output = new TWavOutFile(this);
    output->SetWaveFile(target->Saver());
    PlayFile = target.release();
    PlayFileProgress = new TProgressBarForm;
    PlayFileProgress->SetCaption(Text(QStringLiteral("DlgTitlePlayToFile")) + QStringLiteral(" > ") + name);
    PlayFileProgress->show();
    return output;
}

bool TMainForm::BeginPlayToFile(int Frequency, int Channels)
{
    TWavOut *output = CreatePlayToFileOutput(Frequency, Channels);
    if (!output) {
        StopPlayback();
        return false;
    }
    // The session locks the loop off meanwhile: the range goes in once.
    Session->BeginPlayIntoFile(output);
    return true;
}

void TMainForm::EndPlayToFile()
{
    if (!Session->PlayingIntoFile())
        return;
    delete PlayFileProgress;
    PlayFileProgress = nullptr;
    // A caller up the stack may still hold the file output: it goes later.
    Session->EndPlayIntoFile()->deleteLater();
    TPlayFileTarget *target = PlayFile;
    PlayFile = nullptr;
    // The outside encoder, when the type has one, runs now in its own window.
    TExternEncoderProgressWindow encoder;
    target->Finish(this, Cfg, Documents->ActiveWav(), encoder.Receiver());
    delete target;
}

void TMainForm::ShowPlayToFileProgress()
{
    if (!PlayFileProgress)
        return;
    // The share of the way from where playing began to the end it runs to.
    const qint64 end = Transport->Backward ? Transport->RangeStartMs : Transport->RangeEndMs;
    const qint64 span = std::llabs(end - Transport->PlayStartMs);
    const qint64 done = std::llabs(Transport->PositionMs - Transport->PlayStartMs);
    PlayFileProgress->SetProgress(span <= 0 ? 100 : int(std::clamp<qint64>(std::llrint(100.0 * done / span), 0, 100)));
    if (PlayFileProgress->Canceled())
        StopPlayback();
}

int64_t TMainForm::PlayToFileFramesLeft()
{
    return BoundTransport().FramesLeft();
}
