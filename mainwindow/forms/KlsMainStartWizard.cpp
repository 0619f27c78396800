// The start wizard: the chooser shown at start and from File > Wizard, the
// start choices it leads to, and the main window's side of the step wizard
// (the mixer, level monitoring, recording, saving, opening and editing it
// asks for).
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsRecordingSession.h"

#include "devices/forms/KlsWizard.h"
#include "devices/forms/KlsRecorderWizard.h"
#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsMainWizard.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMenu>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace {

// Lets the window catch up between the steps that close the tool windows.
void LetWindowsSettle()
{
    QCoreApplication::processEvents();
    QThread::msleep(1);
}

} // namespace

void TMainForm::BindStartWizard()
{
    if (QAction *a = Item(QStringLiteral("MnuFileWizard")))
        connect(a, &QAction::triggered, this, [this] { MnuFileWizardClick(); });
    // The wizard button's popup: the audio configuration wizard, the start
    // wizard and the recorder.
    BtnWizardPopupMenu = new QMenu(this);
    BtnWizardPopupMenu->setObjectName(QStringLiteral("BtnWizardPopupMenu"));
    auto add = [this](const char *Name, const char *Caption, auto Handler) {
        QAction *a = BtnWizardPopupMenu->addAction(QLatin1String(Caption));
        a->setObjectName(QLatin1String(Name));
        connect(a, &QAction::triggered, this, Handler);
        return a;
    };
    add("MnuBtnWizardAudio", "#MnuFileMixerWizard", [this] {
        StopAll();
        RunAudioConfigWizard();
    });
    add("MnuBtnWizardStart", "#MnuFileWizard", [this] { MnuFileWizardClick(); });
    add("MnuBtnWizardRecorder", "#MnuFileRecorder", [this] { MnuFileRecorderClick(); });
    BtnWizard->OnClick = [this](QObject *) { BtnWizardClick(); };
}

void TMainForm::BtnWizardClick()
{
    if (QAction *a = BtnWizardPopupMenu->findChild<QAction *>(QStringLiteral("MnuBtnWizardAudio")))
        a->setEnabled(bool(ShowAudioConfigWizard));
    BtnWizardPopupMenu->popup(BtnWizard->mapToGlobal(QPoint(0, BtnWizard->height())));
}

void TMainForm::MnuFileWizardClick()
{
    ShowStartWizard(true);
}

bool TMainForm::ShowStartWizard(bool FromMenu)
{
    if (StepWizard) {
        StepWizard->close();
        RequestMenuRefresh();
        return false;
    }
    StopAll();
    if (RecorderWindow)
        RecorderWindow->close();
    if (FromMenu) {
        LetWindowsSettle();
        SaveDisplayWindows();
        LetWindowsSettle();
        CloseToolWindowsForRecording();
        LetWindowsSettle();
        if (MixerDialogVisible())
            ShowMixerDialog(false, -2, -2, -2);
        LetWindowsSettle();
        if (EditModeWanted || EditMode) {
            SetEditMode(false);
        }
        LetWindowsSettle();
        LeaveSongListMode();
        LetWindowsSettle();
    }

    TKlsMainWizardForm chooser(this);
    // Shown first (modal already): only then does its size include the frame.
    chooser.setWindowModality(Qt::ApplicationModal);
    chooser.show();
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize size = chooser.frameGeometry().size();
    QPoint at;
    if (StartupComplete) {
        // Over the documents, moved back where it would leave the work area.
        const QRect client(MdiArea->mapToGlobal(QPoint(0, 0)), MdiArea->size());
        at = QPoint(client.left() + (client.width() - size.width()) / 2,
                    client.top() + (client.height() - size.height()) / 2);
        at.setX(std::min(at.x(), work.left() + work.width() - size.width()));
        at.setY(std::min(at.y(), work.top() + work.height() - size.height()));
    } else {
        at = QPoint(work.left() + (work.width() - size.width()) / 2, work.top() + (work.height() - size.height()) / 2);
    }
    chooser.move(at);
    chooser.SetShowOnStart(Cfg.Wizard);
    // Choices whose command is disabled by its rule are offered disabled.
    const QAction *track = Item(QStringLiteral("MnuToolsTrackProcessor"));
    chooser.SetChoiceEnabled(mwzTrack, track && track->isEnabled() && TMainFormParts::Tools);
    chooser.SetChoiceEnabled(mwzCD, BtnAudioCD->isEnabled());
    const bool confirmed = chooser.exec() == QDialog::Accepted;
    const int choice = confirmed ? chooser.Command() : mwzNone;
    if (chooser.GetShowOnStart() != Cfg.Wizard) {
        Cfg.Wizard = chooser.GetShowOnStart();
        WriteCfg(Cfg);
    }
    if (choice != mwzNone)
        QTimer::singleShot(100, this, [this, choice] { RunStartChoice(choice); });
    return confirmed;
}

void TMainForm::RunStartChoice(int Choice)
{
    switch (Choice) {
    case mwzWizard:
        if (StepWizard)
            break;
        StepWizard = new TKlsWizardForm(this);
        StepWizard->OnAction = [this](QObject *Sender, int Code, bool &Result, int Param) {
            WizardAction(Sender, Code, Result, Param);
        };
        StepWizard->OnCloseNotify = [this](QObject *) { StepWizardClosed(); };
        // Track processing comes with the track processor.
        StepWizard->Button2->setEnabled(TMainFormParts::Tools);
        StepWizard->Button4->setEnabled(TMainFormParts::Tools);
        StepWizard->show();
        RequestMenuRefresh();
        if (QAction *a = Item(QStringLiteral("MnuFileWizard")))
            SetComponentTag(a, 1);
        break;
    case mwzRecorder: ShowRecorderWindow(); break;
    case mwzTrack: WizardStartTrack(); break;
    case mwzPlay: WizardStartPlay(); break;
    case mwzEdit: WizardStartEdit(); break;
    case mwzCD: WizardStartCD(); break;
    default: break;
    }
}

void TMainForm::StepWizardClosed()
{
    StepWizard = nullptr;
    if (QAction *a = Item(QStringLiteral("MnuFileWizard")))
        SetComponentTag(a, 0);
    RequestMenuRefresh();
    RequestDisplayReopen();
}

void TMainForm::WizardStartTrack()
{
    if (QAction *a = Item(QStringLiteral("MnuToolsTrackProcessor")); a && a->isEnabled() && TMainFormParts::Tools)
        MnuTrkProNewClick();
}

void TMainForm::WizardStartPlay()
{
    if (EditMode) {
        SetEditMode(false);
    }
    const bool autoOpen = Cfg.AutoOpenEditor;
    Cfg.AutoOpenEditor = false;
    const bool opened = BtnLoadClick();
    Cfg.AutoOpenEditor = autoOpen;
    if (opened)
        RequestPlay(false, 1);
}

void TMainForm::WizardStartEdit()
{
    if (BtnLoadClick() && !EditMode) {
        SetEditMode(true);
    }
}

void TMainForm::WizardStartCD()
{
    // Audio CD import runs from its button while its rules enable it.
    if (BtnAudioCD->isEnabled())
        BtnAudioCD->Click();
}

void TMainForm::WizardAction(QObject *Sender, int Code, bool &Result, int Param)
{
    Result = true;
    switch (Code) {
    case TKlsWizardForm::waMixer:
        if (MixerAllowed)
            ShowMixerDialog(Param == 1, -2, -2, -2);
        break;
    case TKlsWizardForm::waMonitor:
        if (MixerAllowed) {
            if (QAction *a = Item(QStringLiteral("MnuFileWizard")))
                SetComponentTag(a, 1);
            if (LevelMonitoring != (Param == 1))
                SetLevelMonitoring(Param == 1);
        }
        break;
    case TKlsWizardForm::waRecord:
        if (Param != 1) {
            StopAll();
            break;
        }
        if (!RunRecorderStartDialog(qobject_cast<QWidget *>(Sender))) {
            Result = false;
            break;
        }
        if (Cfg.FileType > TWavFileType::None) {
            // Straight into a file, as the Record button does: out of edit
            // mode and a new document without an editor, else the recording
            // would land in the editor's document and never reach the file.
            if (EditMode) {
                SetEditMode(false);
                if (CurrentEditor()) {
                    Result = false;
                    break;
                }
            }
            NewDocument(false);
        } else {
            BtnNewClick();
        }
        ResetRecorderSettings();
        StartRecording(0, false);
        Result = RecordingSession->Recording();
        break;
    case TKlsWizardForm::waSave: {
        MnuFileSaveAsClick();
        const TWav &wav = Documents->ActiveWav();
        Result = !wav.Modified && !wav.TagsModified;
        break;
    }
    case TKlsWizardForm::waOpen:
        Result = BtnLoadClick();
        break;
    case TKlsWizardForm::waRestore:
        if (!EditModeWanted) {
            SetEditMode(true);
            // The new editor settles on its first page before it takes another.
            QCoreApplication::processEvents();
        }
        if (TWavEditor *editor = CurrentEditor())
            editor->ShowWizardPage();
        break;
    case TKlsWizardForm::waTrackProc:
        if (Param > 0) {
            if (!BtnEdit->Down()) {
                SetEditMode(true);
                QCoreApplication::processEvents();
            }
            TWavEditor *editor = CurrentEditor();
            if (editor && !editor->TrackMode)
                editor->StartTrackMode(0);
            Result = editor != nullptr;
        } else {
            BtnTrackProcessorClick();
            Result = true;
        }
        break;
    default: break;
    }
}
