// What the main window hands the file dialogs: the MP3 encoder's and the PCM
// page's defaults from the settings, and the open dialog with its preview,
// whose information thread gets its loaders here.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "wavedata/forms/dialogs/WavOpenDialog.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavSaveDialogData.h"
#include "wavedata/core/formats/Mp3Id3.h"

void TMainForm::GetMP3Defaults(TWavSaveDialogMP3Data &Data) const
{
    GetMP3Settings(Cfg.MP3Encoder, Data);
}

// The settings are written out, with the notice, only when PutMP3Settings returns true.
void TMainForm::StoreMP3Defaults(const TWavSaveDialogMP3Data &Data)
{
    if (PutMP3Settings(Data, Cfg.MP3Encoder))
        StoreConfigWithNotice(Cfg);
}

void TMainForm::GetPCMDefaults(WAVEFORMATEXTENSIBLE &Format) const
{
    TWavSaveDialogPCMData data;
    data.SetFormat(Cfg.Frequency, Cfg.Bits, false, Cfg.ExtensibleFormat, Cfg.Stereo);
    Format = data.Format;
}

void TMainForm::DlgOpenLoadFromThread(QObject *Sender, const QString &FileName, TWavLoad *&Loader)
{
    Q_UNUSED(Sender);
    // Cleared first, so that the caller gets null for a file that cannot be opened.
    Loader = nullptr;
    // Runs on the dialog's thread: the scratch record and a loader that
    // failed stay with an owner of this thread and go with it.
    QObject owner;
    TWav scratch;
    scratch.FileName = FileName;
    scratch.Frequency = 44100;
    scratch.BitsPerSample = 16;
    scratch.Stereo = true;
    TWavLoad *loader = nullptr;
    if (OpenAudioFileByExtension(&owner, FileName, scratch, loader) == oaOpened && loader) {
        // Detached before owner goes out of scope, since its destructor deletes its children; from
        // here on the caller has to look after the loader.
        loader->setParent(nullptr);
        Loader = loader;
    }
}

// The dialog is made at the first call and kept, so the settings, which may have changed since,
// are handed over again before it is shown. History goes in as the path list and comes back as the
// dialog left it.
QStringList TMainForm::RunOpenDialog(const QString &Folder, QStringList &History)
{
    if (!DlgOpen) {
        DlgOpen = new TWavOpenDialog(this);
        DlgOpen->setObjectName(QStringLiteral("DlgOpen"));
        DlgOpen->SetOnLoadFromThread(
            [this](QObject *Sender, const QString &FileName, TWavLoad *&Loader) {
                DlgOpenLoadFromThread(Sender, FileName, Loader);
            });
    }
    DlgOpen->PathHistory() = History;
    DlgOpen->SetLanguage(GetProgramLanguage());
    DlgOpen->SetDevNr(Cfg.PlaybackDevice);
    DlgOpen->SetAudioDriverMode(Cfg.DriverMode);
    DlgOpen->SetAutoPlay(Cfg.OpenDialogAutoPlay);
    // The dialog outlives the call, so without this the folders of the previous one would still be
    // there.
    DlgOpen->ClearUserPaths();
    DlgOpen->AddUserPath(Cfg.LoadPath, Text(QStringLiteral("SynonymLoadPath")));
    DlgOpen->AddUserPath(Cfg.SavePath, Text(QStringLiteral("SynonymSavePath")));
    DlgOpen->AddUserPath(Cfg.RecorderPath, Text(QStringLiteral("SynonymRecorderPath")));
    if (!History.isEmpty())
        DlgOpen->AddUserPath(History.first(), Text(QStringLiteral("SynonymLastPath")));
    DlgOpen->SetPathHistoryAutoUpdate(true);
    DlgOpen->SetPathHistorySize(10);
    DlgOpen->SetOptions(TFileDialogEx::ofAllowMultiSelect | TFileDialogEx::ofFileMustExist);
    DlgOpen->SetInitialDir(Folder);
    DlgOpen->SetFileName(QString());
    DlgOpen->SetFilter(DlgOpenFilter);
    DlgOpen->SetTitle(Text(QStringLiteral("DlgTitleLoad")));
    // Taken from the dialog after the setting went in, so the comparison below finds only a change
    // made while the dialog was open.
    const bool autoPlay = DlgOpen->AutoPlay();
    const QStringList files = DlgOpen->Execute() ? DlgOpen->Files() : QStringList();
    // Taken over after a cancelled dialog too, although the file list is then empty.
    History = DlgOpen->PathHistory();
    if (DlgOpen->AutoPlay() != autoPlay)
        WriteOpenDialogAutoPlay(Cfg, DlgOpen->AutoPlay());
    return files;
}
