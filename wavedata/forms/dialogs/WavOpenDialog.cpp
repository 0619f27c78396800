/*
 * Extends a file dialog with a preview column that loads the selected sound file into a player
 * frame. The player exists only while the dialog is showing: DoShow builds it and DoClose deletes
 * it. Settings are therefore kept in the dialog, or in the check box for auto play, and the
 * setters also forward them to a live player. A selection passes through a single-shot timer
 * before the player loads it, so stepping quickly through a list doesn't open each file.
 */
#include "wavedata/forms/dialogs/WavOpenDialog.h"

#include "wavedata/forms/dialogs/WavOpenDialogPlayer.h"
#include "wavedata/forms/dialogs/WavOpenDialogTxtRsc.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TWavOpenDialog::TWavOpenDialog(QWidget *Parent)
    : TFileDialogEx(Parent, false), FTexts(new TWavOpenDialogTxtRsc(this))
{
    SetPathHistorySize(10);
    QGridLayout *grid = Grid();
    // Taken before anything is added, the column count is the index of a new column at the right
    // edge.
    const int column = grid->columnCount();
    PlayerPanel = new QWidget(this);
    PlayerPanel->setObjectName(QStringLiteral("PlayerPanel"));
    PlayerPanel->setMinimumWidth(220);
    auto *box = new QVBoxLayout(PlayerPanel);
    box->setContentsMargins(4, 0, 0, 0);
    grid->addWidget(PlayerPanel, 0, column, FirstFreeRow() - 1, 1);
    AutoPlayBox = new QCheckBox(this);
    AutoPlayBox->setObjectName(QStringLiteral("AutoPlayBox"));
    grid->addWidget(AutoPlayBox, FirstFreeRow() - 1, column);
    connect(AutoPlayBox, &QCheckBox::clicked, this, &TWavOpenDialog::AutoPlayClick);
    SetLanguage(FLanguage);
    resize(900, 480);
}

TWavOpenDialog::~TWavOpenDialog()
{
    // Deleting the frame also detaches it from PlayerPanel, so Qt's later child cleanup doesn't
    // delete it twice.
    delete FFrame;
}

void TWavOpenDialog::SetLanguage(int Value)
{
    FLanguage = Value;
    FTexts->SetLanguage(Value);
    AutoPlayBox->setText(FTexts->GetText(QStringLiteral("AutoPlay")));
    FolderLabel->setText(FTexts->GetText(QStringLiteral("Folders")) + QLatin1Char(':'));
    if (FFrame)
        FFrame->SetLanguage(Value);
}

bool TWavOpenDialog::AutoPlay() const
{
    return AutoPlayBox->isChecked();
}

void TWavOpenDialog::SetAutoPlay(bool Value)
{
    // setChecked doesn't emit clicked, so AutoPlayClick doesn't run and the player is updated
    // here.
    AutoPlayBox->setChecked(Value);
    if (FFrame)
        FFrame->AutoPlay = Value;
}

void TWavOpenDialog::SetAudioDriverMode(int Value)
{
    FAudioDriverMode = Value;
    if (FFrame)
        FFrame->AudioDriverMode = Value;
}

void TWavOpenDialog::SetDevNr(int Value)
{
    FDevNr = Value;
    if (FFrame)
        FFrame->DevNr = Value;
}

void TWavOpenDialog::SetOnLoad(TWavOpenDialogLoadEvent Value)
{
    FOnLoad = std::move(Value);
    // Value has been moved from, so the player must be given the stored member.
    if (FFrame)
        FFrame->OnLoad = FOnLoad;
}

void TWavOpenDialog::SetOnLoadFromThread(TWavOpenDialogLoadEvent Value)
{
    FOnLoadFromThread = std::move(Value);
    if (FFrame)
        FFrame->OnLoadFromThread = FOnLoadFromThread;
}

void TWavOpenDialog::AutoPlayClick()
{
    if (!FFrame)
        return;
    FFrame->AutoPlay = AutoPlayBox->isChecked();
    if (AutoPlayBox->isChecked() && FFrame->Thread() && !FFrame->BtnPlay->isChecked()) {
        FFrame->BtnPlay->setChecked(true);
        FFrame->BtnPlayClick();
    }
}

void TWavOpenDialog::BeforeExecute()
{
    // Differs from a full path, so a file previewed in the last run is loaded again when selected.
    FLastFile = QStringLiteral("*");
}

void TWavOpenDialog::DoShow()
{
    delete FFrame;
    FFrame = new TWavOpenDialogPlayerFrame(PlayerPanel);
    PlayerPanel->layout()->addWidget(FFrame);
    FFrame->DevNr = FDevNr;
    FFrame->AudioDriverMode = FAudioDriverMode;
    FFrame->AutoPlay = AutoPlayBox->isChecked();
    FFrame->OnLoad = FOnLoad;
    FFrame->OnLoadFromThread = FOnLoadFromThread;
    FFrame->SetLanguage(FLanguage);
    FFrame->show();
    SetLanguage(FLanguage);
    TFileDialogEx::DoShow();
}

void TWavOpenDialog::UpdateLayout()
{
    // The description starts level with the file list.
    QWidget *list = findChild<QWidget *>(QStringLiteral("splitter"));
    if (!FFrame || !list)
        return;
    // With the list at y = 60, the frame at y = 10 and a spacing of 6, the panel becomes 44 high,
    // unless the label needs more.
    const int top = list->mapTo(this, QPoint(0, 0)).y() - FFrame->mapTo(this, QPoint(0, 0)).y();
    FFrame->TopPanel->setFixedHeight(qMax(top - FFrame->layout()->spacing(), FFrame->AudioDetailsLabel->sizeHint().height()));
}

void TWavOpenDialog::DoSelectionChange(const QString &Path)
{
    const QFileInfo file(Path);
    // Folders, empty paths and repeats leave a pending preview running.
    if (!Path.isEmpty() && file.exists() && !file.isDir() && Path != FLastFile) {
        FLastFile = Path;
        if (!FPreviewTimer) {
            FPreviewTimer = new QTimer(this);
            FPreviewTimer->setSingleShot(true);
            FPreviewTimer->setInterval(500);
            connect(FPreviewTimer, &QTimer::timeout, this, &TWavOpenDialog::PreviewTimerTimer);
        }
        // Restarts a running countdown: selections at 0 and 300 ms give one load, at about 800 ms.
        FPreviewTimer->start();
    }
    TFileDialogEx::DoSelectionChange(Path);
}

void TWavOpenDialog::PreviewTimerTimer()
{
    if (FPreviewTimer)
        FPreviewTimer->stop();
    if (FFrame)
        FFrame->LoadFile(FLastFile);
}

void TWavOpenDialog::DoClose()
{
    // The preview lets go of the file and the device before the dialog closes.
    delete FFrame;
    // The setters and UpdateLayout test this pointer, so they stay usable between showings.
    FFrame = nullptr;
    if (FPreviewTimer)
        FPreviewTimer->stop();
    TFileDialogEx::DoClose();
}
