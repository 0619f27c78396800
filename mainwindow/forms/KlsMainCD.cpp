// The main window's audio CD parts: CD tracks opened into slots, the CD
// player window in the master panel's CD sub-panel and its drive menu.
#include "mainwindow/forms/KlsMainCD.h"

#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/forms/KlsCDPlayer.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

// Connects audio CDs to the main window: a track becomes the loader of a document, and the CD
// player window is created or destroyed on demand. CDPlayerForm is the shared state; null means
// that no player is open. Showing, hiding, a drive change and a menu click all end in
// UpdateCDPlayerMenu, which derives check marks and shortcut from that form. Menu items count from
// 1, drive numbers from 0, so item k stands for drive k - 1.
int OpenCDTrack(QObject *Owner, const QString &FileName, TWav &Wav, TWavLoad *&Loader, float CDVolume)
{
    // The old loader goes before the new reader is tried, so after a failed open Loader is null,
    // not dangling, and the previous source is gone.
    delete Loader;
    Loader = nullptr;
    auto *cd = new TWavLoadScsiCD(Owner);
    cd->SetVolume(CDVolume);
    if (!cd->Open(FileName)) {
        delete cd;
        return oaCannotRead;
    }
    Loader = cd;
    // RIFF PCM, 16 bits, stereo, 44,100 Hz; no tags.
    InitWav(Wav, FileName, 44100, 16, true, TWavFileType::Riff, TWavFileFormat::PCM, false);
    // The reader counts in 64 bits, the document in 32; a longer source is cut to INT32_MAX
    // frames.
    Wav.NumSamples = int32_t(std::min<int64_t>(cd->NumSamples(), INT32_MAX));
    // A frame is 2 channels of 2 bytes: 44,100 frames give 176,400 bytes. Widening first keeps the
    // product from overflowing 32 bits.
    Wav.FileSize = int64_t(Wav.NumSamples) * 4;
    Wav.SourceBitRate = 0;
    Wav.SourceVBR = 0;
    return oaOpened;
}

void TMainForm::ShowCDPlayer(bool Visible)
{
    // The panel is built once and merely hidden later; the player form inside it is made anew for
    // each showing.
    if (Visible && !CDPlayerForm) {
        if (!CDPlayerPanel) {
            CDPlayerPanel = new QWidget(MasterPanel);
            CDPlayerPanel->setObjectName(QStringLiteral("CDPlayerPanel"));
            auto *layout = new QVBoxLayout(CDPlayerPanel);
            layout->setContentsMargins(0, 0, 0, 0);
            // The CD sub-panel lies at the top of the master panel.
            if (auto *box = qobject_cast<QBoxLayout *>(MasterPanel->layout()))
                box->insertWidget(0, CDPlayerPanel);
            else
                CDPlayerPanel->move(0, 0);
        }
        CDPlayerForm = new TCDPlayerForm(CDPlayerPanel);
        CDPlayerPanel->layout()->addWidget(CDPlayerForm);
        CDPlayerForm->OnCDEnabled = [this](QObject *Form, bool Changed) { CDPlayerDriveChanged(Form, Changed); };
        CDPlayerPanel->resize(CDPlayerPanel->sizeHint());
        CDPlayerPanel->show();
    } else if (!Visible) {
        // The pointer must be null before UpdateCDPlayerMenu runs below, since that method reads
        // the form whenever it is set.
        delete CDPlayerForm;
        CDPlayerForm = nullptr;
        if (CDPlayerPanel)
            CDPlayerPanel->hide();
    }
    UpdateCDPlayerMenu();
}

void TMainForm::CDPlayerDriveChanged(QObject *, bool Changed)
{
    if (Changed && CDPlayerForm) {
        for (int k = 1; k <= 4; ++k)
            if (QAction *a = Item(QStringLiteral("MnuToolsCDPlayer%1").arg(k)))
                a->setChecked(k - 1 == CDPlayerForm->CDDevNr());
    }
    UpdateCDPlayerMenu();
}

std::function<bool()> TMainForm::StartSystemCDPlayer = OpenSystemCDPlayer;

void TMainForm::BindCDPlayerMenu()
{
    if (QAction *a = Item(QStringLiteral("MnuToolsCDPlayerWindows")))
        connect(a, &QAction::triggered, this, [] {
            // A player that cannot be started is not reported.
            if (StartSystemCDPlayer)
                StartSystemCDPlayer();
        });
    for (int k = 1; k <= 4; ++k)
        if (QAction *a = Item(QStringLiteral("MnuToolsCDPlayer%1").arg(k)))
            connect(a, &QAction::triggered, this, [this, a, k](bool Checked) {
                // The handler decides the check mark from the state before the click.
                a->setChecked(!Checked);
                MnuToolsCDPlayerClick(k - 1);
            });
}

void TMainForm::MnuToolsCDPlayerClick(int Tag)
{
    QAction *item = Item(QStringLiteral("MnuToolsCDPlayer%1").arg(Tag + 1));
    if (!CDPlayerForm || !item)
        return;
    // Taken before the player is touched, because the OnCDEnabled callback ends in
    // UpdateCDPlayerMenu, which rewrites the mark. A click on a checked drive switches it off; on
    // an unchecked one it selects the drive, enables it and starts playing.
    const bool wasChecked = item->isChecked();
    CDPlayerForm->SetCDEnabled(false);
    CDPlayerForm->SetCDDevNr(Tag);
    CDPlayerForm->SetCDEnabled(!wasChecked);
    if (!wasChecked)
        CDPlayerForm->SetCDPlay(true);
    UpdateCDPlayerMenu();
}

void TMainForm::FillCDPlayerMenu()
{
    // With 2 drives, items 1 and 2 are shown and 3 and 4 hidden; drives beyond the fourth get no
    // item.
    const int drives = std::min(4, TWavLoadScsiCD::GetDriveCount());
    for (int k = 1; k <= 4; ++k) {
        QAction *a = Item(QStringLiteral("MnuToolsCDPlayer%1").arg(k));
        const bool present = k <= drives;
        a->setVisible(present);
        if (present) {
            QString name;
            TWavLoadScsiCD::GetDriveName(k - 1, name);
            a->setText(QStringLiteral("Audio CD &%1   ").arg(k) + name);
        }
    }
    MnuToolsCDPlayer->menuAction()->setVisible(drives > 0);
}

void TMainForm::UpdateCDPlayerMenu()
{
    MnuToolsCDPlayer->menuAction()->setVisible(Cfg.CDPlayer);
    for (int k = 1; k <= 4; ++k) {
        QAction *a = Item(QStringLiteral("MnuToolsCDPlayer%1").arg(k));
        if (!a)
            continue;
        // Cleared first, so that no mark remains when the player is closed.
        a->setChecked(false);
        if (CDPlayerForm) {
            const bool own = k - 1 == CDPlayerForm->CDDevNr();
            // One shortcut moves between the items: Qt treats a key shared by several active
            // actions as ambiguous.
            a->setShortcut(own ? CDPlayerShortCut : QKeySequence());
            a->setChecked(own && CDPlayerForm->CDEnabled());
        }
    }
}
